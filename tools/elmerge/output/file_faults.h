// A hook on the tool's file calls, so that tests and fuzz targets can make any of them fail (or pause, or
// change an input file) and check what a failure leaves.
//
//   SetFileCallHook(FailNthCall(FileCall::Write, 2, ENOSPC));  // the second write fails: disk full
//   ...                                                        // run, check
//   SetFileCallHook(nullptr);
//
// Without a hook every call is made as asked.
#ifndef ELMERGE_FILE_FAULTS_H
#define ELMERGE_FILE_FAULTS_H

#include <functional>
#include <string>

namespace elmerge {

enum class FileCall {
    CreateUnnamed,  // a temporary file without a name (failing it makes the tool use a named one)
    Create,         // a named temporary file
    Write,          // one write of output bytes
    Sync,           // flushing a finished file to disk
    Link,           // giving an unnamed file its temporary name
    Replace,        // putting a temporary file in the target's place
    Read,           // one read of input bytes
};

// Sees each call before it is made, with the file it concerns; returns 0 to let the call go ahead, or
// the error number to fail it with. Called from any thread that reads or writes a file.
using CFileCallHook = std::function<int(FileCall call, const std::string& path)>;

// Installs hook (nullptr: none). Not safe while another thread makes file calls.
void SetFileCallHook(CFileCallHook hook);

// The error the hook gives this call, 0 when there is no hook or it lets the call go ahead.
int InterceptFileCall(FileCall call, const std::string& path);

// A hook that fails the nth call of the kind, counted from 1 since the hook was made, with error.
CFileCallHook FailNthCall(FileCall call, int nth, int error);

}  // namespace elmerge

#endif  // ELMERGE_FILE_FAULTS_H
