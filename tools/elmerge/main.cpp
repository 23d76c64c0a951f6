// elmerge: merges CSV time series into one table. `elmerge --help` lists the options.
//
// Exit status: 0 done, 2 a usage or input error (nothing written), 1 the library refused the merge or
// failed.
#include <exception>
#include <iostream>
#include <string>

#include "csv_writer.h"
#include "demo.h"
#include "file_io.h"
#include "input_error.h"
#include "merge_job.h"
#include "options.h"
#include "table_writer.h"

namespace {

std::string Produce(const elmerge::COptions& options) {
    if (options.demo) {
        return elmerge::RunDemo(options.demoDirectory);
    }
    const QUIL::RowTable merged = elmerge::RunMerge(options, elmerge::ReadWholeFile);
    switch (options.format) {
        case elmerge::OutputFormat::Csv:
            return elmerge::WriteCsv(merged);
        case elmerge::OutputFormat::Table:
            return elmerge::WriteAlignedTable(merged, options.headerRows);
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    elmerge::COptions options;
    if (const std::optional<int> exitCode =
            elmerge::ParseCommandLine(argc, argv, options, std::cout, std::cerr)) {
        return *exitCode;
    }
    try {
        const std::string output = Produce(options);
        if (options.outputFile.empty()) {
            elmerge::WriteStandardOutput(output);
        } else {
            elmerge::WriteFileAtomically(options.outputFile, output);
        }
        return 0;
    } catch (const elmerge::CInputError& error) {
        std::cerr << error.what() << '\n';
        return 2;
    } catch (const elmerge::COutputError& error) {
        std::cerr << "elmerge: " << error.what() << '\n';
        return 2;
    } catch (const elmerge::CLibraryRefusal& error) {
        std::cerr << "elmerge: the library refused the merge: " << error.what() << '\n';
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "elmerge: the merge failed: " << error.what() << '\n';
        return 1;
    }
}
