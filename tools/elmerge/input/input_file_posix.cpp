// CInputFile's calls on POSIX: a descriptor read with pread, its state from fstat and stat.
#include "input/record_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace elmerge {
namespace {

// A regular file's identity, size and modification time, as the State the caller names.
template <typename State>
std::optional<State> StateOfStatus(const struct stat& status) {
    if (!S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return State{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                 static_cast<std::uint64_t>(status.st_size),
                 static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec};
}

}  // namespace

int CInputFile::OpenDescriptor(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

void CInputFile::CloseDescriptor(int descriptor) {
    ::close(descriptor);
}

std::optional<CInputFile::CState> CInputFile::StateOf(int descriptor) {
    struct stat status {};
    return ::fstat(descriptor, &status) == 0 ? StateOfStatus<CState>(status) : std::nullopt;
}

std::optional<CInputFile::CState> CInputFile::StateOf(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? StateOfStatus<CState>(status) : std::nullopt;
}

std::int64_t CInputFile::ReadPart(int descriptor, std::uint64_t offset, char* out, std::size_t size) {
    for (;;) {
        const ssize_t got = ::pread(descriptor, out, size, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

}  // namespace elmerge
