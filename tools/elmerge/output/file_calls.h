// The file calls behind COutputFile, each a small function with one version per platform
// (file_calls_posix.cpp, file_calls_windows.cpp): how a target is reached, a temporary file made and
// put in a target's place, bytes written and read back. The ways of writing (descriptor_output.h,
// file_replacement.h) are built on them alike on every platform.
#ifndef ELMERGE_FILE_CALLS_H
#define ELMERGE_FILE_CALLS_H

#include <cerrno>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "output/file_faults.h"
#include "output/removal_on_signal.h"

namespace elmerge {

// The call's result, or -1 with errno set by the fault hook.
template <typename Call>
auto Hooked(FileCall call, const std::string& path, Call&& make) {
    if (const int error = InterceptFileCall(call, path)) {
        errno = error;
        return decltype(make())(-1);
    }
    return make();
}

// Throws COutputError naming target ("standard output" for "-" or "") with the error's text.
[[noreturn]] void FailToWrite(const std::string& target, int error);

// A name nobody can guess, for a temporary file.
std::string RandomName();

// An open temporary file in a directory: unnamed (Linux's O_TMPFILE) until it takes a name, or named
// from the start. Destroying it removes it.
struct CTemporaryFile {
    int fd = -1;
    std::string directory;         // as a path, for messages and for the library's path
    int directoryFd = -1;          // POSIX: the directory the name is in
    bool ownsDirectoryFd = false;  // POSIX: directoryFd was opened for this file alone
    std::string name;              // empty while unnamed; on Windows the whole path
    std::unique_ptr<CRemovalOnSignal> removal;

    CTemporaryFile() = default;
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;
    ~CTemporaryFile() { Discard(); }
    void Discard() noexcept;
};

// A path naming the open temporary file, by which a library opens it again.
std::string PathOf(const CTemporaryFile& file);

// Where a target's text goes: an open descriptor written as the text comes, or, for a regular file or a
// name where no file is yet, the file at replacedPath replaced whole.
struct CTargetRoute {
    int fd = -1;  // the descriptor, when replacedPath is empty
    bool ownsFd = false;
    std::string replacedPath;
};

// The route to target ("-" or "": standard output). Follows symbolic links to the file they lead to;
// a name that stands for a descriptor (/dev/stdout, /dev/fd/N) reaches that descriptor. Throws
// COutputError when the target cannot be written.
CTargetRoute RouteOf(const std::string& target);

// What a replacement knows of the place it takes: the final name, and on POSIX the directory and the
// permissions and owner that the new file is given.
struct CReplacementSite {
    std::string finalName;  // in the directory (POSIX), or the whole path (Windows)
    int directoryFd = -1;
    bool keepsOwner = false;  // the replaced file's owner and group are given to the new one
    unsigned owner = 0, group = 0;
    unsigned mode = 0;  // the permissions of the new file

    CReplacementSite() = default;
    CReplacementSite(const CReplacementSite&) = delete;
    CReplacementSite& operator=(const CReplacementSite&) = delete;
    ~CReplacementSite();
};

// Opens a temporary file beside path that is to take its place; false with errno set when none can be
// made.
bool OpenBeside(const std::string& path, CReplacementSite& site, CTemporaryFile& temporary);
// Gives the finished temporary file its permissions, syncs it to disk and puts it in the site's place,
// target naming it for the fault hook; false with errno set when a step fails. The temporary file may
// be closed then (Windows moves no open file).
bool PutInPlace(CReplacementSite& site, CTemporaryFile& temporary, const std::string& target);
// Starts sending length bytes from offset on to the disk (Linux), so that the sync waits for less.
void StartWriteback(int fd, long long offset, long long length);

// Opens a scratch file in the temporary directory; false with errno set when none can be made.
bool CreateScratch(CTemporaryFile& file);

// Writes to a descriptor until a write fails; after that every write fails again with that error, since
// the output cannot recover from it.
class CDescriptorWriter {
public:
    explicit CDescriptorWriter(std::string target) : m_target(std::move(target)) {}

    // Writes all of text to fd; throws COutputError naming the target when this or an earlier write failed.
    void Write(int fd, std::string_view text);
    void ThrowIfFailed() const;
    [[noreturn]] void Fail(int error) const { FailToWrite(m_target, error); }
    const std::string& Target() const { return m_target; }

private:
    std::string m_target;  // as given, for messages
    int m_failure = 0;     // the error of a failed write
};

// Writes all of text to fd, path naming it for the fault hook; false with errno set on failure.
bool WriteFully(int fd, std::string_view text, const std::string& path);
// Reads up to size bytes from offset into buffer: the count, 0 at the end, -1 with errno set on failure.
long long ReadAt(int fd, char* buffer, std::size_t size, long long offset);
void CloseDescriptor(int fd) noexcept;

}  // namespace elmerge

#endif  // ELMERGE_FILE_CALLS_H
