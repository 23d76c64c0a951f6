/*
 * Builds the demo's text from sample files held in memory: first their contents, then each sample
 * command with the table it gives. The commands go through the real option parser and RunMerge,
 * with ReadDemoFile standing in for the file system, so the tables need nothing on disk. With a
 * directory given, the samples are written there before any text is built from them, and a
 * workbook is added last where workbooks can be written.
 */
#include "demo.h"

#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "merge/merge_job.h"
#include "options.h"
#include "output/output_file.h"
#include "output/table_writer.h"
#include "output/utf8_path.h"
#include "output/xlsx_writer.h"
#include "xlsx_output.h"

namespace elmerge {
namespace {

// Two series with missing days, a column of notes and live points after a weekend.
const std::map<std::string, std::string, std::less<>> kFiles = {
    {"prices.csv",
     "Date,Close\n"
     "2024-03-01,101.5\n"
     "2024-03-04,102.25\n"
     "2024-03-05,101.75\n"
     "2024-03-07,103\n"
     "2024-03-08,104.5\n"},
    {"volumes.csv",
     "Date,Volume\n"
     "2024-03-01,12000\n"
     "2024-03-04,9800\n"
     "2024-03-06,15100\n"
     "2024-03-07,11250\n"
     "2024-03-08,13400\n"},
    {"notes.csv",
     "Note\n"
     "delayed\n"
     "\n"
     "revised\n"},
    {"live.csv",
     "1,2024-03-12,105.25\n"
     "2,2024-03-12,16800\n"},
    {"holidays.csv", "2024-03-11,Spring holiday\n"},
};

// The arguments are only the part that differs between cases; RunCase puts the program name in
// front and the table format behind.
struct CDemoCase {
    const char* comment;
    std::vector<const char*> arguments;
};

// File names used here must be keys of kFiles, since ReadDemoFile throws for any other name.
const CDemoCase kCases[] = {
    {"By date: a date a series lacks is left blank.", {"prices.csv", "volumes.csv"}},
    {"The previous value fills the gaps; newest first.",
     {"--fill", "previous", "--order", "newest-first", "prices.csv", "volumes.csv"}},
    {"Only the dates every series has.", {"--fill", "common", "prices.csv", "volumes.csv"}},
    {"The newest three dates, #N/A where a point is missing.",
     {"--limit", "3", "--fill", "na", "prices.csv", "volumes.csv"}},
    {"Side by side, row by row, whatever the dates.",
     {"--mode", "side-by-side", "prices.csv", "volumes.csv"}},
    {"An array of messages placed between the series.",
     {"prices.csv", "--errors", "notes.csv", "volumes.csv"}},
    {"Live points for Tuesday after a first merge: the days up to Tuesday filled, the weekend skipped.",
     {"--fill", "na", "--live", "live.csv", "--fill-gaps", "--skip-weekends", "prices.csv", "volumes.csv"}},
};

// An unknown name is a mistake in the demo's own tables, not in what the user typed, hence a
// logic_error.
std::string ReadDemoFile(const std::string& name) {
    const auto file = kFiles.find(name);
    if (file == kFiles.end()) {
        throw std::logic_error("the demo has no file " + name);
    }
    return file->second;
}

std::string RunCase(const CDemoCase& demo) {
    std::vector<const char*> argv = {"elmerge"};
    argv.insert(argv.end(), demo.arguments.begin(), demo.arguments.end());
    // Added before the command is echoed, so the line shown after the $ is exactly the one that is
    // parsed.
    argv.insert(argv.end(), {"--format", "table"});
    std::string text = "# ";
    text.append(demo.comment).append("\n$");
    for (const char* argument : argv) {
        text.append(" ").append(argument);
    }
    COptions options;
    std::ostringstream messages;
    // A true result means there is nothing to merge, which a demo command must never cause; the
    // collected messages then explain it.
    if (ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, messages, messages)) {
        throw std::logic_error("a demo command line is wrong: " + messages.str());
    }
    return text + "\n" + WriteAlignedTable(RunMerge(options, ReadDemoFile), options.headerRows);
}

// Left in a directory the demo writes, so that it may write there again: other files of the sample
// files' names (a user's own prices.csv) are not replaced.
constexpr const char* kMarkerName = ".elmerge-demo";
constexpr const char* kWorkbookName = "merged.xlsx";

// Throws when the directory holds a file of a name the demo writes but no marker. It only looks
// and changes nothing, so a refusal leaves the directory as it was. All the names found are
// gathered first, so that one message lists them together.
void RefuseOthersFiles(const std::string& utf8Directory) {
    const std::filesystem::path directory = PathFromUtf8(utf8Directory);
    std::error_code error;
    if (std::filesystem::exists(directory / kMarkerName, error)) {
        return;
    }
    std::string present;
    const auto note = [&](const std::string& name) {
        // symlink_status does not follow links, so a link whose target is gone still counts as a
        // file that is present.
        if (std::filesystem::exists(std::filesystem::symlink_status(directory / name, error))) {
            present += (present.empty() ? "" : ", ") + name;
        }
    };
    for (const auto& file : kFiles) {
        note(file.first);
    }
    note(kWorkbookName);
    if (!present.empty()) {
        throw COutputError(utf8Directory + ": holds " + present +
                           ", which the demo would replace: give it a new directory or one it wrote before");
    }
}

void WriteSampleFiles(const std::string& directory) {
    // Has to come before the marker is written: once the marker exists, this check lets everything
    // through.
    RefuseOthersFiles(directory);
    std::error_code error;
    std::filesystem::create_directories(PathFromUtf8(directory), error);
    if (error) {
        throw COutputError(directory + ": cannot make the directory: " + error.message());
    }
    // The marker goes first. If a later sample file fails, the next run finds the marker and may
    // finish the job instead of refusing the files this run left behind.
    COutputFile marker(Utf8Of(PathFromUtf8(directory) / kMarkerName));
    marker.Write("Written by elmerge --demo, which may replace its sample files here.\n");
    marker.Commit();
    for (const auto& [name, content] : kFiles) {
        COutputFile file(Utf8Of(PathFromUtf8(directory) / name));
        file.Write(content);
        file.Commit();
    }
}

// The workbook of the README's example, merged.xlsx beside the sample files.
std::string WriteSampleWorkbook(const std::string& directory) {
    const std::string path = Utf8Of(PathFromUtf8(directory) / kWorkbookName);
    // Holds a pointer into path, so path has to stay alive and unchanged while the arguments are
    // in use.
    std::vector<const char*> argv = {"elmerge",    "--fill",     "na",         "-o",
                                     path.c_str(), "prices.csv", "volumes.csv"};
    COptions options;
    std::ostringstream messages;
    if (ParseCommandLine(static_cast<int>(argv.size()), argv.data(), options, messages, messages)) {
        throw std::logic_error("the demo's workbook command line is wrong: " + messages.str());
    }
    // The series are read from memory again, not from the files just written; only the workbook
    // goes to disk.
    WriteWorkbookOutput(RunMerge(options, ReadDemoFile), options, messages);
    return "\nThe workbook " + path +
           " holds the merge of elmerge --fill na -o merged.xlsx prices.csv volumes.csv.\n";
}

}  // namespace

std::string RunDemo(const std::string& directory) {
    std::string text = "elmerge merges CSV time series. The sample files";
    if (!directory.empty()) {
        WriteSampleFiles(directory);
        text += ", written into " + directory;
    }
    text += ":\n";
    // The map is sorted, so the files are listed by name, from holidays.csv to volumes.csv,
    // whatever their order in the source.
    for (const auto& [name, content] : kFiles) {
        text.append("\n== ").append(name).append("\n").append(content);
    }
    for (const CDemoCase& demo : kCases) {
        text.append("\n").append(RunCase(demo));
    }
    // Without a directory there is no place for a workbook, and where the program cannot write
    // workbooks the text simply ends after the tables.
    if (!directory.empty() && CanWriteWorkbooks()) {
        text += WriteSampleWorkbook(directory);
    }
    return text;
}

}  // namespace elmerge
