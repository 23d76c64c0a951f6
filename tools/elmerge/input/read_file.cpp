#include "input/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "input/decompression.h"
#include "input/input_error.h"
#include "output/file_faults.h"

#ifdef _WIN32
#include <io.h>

#include "output/utf8_path.h"
#endif

namespace elmerge {
namespace {

// A file's status, and the calls that open and look at a file by its UTF-8 name: on Windows the wide
// ones, which reach every name, where the narrow ones see only names in the ANSI code page.
#ifdef _WIN32
using CStatus = struct _stat64;

int OpenForReading(const std::string& path) {
    return ::_wopen(PathFromUtf8(path).c_str(), O_RDONLY | O_BINARY);
}
int StatusOf(int fd, CStatus& status) {
    return ::_fstat64(fd, &status);
}
int StatusOf(const std::string& path, CStatus& status) {
    return ::_wstat64(PathFromUtf8(path).c_str(), &status);
}
#else
using CStatus = struct stat;

int OpenForReading(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}
int StatusOf(int fd, CStatus& status) {
    return ::fstat(fd, &status);
}
int StatusOf(const std::string& path, CStatus& status) {
    return ::stat(path.c_str(), &status);
}
#endif

[[noreturn]] void FailToRead(const std::string& path, int error) {
    throw CInputError({path}, "a readable file", std::strerror(error));
}

// What tells one state of a file from another: a file replaced or written to while it is read shows a
// different identity, size or modification time afterwards.
struct CFileState {
    dev_t device;
    ino_t inode;
    long long size;
    long long modifiedSeconds;
    long modifiedNanoseconds;

#ifdef _WIN32
    // Windows has no inode numbers, and gives a descriptor's device otherwise than a name's.
    explicit CFileState(const CStatus& status)
        : device(0),
          inode(0),
          size(status.st_size),
          modifiedSeconds(status.st_mtime),
          modifiedNanoseconds(0) {}
#else
    explicit CFileState(const CStatus& status)
        : device(status.st_dev),
          inode(status.st_ino),
          size(status.st_size),
          modifiedSeconds(status.st_mtime),
          modifiedNanoseconds(status.st_mtim.tv_nsec) {}
#endif

    bool operator==(const CFileState& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modifiedSeconds == other.modifiedSeconds && modifiedNanoseconds == other.modifiedNanoseconds;
    }
};

// Adds everything fd still holds to text.
void ReadAll(int fd, const std::string& path, CInputText& text) {
    char buffer[1 << 16];
    for (;;) {
        if (const int error = InterceptFileCall(FileCall::Read, path)) {
            FailToRead(path, error);
        }
        const auto count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            FailToRead(path, errno);
        }
        if (count == 0) {
            return;
        }
        text.Add(std::string_view(buffer, static_cast<std::size_t>(count)));
    }
}

class CDescriptor {
public:
    explicit CDescriptor(int fd) : m_fd(fd) {}
    ~CDescriptor() { ::close(m_fd); }
    CDescriptor(const CDescriptor&) = delete;
    CDescriptor& operator=(const CDescriptor&) = delete;

private:
    int m_fd;
};

std::string ReadStandardInput() {
#ifdef _WIN32
    ::_setmode(0, _O_BINARY);
#endif
    CInputText text(std::nullopt, "-");  // compressed or not, as its first bytes tell
    ReadAll(0, "-", text);
    return std::move(text).Finish();
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
    if (path == "-") {
        return ReadStandardInput();
    }
    const int fd = OpenForReading(path);
    if (fd < 0) {
        FailToRead(path, errno);
    }
    const CDescriptor closer(fd);
    CStatus before{};
    if (StatusOf(fd, before) != 0) {
        FailToRead(path, errno);
    }
    CInputText text(CompressionOfName(path), path);
    if (S_ISREG(before.st_mode) && before.st_size > 0) {
        text.Reserve(static_cast<std::size_t>(before.st_size));  // read at once when the size is known
    }
    ReadAll(fd, path, text);
    if (S_ISREG(before.st_mode)) {
        CStatus after{};
        CStatus named{};
        if (StatusOf(fd, after) != 0 || StatusOf(path, named) != 0 ||
            !(CFileState(after) == CFileState(before)) || !(CFileState(named) == CFileState(before))) {
            throw CInputError({path}, "a file that stays as it is while it is read", "it changed");
        }
    }
    return std::move(text).Finish();
}

}  // namespace elmerge
