// COutputFile's file calls on POSIX systems, with Linux's unnamed temporary files where they exist.
#include "output_file_impl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string_view>

#include "file_faults.h"

namespace elmerge {
namespace {

// Symbolic links followed one after the other before the name counts as a loop.
constexpr int kMaxLinks = 40;
// Attempts at a fresh random name before giving up; a clash is already unlikely on the first.
constexpr int kMaxNameAttempts = 100;
// A replacement's bytes are sent on to the disk every so many, so that the sync before it takes the
// target's place waits for little more than the last of them.
constexpr long long kWritebackBytes = 8LL << 20;

// The call's result, or -1 with errno set by the fault hook.
template <typename Call>
auto Hooked(FileCall call, const std::string& path, Call&& make) {
    if (const int error = InterceptFileCall(call, path)) {
        errno = error;
        return decltype(make())(-1);
    }
    return make();
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Joined(std::string directory, std::string_view name) {
    directory += '/';
    directory += name;
    return directory;
}

// The descriptor a name stands for (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N), or -1. Such a
// name is a link to whatever the descriptor has open: replacing the file it leads to would drop what the
// descriptor's holder wrote to it before (a log opened for appending), and a pipe has no name to replace.
int NamedDescriptor(const std::string& path) {
    if (path == "/dev/stdout") {
        return STDOUT_FILENO;
    }
    if (path == "/dev/stderr") {
        return STDERR_FILENO;
    }
    for (const std::string_view directory : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.compare(0, directory.size(), directory) != 0) {
            continue;
        }
        const std::string_view digits = std::string_view(path).substr(directory.size());
        int fd = -1;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), fd);
        return error == std::errc() && end == digits.data() + digits.size() && !digits.empty() ? fd : -1;
    }
    return -1;
}

// path with every symbolic link at its end followed, so that the file a link leads to is replaced and
// the link stays. false with errno set for a loop.
// Stops at a descriptor's name, which NamedDescriptor tells.
bool FollowLinks(std::string& path) {
    for (int followed = 0; followed < kMaxLinks; ++followed) {
        if (NamedDescriptor(path) >= 0) {
            return true;
        }
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        char link[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), link, sizeof link);
        if (length < 0 || static_cast<std::size_t>(length) == sizeof link) {
            return true;  // gone meanwhile, or too long: the calls on path will say so
        }
        const std::string to(link, static_cast<std::size_t>(length));
        path = to.front() == '/' ? to : Joined(DirectoryOf(path), to);
    }
    errno = ELOOP;
    return false;
}

// A name nobody can guess, for a temporary file beside the target.
std::string RandomName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = ".elmerge-";
    for (int i = 0; i < 16; ++i) {
        name += kLetters[random() % (sizeof kLetters - 1)];
    }
    return name;
}

// The path by which this process opens its descriptor fd again.
std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

bool CanNameDescriptors() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Gives file a fresh random name by attempt(name), true once a call succeeds, tried again while the name
// is taken. The name is registered for removal on a signal before the call makes it.
template <typename Attempt>
bool NameRandomly(CTemporaryFile& file, Attempt&& attempt) {
    for (int i = 0; i < kMaxNameAttempts; ++i) {
        const std::string name = RandomName();
        auto removal = std::make_unique<CRemovalOnSignal>(file.directoryFd, name);
        if (attempt(name)) {
            file.name = name;
            file.removal = std::move(removal);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

// Opens a new temporary file in the directory; false with errno set when none can be made.
bool CreateTemporary(CTemporaryFile& file, int directoryFd, const std::string& directory) {
    file.directory = directory;
    file.directoryFd = directoryFd;
#ifdef O_TMPFILE
    if (CanNameDescriptors()) {
        file.fd = Hooked(FileCall::CreateUnnamed, directory,
                         [&] { return ::openat(directoryFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
        if (file.fd >= 0) {
            return true;
        }
    }
#endif
    // Unsupported by the kernel or the file system: a named file, made exclusively.
    return NameRandomly(file, [&](const std::string& name) {
        file.fd = Hooked(FileCall::Create, directory, [&] {
            return ::openat(directoryFd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
        });
        return file.fd >= 0;
    });
}

// Gives an unnamed temporary file a random name in its directory.
bool LinkTemporary(CTemporaryFile& file) {
    return NameRandomly(file, [&](const std::string& name) {
        return Hooked(FileCall::Link, file.directory, [&] {
                   return ::linkat(AT_FDCWD, DescriptorPath(file.fd).c_str(), file.directoryFd, name.c_str(),
                                   AT_SYMLINK_FOLLOW);
               }) == 0;
    });
}

// Writes all of text to fd; false with errno set on failure.
bool WriteFully(int fd, std::string_view text, const std::string& path) {
    while (!text.empty()) {
        const ssize_t written =
            Hooked(FileCall::Write, path, [&] { return ::write(fd, text.data(), text.size()); });
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

void CTemporaryFile::Discard() noexcept {
    if (!name.empty()) {
        ::unlinkat(directoryFd, name.c_str(), 0);
        name.clear();
    }
    removal.reset();
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

COutputFile::CImpl::CImpl(const std::string& target) : m_target(target) {
    if (target.empty() || target == "-") {
        m_fd = STDOUT_FILENO;
        return;
    }
    std::string path = target;
    if (!FollowLinks(path)) {
        Fail(errno);
    }
    if (const int fd = NamedDescriptor(path); fd >= 0) {
        // Written through as standard output is, where the descriptor's holder put it.
        if (::fcntl(fd, F_GETFL) < 0) {
            Fail(errno);
        }
        m_fd = fd;
        return;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        // A device or a pipe takes the text as it comes; O_APPEND changes nothing there.
        m_fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0) {
            Fail(errno);
        }
        if (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            m_bOwnsFd = true;
            return;
        }
        ::close(m_fd);  // made a regular file meanwhile: replaced like one
    }
    OpenReplacement(path);
}

void COutputFile::CImpl::OpenReplacement(const std::string& path) {
    const std::string directory = DirectoryOf(path);
    m_finalName = NameOf(path);
    m_directoryFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (m_directoryFd < 0) {
        Fail(errno);
    }
    struct stat existing {};
    if (::fstatat(m_directoryFd, m_finalName.c_str(), &existing, 0) == 0) {
        m_mode = existing.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
        m_bKeepsOwner = true;
        m_owner = existing.st_uid;
        m_group = existing.st_gid;
    } else {
        m_mode = NewFileMode();
    }
    if (!CreateTemporary(m_temporary, m_directoryFd, directory)) {
        const int error = errno;
        ::close(m_directoryFd);  // the destructor does not run for a constructor that throws
        Fail(error);
    }
    m_fd = m_temporary.fd;
    m_bReplaces = true;
}

COutputFile::CImpl::~CImpl() {
    Discard();
    if (m_directoryFd >= 0) {
        ::close(m_directoryFd);
    }
}

void COutputFile::CImpl::Fail(int error) const {
    const std::string name = m_target.empty() || m_target == "-" ? "standard output" : m_target;
    throw COutputError(name + ": cannot write: " + std::strerror(error));
}

void COutputFile::CImpl::WriteAll(std::string_view text) {
    if (m_failure == 0 && !WriteFully(m_fd, text, m_target)) {
        m_failure = errno;
    }
    if (m_failure != 0) {
        Fail(m_failure);
    }
    m_written += static_cast<long long>(text.size());
#ifdef __linux__
    if (m_bReplaces && m_written - m_writtenBack >= kWritebackBytes) {
        // Only a start: the sync in Publish waits for the writes and reports what fails.
        (void)::sync_file_range(m_fd, static_cast<off_t>(m_writtenBack),
                                static_cast<off_t>(m_written - m_writtenBack), SYNC_FILE_RANGE_WRITE);
        m_writtenBack = m_written;
    }
#endif
}

std::string COutputFile::CImpl::PathForLibrary() {
    CTemporaryFile& file = m_bReplaces ? m_temporary : m_scratch;
    if (!m_bReplaces && file.fd < 0) {
        // The library writes a scratch file in the temporary directory; Publish copies it.
        const char* variable = std::getenv("TMPDIR");
        const std::string directory = variable != nullptr && *variable != '\0' ? variable : "/tmp";
        if (m_directoryFd < 0 &&
            (m_directoryFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)) < 0) {
            Fail(errno);
        }
        if (!CreateTemporary(file, m_directoryFd, directory)) {
            Fail(errno);
        }
    }
    return file.name.empty() ? DescriptorPath(file.fd) : Joined(file.directory, file.name);
}

void COutputFile::CImpl::CopyScratchToTarget() {
    char buffer[1 << 16];
    off_t offset = 0;
    for (;;) {
        const ssize_t count = ::pread(m_scratch.fd, buffer, sizeof buffer, offset);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            Fail(errno);
        }
        if (count == 0) {
            break;
        }
        WriteAll(std::string_view(buffer, static_cast<std::size_t>(count)));
        offset += count;
    }
    m_scratch.Discard();
}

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
    if (m_bKeepsOwner && ::fchown(m_fd, m_owner, m_group) != 0 && errno != EPERM) {
        Fail(errno);
    }
    if (::fchmod(m_fd, m_mode) != 0 || Hooked(FileCall::Sync, m_target, [&] { return ::fsync(m_fd); }) != 0 ||
        (m_temporary.name.empty() && !LinkTemporary(m_temporary)) ||
        Hooked(FileCall::Replace, m_target, [&] {
            return ::renameat(m_directoryFd, m_temporary.name.c_str(), m_directoryFd, m_finalName.c_str());
        }) != 0) {
        Fail(errno);
    }
    m_temporary.name.clear();  // it is the target now
    m_temporary.Discard();
    m_fd = -1;
}

void COutputFile::CImpl::Discard() noexcept {
    m_temporary.Discard();
    m_scratch.Discard();
    if (m_bOwnsFd && m_fd >= 0) {
        ::close(m_fd);
    }
    m_fd = -1;
    m_bOwnsFd = false;
}

}  // namespace elmerge
