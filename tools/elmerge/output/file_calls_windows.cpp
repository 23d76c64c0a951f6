// COutputFile's file calls on Windows: a named temporary beside the target, moved over it once complete.
#include "output/file_calls.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "output/output_error.h"
#include "utf8/utf8.h"

namespace elmerge {
namespace {

constexpr int kMaxNameAttempts = 100;

// The errno value closest to a Windows error, for the message.
int ErrnoOf(DWORD error) {
    // EEXIST matters beyond the message: CreateTemporary tries another name for that value alone
    // and gives up on the rest.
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

// Keeps the separator only for a root: "\out.csv" gives "\", "a/b.csv" gives "a" and a bare name
// gives ".". "C:\out.csv" gives "C:", to which CreateTemporary adds the backslash again.
std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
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
        // Registered before the file exists, so that a signal arriving just after the creation
        // still finds the name to remove.
        auto removal = std::make_unique<CRemovalOnSignal>(path);
        file.fd = Hooked(FileCall::Create, directory, [&] {
            // CREATE_NEW fails on an existing file instead of opening it, which is what makes the
            // retry below work. The sharing flags let a library open the file by name while this
            // handle is still open.
            const HANDLE handle = ::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle == INVALID_HANDLE_VALUE) {
                errno = ErrnoOf(::GetLastError());
                return -1;
            }
            // The descriptor takes over the handle, so closing it closes both; only when this
            // fails must the handle be closed by itself. _O_BINARY keeps "\n" from being written
            // as "\r\n".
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

}  // namespace

bool WriteFully(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        // _write takes an unsigned count but returns an int, so a piece is at most 1 GiB: 2.5 GiB
        // of text takes at least three writes.
        const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(text.size(), 1u << 30));
        const int written = Hooked(FileCall::Write, path, [&] { return ::_write(fd, text.data(), chunk); });
        if (written < 0) {
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

long long ReadAt(int fd, char* buffer, std::size_t size, long long offset) {
    // Seeking first moves the descriptor's own position, which is left after the bytes read.
    if (::_lseeki64(fd, offset, SEEK_SET) < 0) {
        return -1;
    }
    return ::_read(fd, buffer, static_cast<unsigned>(size));
}

void CloseDescriptor(int fd) noexcept {
    ::_close(fd);
}

// Closes before deleting, since Windows keeps a deleted file's name until its last handle is
// closed. The signal registration goes last, so the name stays covered until then. A second call
// finds nothing left to do.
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

std::string PathOf(const CTemporaryFile& file) {
    return file.name;
}

CTargetRoute RouteOf(const std::string& target) {
    if (target.empty() || target == "-") {
        ::_setmode(1, _O_BINARY);
        return {1, false, {}};
    }
    struct _stat64 status {};
    // A target that does not exist fails the stat and goes on to be replaced; only something that
    // exists and is not a regular file is opened directly.
    if (::_wstat64(Wide(target).c_str(), &status) == 0 && (status.st_mode & _S_IFMT) != _S_IFREG) {
        const int fd = ::_wopen(Wide(target).c_str(), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            FailToWrite(target, errno);
        }
        return {fd, true, {}};
    }
    // Windows moves no file over a read-only one; said before anything is written (Wine run by root would
    // move it).
    if (const DWORD attributes = ::GetFileAttributesW(Wide(target).c_str());
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        throw COutputError(target + ": cannot write: the file is read-only");
    }
    // The non-empty path is what makes WayTo choose a CFileReplacement; the descriptor is unused
    // then.
    return {-1, false, target};
}

CReplacementSite::~CReplacementSite() = default;

// The temporary shares the target's directory because MoveFileExW, with the flags PutInPlace gives
// it, does not move a file to another volume. finalName is the whole path here, as no directory
// descriptor is kept.
bool OpenBeside(const std::string& path, CReplacementSite& site, CTemporaryFile& temporary) {
    site.finalName = path;
    return CreateTemporary(temporary, DirectoryOf(path));
}

// Syncs while the descriptor is open, closes it, then moves the file. On failure the name stays
// set, so Discard still deletes the temporary, and errno tells the caller why.
bool PutInPlace(CReplacementSite& site, CTemporaryFile& temporary, const std::string& target) {
    if (Hooked(FileCall::Sync, target, [&] { return ::_commit(temporary.fd); }) != 0) {
        return false;
    }
    ::_close(temporary.fd);
    // Keeps Discard from closing the number again, which may belong to another file by then.
    temporary.fd = -1;
    return Hooked(FileCall::Replace, target, [&] {
               if (::MoveFileExW(Wide(temporary.name).c_str(), Wide(site.finalName).c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                   return 0;
               }
               errno = ErrnoOf(::GetLastError());
               return -1;
           }) == 0;
}

// Nothing is started early here; the _commit in PutInPlace flushes the whole file.
void StartWriteback(int /*fd*/, long long /*offset*/, long long /*length*/) {}

bool CreateScratch(CTemporaryFile& file) {
    return CreateTemporary(file,
                           QUIL::Platform::NarrowToUtf8(std::filesystem::temp_directory_path().wstring()));
}

}  // namespace elmerge
