// elmerge: merges CSV time series into one table. `elmerge --help` lists the options; tool_main.h says
// what the exit status means.
#include "tool_main.h"

#ifdef ELMERGE_WITH_MIMALLOC
#include <mimalloc.h>
#endif

#ifdef _WIN32
// The command line in UTF-16 (the build links with -municode).
int wmain(int argc, wchar_t** argv) {
    return elmerge::RunToolWide(argc, argv, elmerge::TableRelease::AtProcessExit);
}
#else
int main(int argc, char** argv) {
#ifdef ELMERGE_WITH_MIMALLOC
    // The rows fill hundreds of megabytes: in huge pages the kernel maps them in far fewer faults.
    mi_option_enable(mi_option_large_os_pages);
    // A windowed merge frees each window's rows and takes as much again for the next: memory kept
    // committed is reused at once, where memory given back comes again as fresh pages the kernel clears.
    mi_option_disable(mi_option_allow_decommit);
#endif
    return elmerge::RunTool(argc, argv, elmerge::TableRelease::AtProcessExit);
}
#endif
