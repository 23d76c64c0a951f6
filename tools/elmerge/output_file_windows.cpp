// COutputFile's file calls on Windows: a named temporary beside the target, moved over it once complete.
#include "output_file_impl.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "file_faults.h"
#include "utf8.h"

namespace elmerge {
namespace {

// Only a name already taken uses up an attempt; any other error ends the search at once.
constexpr int kMaxNameAttempts = 100;

// The errno value closest to a Windows error, for the message.
int ErrnoOf(DWORD error) {
    // EEXIST matters beyond the message: CreateTemporary tries another name on it and gives up on
    // the rest. Errors not listed become EIO.
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        default:
            return EIO;
    }
}

std::wstring Wide(const std::string& path) {
    return QUIL::Platform::WidenUtf8(path);
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    // "out\merged.csv" gives "out" and "merged.csv" gives "."; for "\merged.csv" the separator
    // itself is kept, since an empty string would not name the root.
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string RandomName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = ".elmerge-";
    for (int i = 0; i < 16; ++i) {
        // sizeof counts the terminating zero, so one is taken off to draw from the 36 characters
        // alone.
        name += kLetters[random() % (sizeof kLetters - 1)];
    }
    return name;
}

// The call's result, or -1 with errno set by the fault hook.
template <typename Call>
int Hooked(FileCall call, const std::string& path, Call&& make) {
    if (const int error = InterceptFileCall(call, path)) {
        errno = error;
        return -1;
    }
    return make();
}

// Opens a new file of an unpredictable name in the directory, which the signal handler may delete while
// it is open; false with errno set when none can be made.
bool CreateTemporary(CTemporaryFile& file, const std::string& directory) {
    file.directory = directory;
    // A root ("\\") and the temporary directory end in a separator already: a second one after a root
    // would make the path a network one.
    const bool endsInSeparator = directory.back() == '\\' || directory.back() == '/';
    const std::string prefix = endsInSeparator ? directory : directory + "\\";
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const std::string path = prefix + RandomName();
        // Registered before the file exists, so that a signal arriving just after its creation
        // still finds the name to remove.
        auto removal = std::make_unique<CRemovalOnSignal>(path);
        file.fd = Hooked(FileCall::Create, directory, [&] {
            // CREATE_NEW fails on an existing name instead of opening someone else's file. Sharing
            // for writing lets a library open the same path while this handle stays open, as
            // PathForLibrary needs.
            const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                errno = ErrnoOf(::GetLastError());
                return -1;
            }
            // On success the descriptor owns the handle, and _close closes both. On failure
            // nothing owns it, so the handle and the new file are cleaned up here.
            const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
            if (fd < 0) {
                ::CloseHandle(handle);
                ::DeleteFileW(Wide(path).c_str());
            }
            return fd;
        });
        if (file.fd >= 0) {
            file.name = path;
            file.removal = std::move(removal);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

bool WriteFully(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        // _write returns its count as an int, so a piece must stay below 2 GiB: 2.5 GiB goes out
        // as 1, 1 and 0.5 GiB.
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(text.size(), 1u << 30));
        const int written = Hooked(FileCall::Write, path, [&] { return ::_write(fd, text.data(), chunk); });
        if (written < 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

// Can be called repeatedly, as a closed fd is -1 and a deleted file's name is empty. Publish uses
// this: it clears the name of a file that has become the target, so that it is not deleted here.
// The signal registration goes last, covering the file until it is gone.
void CTemporaryFile::Discard() noexcept {
    if (fd >= 0) {
        ::_close(fd);
        fd = -1;
    }
    if (!name.empty()) {
        ::DeleteFileW(Wide(name).c_str());
        name.clear();
    }
    removal.reset();
}

// Chooses between writing straight through (standard output, devices, pipes) and writing a
// temporary that Publish moves over the target. A target that does not exist yet fails the stat
// below and takes the second way.
COutputFile::CImpl::CImpl(const std::string& target) : m_target(target) {
    if (target.empty() || target == "-") {
        ::_setmode(1, _O_BINARY);
        // m_bOwnsFd is left unset, so Discard forgets standard output without closing it.
        m_fd = 1;
        return;
    }
    struct _stat64 status {};
    if (::_wstat64(Wide(target).c_str(), &status) == 0 && (status.st_mode & _S_IFMT) != _S_IFREG) {
        m_fd = ::_wopen(Wide(target).c_str(), _O_WRONLY | _O_BINARY);
        if (m_fd < 0) {
            Fail(errno);
        }
        m_bOwnsFd = true;
        return;
    }
    // Windows moves no file over a read-only one; said before anything is written (Wine run by root would
    // move it).
    if (const DWORD attributes = ::GetFileAttributesW(Wide(target).c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw COutputError(target + ": cannot write: the file is read-only");
    }
    OpenReplacement(target);
}

void COutputFile::CImpl::OpenReplacement(const std::string& path) {
    // The whole path, not just the last part, because the move in Publish works on full paths; the
    // temporary's name is a full path too.
    m_finalName = path;
    if (!CreateTemporary(m_temporary, DirectoryOf(path))) {
        Fail(errno);
    }
    // The same descriptor under two names. m_temporary is the one that closes it, which is why
    // m_bOwnsFd is not set here.
    m_fd = m_temporary.fd;
    m_bReplaces = true;
}

COutputFile::CImpl::~CImpl() {
    // Without a successful Publish this deletes the temporary and leaves an existing target as it
    // was.
    Discard();
}

void COutputFile::CImpl::Fail(int error) const {
    const std::string name = m_target.empty() || m_target == "-" ? "standard output" : m_target;
    throw COutputError(name + ": cannot write: " + std::strerror(error));
}

void COutputFile::CImpl::WriteAll(std::string_view text) {
    // The first failure sticks: later calls write nothing and throw the same error again, and
    // Publish refuses too, so an output with a gap in it never replaces the target.
    if (m_failure == 0 && !WriteFully(m_fd, text, m_target)) {
        m_failure = errno;
    }
    if (m_failure != 0) {
        Fail(m_failure);
    }
}

std::string COutputFile::CImpl::PathForLibrary() {
    // When the target is replaced, the library writes straight into the temporary. Otherwise it
    // gets a scratch file, made on the first call and reused by later ones, since a pipe or
    // standard output may have no path to reopen.
    if (!m_bReplaces && m_scratch.fd < 0 &&
        !CreateTemporary(m_scratch,
                         QUIL::Platform::NarrowToUtf8(std::filesystem::temp_directory_path().wstring()))) {
        Fail(errno);
    }
    return m_bReplaces ? m_temporary.name : m_scratch.name;
}

void COutputFile::CImpl::CopyScratchToTarget() {
    char buffer[1 << 16];
    // Reading has to begin at the first byte, wherever this descriptor's own position stands.
    if (::_lseeki64(m_scratch.fd, 0, SEEK_SET) < 0) {
        Fail(errno);
    }
    // _read gives 0 at the end of the file and -1 on failure, so only 0 ends the loop and a
    // failure is caught inside it.
    for (int count; (count = ::_read(m_scratch.fd, buffer, sizeof buffer)) != 0;) {
        if (count < 0) {
            Fail(errno);
        }
        WriteAll(std::string_view(buffer, static_cast<std::size_t>(count)));
    }
    m_scratch.Discard();
}

// The order matters: flush while the descriptor is open, close it, then move the file. Output
// written straight through has nothing to move; at most its scratch file is copied out.
void COutputFile::CImpl::Publish() {
    if (m_failure != 0) {
        Fail(m_failure);
    }
    if (!m_bReplaces) {
        if (m_scratch.fd >= 0) {
            CopyScratchToTarget();
        }
        return;
    }
    // Flushed before the move, so that the target's name does not come to stand for data that
    // failed to reach the disk.
    if (Hooked(FileCall::Sync, m_target, [&] { return ::_commit(m_fd); }) != 0) {
        Fail(errno);
    }
    ::_close(m_temporary.fd);
    // Both copies are reset, because the move below can throw and Discard would then close a
    // number that may already belong to another file.
    m_temporary.fd = m_fd = -1;
    // The temporary lies in the target's directory, so this is a rename and not a copy. If it
    // fails, the temporary's name is still set and Discard deletes the file.
    if (Hooked(FileCall::Replace, m_target, [&] {
            if (::MoveFileExW(Wide(m_temporary.name).c_str(), Wide(m_finalName).c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                return 0;
            }
            errno = ErrnoOf(::GetLastError());
            return -1;
        }) != 0) {
        Fail(errno);
    }
    m_temporary.name.clear();  // it is the target now
    // With the descriptor closed and the name cleared, this only drops the signal registration.
    m_temporary.Discard();
}

void COutputFile::CImpl::Discard() noexcept {
    m_temporary.Discard();
    m_scratch.Discard();
    // Only a device or pipe opened by the constructor is closed here; a temporary's descriptor was
    // already closed through m_temporary above.
    if (m_bOwnsFd && m_fd >= 0) {
        ::_close(m_fd);
    }
    m_fd = -1;
    m_bOwnsFd = false;
}

}  // namespace elmerge
