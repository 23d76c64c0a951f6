// The platform's side of COutputFile (output_file_posix.cpp, output_file_windows.cpp): where the bytes
// go and how a finished file takes the target's place. COutputFile adds the buffer.
#ifndef ELMERGE_OUTPUT_FILE_IMPL_H
#define ELMERGE_OUTPUT_FILE_IMPL_H

#include <memory>
#include <string>
#include <string_view>

#include "output/output_file.h"
#include "output/removal_on_signal.h"

namespace elmerge {

// An open temporary file in a directory: unnamed (Linux's O_TMPFILE) until Link, or named from the start.
// Destroying it removes it.
struct CTemporaryFile {
    int fd = -1;
    std::string directory;  // as a path, for messages and for the library's path
    int directoryFd = -1;   // POSIX: the directory the name is in, not owned
    std::string name;       // empty while unnamed
    std::unique_ptr<CRemovalOnSignal> removal;

    CTemporaryFile() = default;
    CTemporaryFile(const CTemporaryFile&) = delete;
    CTemporaryFile& operator=(const CTemporaryFile&) = delete;
    ~CTemporaryFile() { Discard(); }
    void Discard() noexcept;
};

class COutputFile::CImpl {
public:
    explicit CImpl(const std::string& target);  // throws COutputError
    ~CImpl();

    void WriteAll(std::string_view text);  // throws COutputError
    std::string PathForLibrary();          // throws COutputError
    void Publish();                        // throws COutputError
    void Discard() noexcept;

private:
    [[noreturn]] void Fail(int error) const;
    void OpenReplacement(const std::string& path);
    void CopyScratchToTarget();

    std::string m_target;        // as given, for messages
    int m_fd = -1;               // where WriteAll writes
    bool m_bOwnsFd = false;      // false for standard output
    bool m_bReplaces = false;    // the target is replaced by m_temporary
    std::string m_finalName;     // the target's name in m_temporary's directory
    int m_directoryFd = -1;      // POSIX: the target's directory
    bool m_bKeepsOwner = false;  // the replaced file's owner and group are given to the new one
    unsigned m_owner = 0, m_group = 0;
    unsigned m_mode = 0;          // the permissions of the new file
    CTemporaryFile m_temporary;   // the replacement
    CTemporaryFile m_scratch;     // for a direct target written through PathForLibrary
    int m_failure = 0;            // the error of a failed write, which the output cannot recover from
    long long m_written = 0;      // bytes written through WriteAll
    long long m_writtenBack = 0;  // of them, those sent on to the disk (Linux)
};

}  // namespace elmerge

#endif  // ELMERGE_OUTPUT_FILE_IMPL_H
