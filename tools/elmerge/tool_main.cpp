/*
 * Carries a run from its arguments to an exit status. RunTool parses the options and hands them to
 * Produce, which writes the demo text, a merge done in windows, or a full merge passed on to
 * WriteMerged. Failures travel as exceptions up to ExitStatusOf, which prints a message and picks
 * the status, so the steps between need no error codes. An output opened here is committed last,
 * after its writer has returned. On Windows, RunToolWide wraps the same run with UTF-8 arguments
 * and console output.
 */
#include "tool_main.h"

#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "demo.h"
#include "input/input_error.h"
#include "input/read_file.h"
#include "merge/merge_job.h"
#include "merge/windowed_merge.h"
#include "options.h"
#include "output/csv_writer.h"
#include "output/output_file.h"
#include "output/table_writer.h"
#include "processors.h"
#include "xlsx_output.h"

#ifdef _WIN32
#include <windows.h>

#include "utf8/utf8.h"
#endif

namespace elmerge {
namespace {

// The merged tables that runs left to the end of the process.
std::vector<QUIL::RowTable>* g_tablesLeftToExit = nullptr;

void LeaveToExit(QUIL::RowTable table) {
    if (g_tablesLeftToExit == nullptr) {
        // Allocated with new and not deleted: a plain global vector would be destroyed at exit and
        // free the rows after all.
        g_tablesLeftToExit = new std::vector<QUIL::RowTable>;
    }
    g_tablesLeftToExit->push_back(std::move(table));
}

void WriteMerged(const QUIL::RowTable& merged, const COptions& options) {
    // Workbooks branch off before the output below is opened, because WriteWorkbookOutput opens
    // and commits its own.
    if (options.format == OutputFormat::Xlsx) {
        WriteWorkbookOutput(merged, options, std::cerr);
        return;
    }
    COutputFile output(options.outputFile);
    switch (options.format) {
        case OutputFormat::Csv: {
            CCsvWriting how;
            how.threads = ThreadCount(options.threads);
            how.delimiter = options.outputDelimiter;
            WriteCsv(merged, output, how);
            break;
        }
        case OutputFormat::Table:
            WriteAlignedTable(merged, options.headerRows, output);
            break;
        case OutputFormat::Xlsx:
            break;  // written above
    }
    output.Commit();
}

void Produce(const COptions& options, TableRelease release) {
    if (options.demo) {
        const std::string text = RunDemo(options.demoDirectory);
        COutputFile output(options.outputFile);
        output.Write(text);
        output.Commit();
        return;
    }
    if (options.format == OutputFormat::Xlsx) {
        CheckWorkbookTarget(options);  // before the work of merging
    }
    if (CanMergeInWindows(options)) {
        COutputFile output(options.outputFile);
        // When this returns false, the output goes out of scope uncommitted, and the full merge
        // below starts over with an output of its own.
        if (WriteWindowedMerge(options, output)) {
            output.Commit();
            return;
        }
    }
    QUIL::RowTable merged = RunMerge(options, ReadWholeFile);
    WriteMerged(merged, options);
    // The table is handed over only after it has been written; otherwise it is freed when this
    // function returns.
    if (release == TableRelease::AtProcessExit) {
        LeaveToExit(std::move(merged));
    }
}

}  // namespace

int ExitStatusOf(const std::function<void()>& job, std::ostream& err) {
    // Handlers are tried from the top, so std::exception has to stay last: placed first, it would
    // also take std::bad_alloc and lose the specific message.
    try {
        job();
        return 0;
    } catch (const CInputError& error) {
        err << error.what() << '\n';
        return 2;
    } catch (const COutputError& error) {
        err << "elmerge: " << error.what() << '\n';
        return 2;
    } catch (const CLibraryRefusal& error) {
        err << "elmerge: the library refused the merge: " << error.what() << '\n';
        return 1;
    } catch (const std::bad_alloc&) {
        err << "elmerge: out of memory\n";
        return 1;
    } catch (const std::exception& error) {
        err << "elmerge: the merge failed: " << error.what() << '\n';
        return 1;
    }
}

int RunTool(int argc, const char* const* argv, TableRelease release) {
    int status = 0;
    // The job returns nothing, so an exit code from the parser leaves through status. If parsing
    // ends the run with 2, the job still returns normally, failure is 0 and the result is 2; a
    // thrown error takes precedence.
    const int failure = ExitStatusOf(
        [&] {
            COptions options;
            if (const std::optional<int> exitCode =
                    ParseCommandLine(argc, argv, options, std::cout, std::cerr)) {
                status = *exitCode;
                return;
            }
            Produce(options, release);
        },
        std::cerr);
    return failure != 0 ? failure : status;
}

#ifdef _WIN32
int RunToolWide(int argc, const wchar_t* const* argv, TableRelease release) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(QUIL::Platform::NarrowToUtf8(argv[i]));
    }
    // Collected only once arguments is complete: a growing vector moves its strings, which can
    // invalidate pointers taken from c_str earlier.
    std::vector<const char*> pointers;
    for (const std::string& argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    // The console shows the UTF-8 of the messages as UTF-8 while the tool runs; its own code page after.
    const UINT consoleCodePage = ::GetConsoleOutputCP();
    // A code page of 0 means that there is none to restore, so the console is then left alone.
    const bool console = consoleCodePage != 0 && ::SetConsoleOutputCP(CP_UTF8);
    const int status = RunTool(argc, pointers.data(), release);
    // Flushed before the code page goes back, or text still buffered would be shown in the old
    // one.
    std::cout.flush();
    std::cerr.flush();
    if (console) {
        ::SetConsoleOutputCP(consoleCodePage);
    }
    return status;
}
#endif

}  // namespace elmerge
