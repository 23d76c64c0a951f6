/*
 * Holds one hook for the whole process, which InterceptFileCall asks for an error number, and
 * makes hooks that fail one chosen call.
 */
#include "output/file_faults.h"

#include <atomic>
#include <memory>
#include <utility>

namespace elmerge {
namespace {

CFileCallHook& InstalledHook() {
    static CFileCallHook hook;
    return hook;
}

}  // namespace

void SetFileCallHook(CFileCallHook hook) {
    InstalledHook() = std::move(hook);
}

int InterceptFileCall(FileCall call, const std::string& path) {
    const CFileCallHook& hook = InstalledHook();
    return hook ? hook(call, path) : 0;
}

CFileCallHook FailNthCall(FileCall call, int nth, int error) {
    // Shared by all copies of the hook; calls of other kinds leave it unchanged.
    auto seen = std::make_shared<std::atomic<int>>(0);
    return [=](FileCall made, const std::string&) { return made == call && ++*seen == nth ? error : 0; };
}

}  // namespace elmerge
