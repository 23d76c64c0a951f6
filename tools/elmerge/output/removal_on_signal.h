// Removing named temporary files when a signal ends the program (SIGINT, SIGTERM and SIGHUP; on Windows
// SIGINT and SIGTERM): the handler removes every file still registered, then lets the signal end the
// program as it would have, so that the parent sees the death by that signal.
//
//   CRemovalOnSignal removal(directoryFd, ".elmerge-k3x9...");  // removed by a signal from here on
//   ...                                                         // the file is renamed or removed
//   // removal's destructor: a signal no longer touches the name
//
// A signal the process ignores (nohup) stays ignored. Up to a few files are registered at once; past
// that a file is simply not removed by a signal.
#ifndef ELMERGE_REMOVAL_ON_SIGNAL_H
#define ELMERGE_REMOVAL_ON_SIGNAL_H

#include <string>

namespace elmerge {

class CRemovalOnSignal {
public:
#ifdef _WIN32
    explicit CRemovalOnSignal(const std::string& path);  // UTF-8
#else
    // name: a file in the directory open as directoryFd, which must stay open while registered.
    CRemovalOnSignal(int directoryFd, const std::string& name);
#endif
    ~CRemovalOnSignal();
    CRemovalOnSignal(const CRemovalOnSignal&) = delete;
    CRemovalOnSignal& operator=(const CRemovalOnSignal&) = delete;

private:
    int m_slot;  // -1: not registered
};

}  // namespace elmerge

#endif  // ELMERGE_REMOVAL_ON_SIGNAL_H
