/*
 * Reads an input into one string, and writes output either to standard output or to a temporary
 * file that a rename puts in place. The second way runs in a fixed order: create, write, set
 * permissions, sync, close, rename. When a step fails once the temporary file exists, that file is
 * removed and COutputError carries the step's errno text; a failed read becomes CInputError.
 */
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "input_error.h"

namespace elmerge {
namespace {

struct CFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

[[noreturn]] void FailToWrite(const std::string& path, int error) {
    throw COutputError(path + ": cannot write: " + std::strerror(error));
}

// Writes all of content to the descriptor; false with errno set on failure.
bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write may take fewer bytes than offered, so the loop goes on with the rest.
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The permissions a file made at path should have: those of the file it replaces, else the usual ones
// for a new file under the process's umask.
mode_t PermissionsFor(const std::string& path) {
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        return existing.st_mode & 07777;
    }
    // The umask can only be read by setting it, so the old one is put back at once. A mask of 022
    // gives 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
    const std::unique_ptr<std::FILE, CFileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        throw CInputError({path}, "a readable file", std::strerror(errno));
    }
    std::string text;
    struct stat status {};
    if (::fstat(::fileno(file.get()), &status) == 0 && S_ISREG(status.st_mode)) {
        text.reserve(static_cast<std::size_t>(status.st_size));  // read at once when the size is known
    }
    char buffer[1 << 16];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        text.append(buffer, count);
    }
    if (std::ferror(file.get()) != 0) {
        throw CInputError({path}, "a readable file", std::strerror(errno));
    }
    return text;
}

void WriteFileAtomically(const std::string& path, std::string_view content) {
    std::string temporary = path + ".elmerge-XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        FailToWrite(path, errno);
    }
    // mkstemp gives access to the owner alone, hence the fchmod. PermissionsFor has to look at
    // path before the rename replaces the file there.
    bool complete = WriteAll(fd, content) && ::fchmod(fd, PermissionsFor(path)) == 0 && ::fsync(fd) == 0;
    // Saved now because close may change errno.
    int error = errno;
    if (::close(fd) != 0 && complete) {
        complete = false;
        error = errno;
    }
    if (complete && ::rename(temporary.c_str(), path.c_str()) == 0) {
        return;
    }
    // Still complete means that the rename failed; its errno is taken before unlink can change it.
    if (complete) {
        error = errno;
    }
    ::unlink(temporary.c_str());
    FailToWrite(path, error);
}

void WriteStandardOutput(std::string_view content) {
    // fwrite may only fill the stream's buffer, so some failures show up at the flush.
    if (std::fwrite(content.data(), 1, content.size(), stdout) != content.size() ||
        std::fflush(stdout) != 0) {
        throw COutputError(std::string("standard output: cannot write: ") + std::strerror(errno));
    }
}

}  // namespace elmerge
