// One whole run of elmerge, from the command line to the exit status, so that the program, the tests and
// a test driver with a file call hook all run the same code.
//
//   int main(int argc, char** argv) {
//       return elmerge::RunTool(argc, argv, elmerge::TableRelease::AtProcessExit);
//   }
//
// Exit status: 0 done, 2 a usage or input error or an output that cannot be written (nothing written),
// 1 the library refused the merge or failed, or the memory ran out.
#ifndef ELMERGE_TOOL_MAIN_H
#define ELMERGE_TOOL_MAIN_H

#include <functional>
#include <iosfwd>

namespace elmerge {

// What becomes of the merged table once it is written: freed before RunTool returns, or left for the end
// of the process, for a program that exits right after (freeing millions of rows one by one takes a good
// part of the time of writing them). A table left stays reachable from a global, so that a leak checker
// sees no leak. The inputs are freed before the writing either way, which then reuses their memory.
enum class TableRelease { Free, AtProcessExit };

// Parses the command line, merges and writes; messages go to standard error.
int RunTool(int argc, const char* const* argv, TableRelease release = TableRelease::Free);

#ifdef _WIN32
// RunTool for wmain: the command line in UTF-16, as Windows holds it, so that every file name arrives
// whole (the narrow one holds only names in the ANSI code page); the tool works in UTF-8 and shows its
// messages on a console in UTF-8.
int RunToolWide(int argc, const wchar_t* const* argv, TableRelease release);
#endif

// Runs job and turns what it throws into the exit status, after a message on err; 0 when it returns.
int ExitStatusOf(const std::function<void()>& job, std::ostream& err);

}  // namespace elmerge

#endif  // ELMERGE_TOOL_MAIN_H
