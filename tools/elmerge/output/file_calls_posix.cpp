// COutputFile's file calls on POSIX systems, with Linux's unnamed temporary files where they exist.
#include "output/file_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <string_view>

namespace elmerge {
namespace {

// Symbolic links followed one after the other before the name counts as a loop.
constexpr int kMaxLinks = 40;
// Attempts at a fresh random name before giving up; a clash is already unlikely on the first.
constexpr int kMaxNameAttempts = 100;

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

}  // namespace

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

long long ReadAt(int fd, char* buffer, std::size_t size, long long offset) {
    for (;;) {
        const ssize_t count = ::pread(fd, buffer, size, static_cast<off_t>(offset));
        if (count >= 0 || errno != EINTR) {
            return count;
        }
    }
}

void CloseDescriptor(int fd) noexcept {
    ::close(fd);
}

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
    if (ownsDirectoryFd) {
        ::close(directoryFd);
        directoryFd = -1;
        ownsDirectoryFd = false;
    }
}

std::string PathOf(const CTemporaryFile& file) {
    return file.name.empty() ? DescriptorPath(file.fd) : Joined(file.directory, file.name);
}

CTargetRoute RouteOf(const std::string& target) {
    if (target.empty() || target == "-") {
        return {STDOUT_FILENO, false, {}};
    }
    std::string path = target;
    if (!FollowLinks(path)) {
        FailToWrite(target, errno);
    }
    if (const int fd = NamedDescriptor(path); fd >= 0) {
        // Written through as standard output is, where the descriptor's holder put it.
        if (::fcntl(fd, F_GETFL) < 0) {
            FailToWrite(target, errno);
        }
        return {fd, false, {}};
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        // A device or a pipe takes the text as it comes; O_APPEND changes nothing there.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            FailToWrite(target, errno);
        }
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            return {fd, true, {}};
        }
        ::close(fd);  // made a regular file meanwhile: replaced like one
    }
    return {-1, false, path};
}

CReplacementSite::~CReplacementSite() {
    if (directoryFd >= 0) {
        ::close(directoryFd);
    }
}

bool OpenBeside(const std::string& path, CReplacementSite& site, CTemporaryFile& temporary) {
    const std::string directory = DirectoryOf(path);
    site.finalName = NameOf(path);
    site.directoryFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (site.directoryFd < 0) {
        return false;
    }
    struct stat existing {};
    if (::fstatat(site.directoryFd, site.finalName.c_str(), &existing, 0) == 0) {
        site.mode = existing.st_mode & 07777 & ~static_cast<mode_t>(S_ISUID | S_ISGID);
        site.keepsOwner = true;
        site.owner = existing.st_uid;
        site.group = existing.st_gid;
    } else {
        site.mode = NewFileMode();
    }
    return CreateTemporary(temporary, site.directoryFd, directory);
}

bool PutInPlace(CReplacementSite& site, CTemporaryFile& temporary, const std::string& target) {
    const int fd = temporary.fd;
    if (site.keepsOwner && ::fchown(fd, site.owner, site.group) != 0 && errno != EPERM) {
        return false;
    }
    return ::fchmod(fd, site.mode) == 0 && Hooked(FileCall::Sync, target, [&] { return ::fsync(fd); }) == 0 &&
           (!temporary.name.empty() || LinkTemporary(temporary)) &&
           Hooked(FileCall::Replace, target, [&] {
               return ::renameat(site.directoryFd, temporary.name.c_str(), site.directoryFd,
                                 site.finalName.c_str());
           }) == 0;
}

void StartWriteback(int fd, long long offset, long long length) {
#ifdef __linux__
    (void)::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length),
                            SYNC_FILE_RANGE_WRITE);
#else
    (void)fd, (void)offset, (void)length;
#endif
}

bool CreateScratch(CTemporaryFile& file) {
    // In the temporary directory, whose descriptor the file keeps.
    file.Discard();  // what an earlier attempt left
    const char* variable = std::getenv("TMPDIR");
    const std::string directory = variable != nullptr && *variable != '\0' ? variable : "/tmp";
    const int directoryFd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd < 0) {
        return false;
    }
    const bool created = CreateTemporary(file, directoryFd, directory);
    file.ownsDirectoryFd = true;
    return created;
}

}  // namespace elmerge
