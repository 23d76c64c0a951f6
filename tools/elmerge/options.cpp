#include "options.h"

#include <CLI/CLI.hpp>
#include <ostream>
#include <utility>

#include "xlsx_output.h"

namespace elmerge {
namespace {

using QUIL::Tools::TypeNull;

// In the order --help lists them.
const std::vector<std::pair<std::string, TypeNull>> kFillRules = {
    {"blank", QUIL::Tools::NullBlank},
    {"zero", QUIL::Tools::NullZero},
    {"na", QUIL::Tools::NullNA},
    {"nodata", QUIL::Tools::NullNoData},
    {"common", QUIL::Tools::NullCommonDatesOnly},
    {"previous", QUIL::Tools::NullPreviousValue},
    {"next", QUIL::Tools::NullNextValue},
};

// The texts chosen on the command line, turned into COptions once parsing is done.
struct CChoices {
    std::vector<std::string> series;
    std::vector<std::string> errors;
    std::string mode = "by-date";
    std::string fill = "blank";
    int dateColumn = 1;
    std::string order = "oldest-first";
    std::string keep = "newest";
    std::string format = "csv";
};

std::vector<std::string> FillRuleNames() {
    std::vector<std::string> names;
    names.reserve(kFillRules.size());
    for (const auto& rule : kFillRules) {
        names.push_back(rule.first);
    }
    return names;
}

TypeNull FillRule(const std::string& name) {
    for (const auto& [ruleName, rule] : kFillRules) {
        if (ruleName == name) {
            return rule;
        }
    }
    return QUIL::Tools::NullBlank;  // not reached: the option accepts only the names above
}

void DefineOptions(CLI::App& app, COptions& options, CChoices& choices) {
    app.option_defaults()->always_capture_default();
    app.add_option("series", choices.series, "CSV files of time series, oldest row first, one row per date")
        ->type_name("FILE")
        ->default_str("");
    app.add_option("-e,--errors", choices.errors,
                   "a CSV file of messages, put in as columns where it stands among the series")
        ->type_name("FILE")
        ->allow_extra_args(false)  // one file each time, so that the next name is a series again
        ->default_str("");

    app.add_option("--mode", choices.mode,
                   "by-date: align the rows of all series on their dates; "
                   "side-by-side: place the series' rows next to each other")
        ->check(CLI::IsMember({"by-date", "side-by-side"}));
    app.add_option("--fill", choices.fill,
                   "what a series shows for a date it lacks: blank cells, the text 0, #N/A or #N/A ND, only "
                   "the dates common to all series, the previous or the next value")
        ->check(CLI::IsMember(FillRuleNames()));
    app.add_option("--date-column", choices.dateColumn, "the column of the date in every series, from 1")
        ->check(CLI::PositiveNumber);
    app.add_option("--order", choices.order, "the order of the output rows")
        ->check(CLI::IsMember({"oldest-first", "newest-first"}));
    app.add_option("--limit", options.rowLimit,
                   "the most dates a merge by date outputs, and the most rows a series keeps as live points "
                   "come (0: no limit)")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--keep", choices.keep, "which dates a --limit keeps")
        ->check(CLI::IsMember({"newest", "oldest"}));
    app.add_option("--header-rows", options.headerRows, "the rows of titles at the top of every file")
        ->check(CLI::NonNegativeNumber);
    app.add_flag("--blank-date-title", options.blankDateTitle, "leave the date column's title empty");
    app.add_flag("--no-date-column", options.noDateColumn, "leave the date column out of the output");

    CLI::Option* live = app.add_option("--live", options.liveFile,
                                       "a CSV file of live points SERIES,DATE,VALUES... (SERIES counts the "
                                       "series from 1), added after a first merge before merging again")
                            ->type_name("FILE");
    CLI::Option* fillGaps = app.add_flag("--fill-gaps", options.fillGaps,
                                         "before a live point, add rows for the days its series skipped, "
                                         "filled by the --fill rule")
                                ->needs(live);
    app.add_flag("--skip-weekends", options.skipWeekends, "add no gap rows for Saturdays and Sundays")
        ->needs(fillGaps);
    app.add_option("--holidays", options.holidaysFile,
                   "a CSV file with a holiday date YYYY-MM-DD in the first field of each line: no gap rows "
                   "for them")
        ->type_name("FILE")
        ->needs(fillGaps);
    app.add_flag("--update-last", options.updateLast,
                 "let each live point replace its series' newest row instead of adding a row")
        ->needs(live)
        ->excludes(fillGaps);

    app.add_option("-o,--output", options.outputFile,
                   "write to FILE (complete or not at all) instead of standard output")
        ->type_name("FILE");
    app.add_option("--format", choices.format,
                   "csv; table: columns aligned for reading; xlsx: a workbook, the default for -o FILE.xlsx "
                   "(64-bit integers beyond 2^53 as text, to keep every digit)")
        ->check(CLI::IsMember({"csv", "table", "xlsx"}));
    // Hidden: lets the tests split a workbook over sheets without writing a million rows.
    app.add_option("--xlsx-sheet-rows", options.xlsxSheetRows)->check(CLI::Range(2, 1048576))->group("");
    app.add_flag("--demo", options.demo, "merge built-in sample data in several ways and show the tables")
        ->excludes("series")
        ->excludes("--errors")
        ->excludes(live);
}

// True when every series and error array argument gave one file. The parser reads an argument in
// brackets as a list ("[a.csv,b.csv]" two files, "[]" none), which breaks the order taken from the
// arguments below (an input would be lost, or looked for past the end).
bool EachArgumentIsOneFile(const CLI::App& app, const CChoices& choices) {
    const CLI::Option* seriesOption = app.get_option("series");
    const CLI::Option* errorsOption = app.get_option("--errors");
    std::size_t seriesArguments = 0;
    std::size_t errorsArguments = 0;
    for (const CLI::Option* option : app.parse_order()) {
        seriesArguments += option == seriesOption ? 1 : 0;
        errorsArguments += option == errorsOption ? 1 : 0;
    }
    return seriesArguments == choices.series.size() && errorsArguments == choices.errors.size();
}

// The series and error arrays in the order they stand on the command line, since that order places
// the error columns among the series.
std::vector<CInput> InputsInOrder(const CLI::App& app, const CChoices& choices) {
    const CLI::Option* seriesOption = app.get_option("series");
    const CLI::Option* errorsOption = app.get_option("--errors");
    std::vector<CInput> inputs;
    std::size_t nextSeries = 0;
    std::size_t nextErrors = 0;
    for (const CLI::Option* option : app.parse_order()) {
        if (option == seriesOption) {
            inputs.push_back({choices.series.at(nextSeries++), false});
        } else if (option == errorsOption) {
            inputs.push_back({choices.errors.at(nextErrors++), true});
        }
    }
    return inputs;
}

void ApplyChoices(const CLI::App& app, const CChoices& choices, COptions& options) {
    options.inputs = InputsInOrder(app, choices);
    options.mergeByDate = choices.mode == "by-date";
    options.fill = FillRule(choices.fill);
    options.dateColumn = choices.dateColumn - 1;
    options.ascending = choices.order == "oldest-first";
    options.keepOldest = choices.keep == "oldest";
    options.format = choices.format == "table" ? OutputFormat::Table : OutputFormat::Csv;
    if (choices.format == "xlsx" || (app.count("--format") == 0 && IsWorkbookPath(options.outputFile))) {
        options.format = OutputFormat::Xlsx;
    }
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, const char* const* argv, COptions& options, std::ostream& out,
                                    std::ostream& err) {
    CLI::App app("Merges CSV time series into one table, by date or side by side.", "elmerge");
    app.set_version_flag("--version", "elmerge " ELMERGE_VERSION);
    app.footer(
        "Options without a value are off unless given.\n"
        "Exit status: 0 done, 1 the library refused the merge, 2 a usage or input error (nothing written).");
    CChoices choices;
    DefineOptions(app, options, choices);
    try {
        app.parse(argc, argv);
        if (choices.series.empty() && !options.demo) {
            throw CLI::ValidationError("at least one series FILE, or --demo, is required");
        }
        if (!EachArgumentIsOneFile(app, choices)) {
            throw CLI::ValidationError(
                "one FILE per argument is required; '[a.csv,b.csv]' or '[]' is a list");
        }
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error, out, err);
            return 0;
        }
        err << "elmerge: " << error.what() << "\nRun 'elmerge --help' for the options.\n";
        return 2;
    }
    ApplyChoices(app, choices, options);
    return std::nullopt;
}

}  // namespace elmerge
