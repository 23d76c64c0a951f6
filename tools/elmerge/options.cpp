/*
 * Turns elmerge's command line into COptions with CLI11. DefineOptions binds plain values straight
 * to COptions and the texts that need more work to CChoices. After parsing, ParseCommandLine
 * checks that each argument gave one file, lets ApplyChoices translate the texts, and then lets
 * RefuseWhatDoesNotApply look at the finished options for combinations without effect; each step
 * relies on the one before. Errors from CLI11 and from these steps are CLI::ParseError values that
 * meet in one catch, which writes the message and picks the exit status.
 */
#include "options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <climits>
#include <ostream>
#include <utility>

#include "input/decompression.h"
#include "input/field_delimiter.h"
#include "output/sheet_name.h"
#include "output/utf8_path.h"
#include "output/xlsx_writer.h"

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

// A --delimiter value split: FILE=CHAR, or CHAR alone (file empty).
struct CFileDelimiter {
    std::string file;
    std::string name;  // the character, or "tab"
};

CFileDelimiter SplitDelimiterChoice(const std::string& text) {
    // The character is the last one, or "tab", after an equals sign with a name before it.
    const std::size_t nameLength = text.size() > 4 && text.compare(text.size() - 4, 4, "=tab") == 0 ? 3 : 1;
    // The length test asks for at least one character of file name. "a.csv=;" gives file "a.csv"
    // and name ";", "a.csv=tab" gives "tab", and "a==" gives file "a" and name "=". "=;" is too
    // short and stays whole, as a name for the validator to judge.
    if (text.size() >= nameLength + 2 && text[text.size() - nameLength - 1] == '=') {
        return {text.substr(0, text.size() - nameLength - 1), text.substr(text.size() - nameLength)};
    }
    return {"", text};
}

// The texts chosen on the command line, turned into COptions once parsing is done.
struct CChoices {
    // Holds the positional files only. How they mix with the error arrays is not kept here;
    // InputsInOrder works it out from the parse order.
    std::vector<std::string> series;
    std::vector<std::string> errors;
    // The initial values in this struct double as the defaults that --help shows, unless an option
    // sets a default text of its own.
    std::string mode = "by-date";
    std::vector<std::string> fills;
    // Empty when no --max-age was given; ApplyFillChoices then leaves options.maxAge unset.
    std::string maxAge;
    std::string beyondMaxAge = "empty";
    // Counted from 1 as the user types it; ApplyChoices stores it counted from 0.
    int dateColumn = 1;
    std::string order = "oldest-first";
    std::string keep = "newest";
    std::string format = "csv";
    std::vector<std::string> delimiters;
    // Empty when not given, in which case the output file's name may choose the tab.
    std::string outputDelimiter;
    std::string comment;
    std::string dateFormat;
    std::string inputOrder = "auto";
    std::vector<std::string> prefixes;
};

std::vector<std::string> FillRuleNames() {
    std::vector<std::string> names;
    names.reserve(kFillRules.size());
    for (const auto& rule : kFillRules) {
        names.push_back(rule.first);
    }
    return names;
}

// A --fill value: RULE, or SERIES=RULE with any rule but common (a rule of the whole merge).
CLI::Validator FillChoiceValidator() {
    // CLI11 takes an empty string from a validator as success and anything else as the error
    // message. Only the rule is judged here: whether SERIES names an input can be told once all
    // arguments are read, in ApplyFillChoices.
    return CLI::Validator(
        [](const std::string& text) -> std::string {
            const CFillChoice choice = SplitFillChoice(text);
            const std::vector<std::string> names = FillRuleNames();
            if (std::find(names.begin(), names.end(), choice.rule) == names.end()) {
                return choice.rule + " not in {" + CLI::detail::join(names) + "}";
            }
            // "common" alone passes, while "2=common" is refused, because dropping the dates that
            // some series lack concerns all columns at once.
            if (!choice.series.empty() && choice.rule == "common") {
                return "common is a rule of the whole merge, not of one series (" + text + ")";
            }
            return "";
        },
        "[SERIES=]{" + CLI::detail::join(FillRuleNames()) + "}");
}

// Expects a name that FillChoiceValidator has let through, without a series before it.
TypeNull FillRule(const std::string& name) {
    for (const auto& [ruleName, rule] : kFillRules) {
        if (ruleName == name) {
            return rule;
        }
    }
    return QUIL::Tools::NullBlank;  // not reached: the option accepts only the names above
}

// A whole number from least to most, said in words a person reads (CLI11's own range check prints the
// bounds of a double).
CLI::Validator WholeNumberFrom(int least, int most = INT_MAX) {
    const std::string expected =
        "a whole number from " + std::to_string(least) + " to " + std::to_string(most);
    // Everything is captured by value, since the validator is kept by its option and runs long
    // after this function has returned.
    return CLI::Validator(
        [least, most, expected](std::string& text) {
            // Wider than int, so that a number just past INT_MAX is still read and then refused by
            // the range test, with the same message as other bad text.
            long long value = 0;
            std::size_t used = 0;
            try {
                value = std::stoll(text, &used);
            } catch (const std::exception&) {
                // Text that is no number, or is too large even for long long, makes stoll throw; 0
                // characters used marks that as a failure below.
                used = 0;
            }
            // Comparing used with the length refuses trailing text: for "12x" stoll gives 12 but
            // uses only 2 of 3 characters.
            if (used == 0 || used != text.size() || value < least || value > most) {
                return "expected " + expected + ", found '" + text + "'";
            }
            return std::string();
        },
        "");
}

// One character that can separate fields or start a comment line: not a quote, a line break or a
// character of more than one byte. "tab" names the tab.
CLI::Validator SingleCharacter() {
    // The lambda takes its text by reference because it rewrites "tab" into the tab character.
    // That reaches the option's value only when the validator is attached with transform.
    return CLI::Validator(
        [](std::string& text) {
            if (text == "tab") {
                text = "\t";
            }
            // The cast matters where char is signed: a byte from 0x80 up would be negative there
            // and pass the comparison. Empty text and characters of several bytes fail the size
            // test.
            const bool usable = text.size() == 1 && text[0] != '"' && text[0] != '\r' && text[0] != '\n' &&
                                static_cast<unsigned char>(text[0]) < 0x80;
            return usable ? std::string()
                          : "expected one character other than a quote or a line break, or 'tab', found '" +
                                text + "'";
        },
        "");
}

// A --delimiter value: CHAR for every file, or FILE=CHAR for one.
CLI::Validator DelimiterChoice() {
    // Checks the character only. Whether FILE is one of the inputs is left to
    // ApplyDelimiterChoices, which runs when all the names are known.
    return CLI::Validator(
        [](const std::string& text) {
            return ParseDelimiterName(SplitDelimiterChoice(text).name)
                       ? std::string()
                       : "expected " + std::string(kDelimiterNameExpected) +
                             ", FILE= before it or not, found '" + text + "'";
        },
        "");
}

// Leaves the text as typed, so "tab" is still a word when ApplyDelimiterChoices parses it again
// into a character.
CLI::Validator DelimiterName() {
    return CLI::Validator(
        [](const std::string& text) {
            return ParseDelimiterName(text)
                       ? std::string()
                       : "expected " + std::string(kDelimiterNameExpected) + ", found '" + text + "'";
        },
        "");
}

// Builds the format just to see whether it can be built. ApplyChoices builds it again from the
// same text, outside any handler for std::invalid_argument, so a bad pattern has to be stopped
// here.
CLI::Validator DatePattern() {
    return CLI::Validator(
        [](std::string& text) {
            try {
                (void)CDateFormat::FromPattern(text);
                return std::string();
            } catch (const std::invalid_argument& error) {
                return std::string(error.what());
            }
        },
        "");
}

// The options keep references to both structs, which must outlive the parsing. The order of the
// definitions counts: needs and excludes refer to options defined further up, by pointer or by
// name.
void DefineOptions(CLI::App& app, COptions& options, CChoices& choices) {
    // Must come before the first option, because options take these settings over when they are
    // added. Where the captured initial value would say little, default_str replaces it.
    app.option_defaults()->always_capture_default();
    app.add_option(
           "series", choices.series,
           "CSV files of time series, one row per date, oldest or newest row first ('-': standard input)")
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
    // Without allow_extra_args(false), a list option takes the words after it too: in "--fill zero
    // a.csv" the file would be read as a second rule. The default text is written out because the
    // list itself starts empty; the rule that then applies is the one COptions starts with.
    app.add_option("--fill", choices.fills,
                   "what a series shows for a date it lacks: blank cells, the text 0, #N/A or #N/A ND; "
                   "common: only the dates all series have; previous: its whole previous row again, blanks "
                   "included (blank before its first point); next: its whole next row (blank after its last "
                   "point). An empty cell of a date the series has stays empty. SERIES=RULE (repeatable) "
                   "gives one series, a FILE or its position from 1, a rule of its own")
        ->type_name("TEXT")
        ->allow_extra_args(false)
        ->check(FillChoiceValidator())
        ->default_str("blank");
    // The pointer is kept so that --beyond-max-age can require this option: a marker for values
    // that are too old means nothing without an age.
    CLI::Option* maxAge =
        app.add_option(
               "--max-age", choices.maxAge,
               "carry previous and next values at most this far: days (3d), hours (12h), minutes (90m) "
               "or business days (2b: not the days --skip-weekends and --holidays take out)")
            ->type_name("AGE")
            ->check(CLI::Validator(CheckMaxAge, ""));
    app.add_option("--beyond-max-age", choices.beyondMaxAge, "what a cell shows beyond --max-age")
        ->check(CLI::IsMember({"empty", "zero", "na", "nd"}))
        ->needs(maxAge);
    app.add_option("--date-column", choices.dateColumn, "the column of the date in every series, from 1")
        ->check(WholeNumberFrom(1));
    app.add_option("--order", choices.order, "the order of the output rows")
        ->check(CLI::IsMember({"oldest-first", "newest-first"}));
    // Bound straight to COptions, as the number needs no translation; 0 stands for no limit
    // throughout.
    app.add_option("--limit", options.rowLimit,
                   "the most dates a merge by date outputs, and the most rows a series keeps as live points "
                   "come (0: no limit)")
        ->check(WholeNumberFrom(0));
    app.add_option("--keep", choices.keep, "which dates a --limit keeps")
        ->check(CLI::IsMember({"newest", "oldest"}));
    app.add_option("--header-rows", options.headerRows, "the rows of titles at the top of every file")
        ->check(WholeNumberFrom(0));
    app.add_flag("--blank-date-title", options.blankDateTitle, "leave the date column's title empty");
    app.add_flag("--no-date-column", options.noDateColumn, "leave the date column out of the output");

    CLI::Option* live = app.add_option("--live", options.liveFile,
                                       "a CSV file of live points SERIES,DATE,VALUES... (SERIES counts the "
                                       "series from 1), added after a first merge before merging again")
                            ->type_name("FILE");
    // Needs --live, and --max-gap-rows in turn needs this flag, so the number of gap rows cannot
    // be given without live points either.
    CLI::Option* fillGaps = app.add_flag("--fill-gaps", options.fillGaps,
                                         "before a live point, add rows for the days its series skipped, "
                                         "filled by the --fill rule")
                                ->needs(live);
    app.add_option("--max-gap-rows", options.maxGapRows,
                   "the most rows --fill-gaps adds before one live point; a point further from its series' "
                   "newest row is refused (0: no limit)")
        ->check(WholeNumberFrom(0))
        ->needs(fillGaps);
    // These need --fill-gaps or a --max-age in business days, checked once parsing is done.
    app.add_flag("--skip-weekends", options.skipWeekends, "add no gap rows for Saturdays and Sundays");
    app.add_option("--holidays", options.holidaysFile,
                   "a CSV file with a holiday date YYYY-MM-DD in the first field of each line: no gap rows "
                   "for them")
        ->type_name("FILE");
    // Excludes --fill-gaps because replacing the newest row adds no row, and so leaves no gap
    // before it to fill.
    CLI::Option* updateLast =
        app.add_flag("--update-last", options.updateLast,
                     "let each live point replace its series' newest row instead of adding a row")
            ->needs(live)
            ->excludes(fillGaps);
    // Goes together with --fill-gaps, unlike --update-last: a point with a later date still adds a
    // row here, and days may be missing before it.
    app.add_flag("--update-same-date", options.updateSameDate,
                 "let a live point for its series' newest date replace that row; later points add rows")
        ->needs(live)
        ->excludes(updateLast);

    app.add_option("-o,--output", options.outputFile,
                   "write to FILE (complete or not at all) instead of standard output, which - names; FILE "
                   "may be an input, and a descriptor's name (/dev/stdout, /dev/fd/N) is written through")
        ->type_name("FILE");
    // Asked once, so that the accepted names and the help text agree on whether this build can
    // write workbooks.
    const bool workbooks = CanWriteWorkbooks();
    std::vector<std::string> formats = {"csv", "table"};
    if (workbooks) {
        formats.emplace_back("xlsx");
    }
    app.add_option("--format", choices.format,
                   workbooks
                       ? "csv; table: columns aligned for reading; xlsx: a workbook, the default for -o "
                         "FILE.xlsx (64-bit integers beyond 2^53 as text, to keep every digit)"
                       : "csv; table: columns aligned for reading (workbooks, xlsx, are not built into "
                         "this elmerge)")
        ->check(CLI::IsMember(formats));
    // Hidden: lets the tests split a workbook over sheets without writing a million rows.
    app.add_option("--xlsx-sheet-rows", options.xlsxSheetRows)->check(CLI::Range(2, 1048576))->group("");
    // DIR may be left out, so an empty demoDirectory does not tell whether --demo was given;
    // ApplyChoices counts the option instead. The sample data brings its own inputs, hence the
    // exclusions.
    app.add_option(
           "--demo", options.demoDirectory,
           "merge built-in sample data in several ways and show the tables; with DIR, first write the "
           "sample files into DIR (made if missing)")
        ->type_name("[DIR]")
        ->expected(0, 1)
        ->excludes("series")
        ->excludes("--errors")
        ->excludes(live);

    app.add_option("--delimiter", choices.delimiters,
                   "the character between the fields of the input files, or 'tab'; FILE=CHAR (repeatable) "
                   "for one file (default: a tab for names ending in .tsv, else a comma, semicolon, tab or "
                   "pipe as each file's first lines show)")
        ->type_name("[FILE=]CHAR")
        ->allow_extra_args(false)
        ->check(DelimiterChoice())
        ->default_str("");
    // Has no fixed default to show: it depends on the name given with -o, which
    // ApplyDelimiterChoices looks at after parsing.
    app.add_option(
           "--output-delimiter", choices.outputDelimiter,
           "the character between the fields of CSV output, or 'tab' (default: a tab for -o FILE.tsv, "
           "else a comma)")
        ->type_name("CHAR")
        ->check(DelimiterName());
    app.add_option("--comment", choices.comment, "skip the input lines that start with CHAR")
        ->type_name("CHAR")
        ->transform(SingleCharacter());  // a check's changes to the text are dropped: "tab" needs a transform
    app.add_option(
           "--date-format", choices.dateFormat,
           "how the input dates are written, for example '%d/%m/%Y %H:%M' or '%d-%b-%y': %Y %y %m %b "
           "%B %d %H %I %p %M %S %f %z %% (see Input below; default: YYYY-MM-DD[ HH:MM[:SS[.ffffff]]] "
           "with T or a space before the time, then optionally Z, +HH:MM or -HH:MM)")
        ->type_name("PATTERN")
        ->check(DatePattern());
    app.add_option("--input-order", choices.inputOrder,
                   "the order of the dates in each series file; auto accepts either, but not a mix")
        ->check(CLI::IsMember({"auto", "oldest-first", "newest-first"}));
    // One text each time, for the same reason as --fill. The number of texts is compared with the
    // number of series in Prefixes, once the inputs are known.
    app.add_option(
           "--prefix", choices.prefixes,
           "put TEXT before the titles of a series' columns: once per series in order, or 'stem' once "
           "for each file's name without its extension and a dot")
        ->type_name("TEXT")
        ->allow_extra_args(false)
        ->default_str("");
    app.add_option("--threads", options.threads,
                   "the threads that read the input, merge and write CSV (0: the processors the process may "
                   "run on, at most 8)")
        ->check(WholeNumberFrom(0, 1024));
    app.add_flag("-q,--quiet", options.quiet, "show no progress line while large inputs are read and merged");
}

// True when every series and error array argument gave one file. The parser reads an argument in
// brackets as a list ("[a.csv,b.csv]" two files, "[]" none), which breaks the order taken from the
// arguments below (an input would be lost, or looked for past the end).
bool EachArgumentIsOneFile(const CLI::App& app, const CChoices& choices) {
    // Compares the arguments counted in the parse order with the names collected. "[a.csv,b.csv]"
    // on its own is 1 argument against 2 names, and "[]" is 1 against 0, so both come out false.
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
    // CLI11 collects each option's values in a list of its own, so two counters walk the lists
    // while the parse order says which is next. For "a.csv -e m.csv b.csv" the lists are {a.csv,
    // b.csv} and {m.csv}, and the result is a.csv, m.csv as error data, b.csv.
    // EachArgumentIsOneFile has to run first, since each entry takes exactly one name.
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

// "data/eur.csv" gives "eur". Only the last extension goes, so "eur.csv.gz" gives "eur.csv".
// Standard input has no file name and gets a fixed one.
std::string FileStem(const std::string& path) {
    return path == kStandardInput ? std::string("stdin") : Utf8Of(PathFromUtf8(path).stem());
}

// One prefix per series, from the texts given with --prefix.
std::vector<std::string> Prefixes(const std::vector<std::string>& given, const std::vector<CInput>& inputs) {
    // An empty result means no prefixes at all; otherwise there is one for each series, with error
    // arrays left out of the count. Code that uses the result indexes it by series, not by input.
    std::vector<std::string> prefixes;
    if (given.empty()) {
        return prefixes;
    }
    const auto series = static_cast<std::size_t>(
        std::count_if(inputs.begin(), inputs.end(), [](const CInput& input) { return !input.isErrorData; }));
    // A single "stem" is always the keyword, even with one series, so it cannot serve as a literal
    // prefix there.
    if (given.size() == 1 && given[0] == "stem") {
        for (const CInput& input : inputs) {
            if (!input.isErrorData) {
                prefixes.push_back(FileStem(input.path) + ".");
            }
        }
        return prefixes;
    }
    if (given.size() != series) {
        throw CLI::ValidationError("--prefix: expected 'stem' or one TEXT per series (" +
                                   std::to_string(series) + "), found " + std::to_string(given.size()) +
                                   " (each --prefix takes one TEXT: --prefix A. --prefix B.)");
    }
    // The texts are used exactly as given: the dot that the stem form adds has to be typed here.
    return given;
}

// Options that change nothing in the mode chosen are refused rather than ignored.
void RefuseWhatDoesNotApply(const CLI::App& app, const COptions& options) {
    // Tells an option that was typed from one that merely holds its default, which the value alone
    // cannot show for --fill, --keep or --output-delimiter.
    const auto given = [&app](const char* name) { return app.count(name) > 0; };
    // Throws, so the first combination that does not apply is the only one reported and the order
    // of the checks decides which message appears.
    const auto refuse = [](const std::string& what, const std::string& why) {
        throw CLI::ValidationError(what + " " + why);
    };
    if (!options.mergeByDate) {
        // With live points the limit still matters side by side, because it also bounds the rows a
        // series keeps as points are added.
        if (options.rowLimit != 0 && options.liveFile.empty()) {
            refuse("--limit",
                   "applies to a merge by date or to live points, not to --mode side-by-side alone");
        }
        if (options.blankDateTitle) {
            refuse("--blank-date-title", "applies to a merge by date, not to --mode side-by-side");
        }
        // The rule also fills the rows that --fill-gaps adds, so it is refused only when neither
        // use is left.
        if (given("--fill") && !options.fillGaps) {
            refuse("--fill",
                   "applies to a merge by date or to --fill-gaps, not to --mode side-by-side alone");
        }
        if (options.noDateColumn && !options.liveFile.empty()) {
            refuse("--no-date-column",
                   "cannot leave the dates out of side-by-side series that take --live points");
        }
    }
    if (options.maxAge) {
        const auto carries = [](TypeNull rule) {
            return rule == QUIL::Tools::NullPreviousValue || rule == QUIL::Tools::NullNextValue;
        };
        // One carrying rule is enough: "--fill zero --fill 2=previous --max-age 3d" passes because
        // series 2 carries values, while "--fill zero --max-age 3d" is refused.
        const bool anyCarries =
            carries(options.fill) ||
            std::any_of(options.seriesFills.begin(), options.seriesFills.end(),
                        [&carries](const CSeriesFill& fill) { return carries(fill.rule); });
        if (!options.mergeByDate) {
            refuse("--max-age", "applies to a merge by date, not to --mode side-by-side");
        }
        if (!anyCarries) {
            refuse("--max-age",
                   "applies to values carried by --fill previous or next, and no rule carries one");
        }
    }
    // Runs after ApplyFillChoices has sorted the --fill texts into the whole merge's rule and the
    // series' rules, so the order in which they were typed makes no difference.
    if (options.fill == QUIL::Tools::NullCommonDatesOnly && !options.seriesFills.empty()) {
        refuse("--fill common", "leaves no date a series lacks: the rules of single series change nothing");
    }
    if (given("--keep") && options.rowLimit == 0) {
        refuse("--keep", "applies with a --limit");
    }
    // Both conflicts share this test, and the message is chosen afterwards; with both present, the
    // one with --no-date-column is named.
    if (options.blankDateTitle && (options.noDateColumn || options.headerRows == 0)) {
        refuse("--blank-date-title", options.noDateColumn ? "and --no-date-column exclude each other"
                                                          : "needs a header row (--header-rows 0 has none)");
    }
    // '\0' means that no comment character was chosen. Testing for it first keeps two unset
    // characters from counting as equal.
    if (options.comment != '\0' && options.comment == options.delimiter) {
        refuse("--comment", "and --delimiter must differ");
    }
    for (const auto& [file, delimiter] : options.fileDelimiters) {
        if (options.comment != '\0' && options.comment == delimiter) {
            refuse("--comment", "and --delimiter " + file + "= must differ");
        }
    }
    if (given("--output-delimiter") && options.format != OutputFormat::Csv) {
        refuse("--output-delimiter", "applies to CSV output");
    }
    // Gathers everything that may be read: series, error arrays, live points and holidays. Unset
    // names are empty and do not match "-". A second reader of standard input would find it
    // already used up.
    std::vector<std::string> names;
    for (const CInput& input : options.inputs) {
        names.push_back(input.path);
    }
    names.push_back(options.liveFile);
    names.push_back(options.holidaysFile);
    if (std::count(names.begin(), names.end(), kStandardInput) > 1) {
        refuse("'-'", "(standard input) can be read once only");
    }
}

// The whole merge's rule (given once at most) and the series' own rules; the age a value is carried.
void ApplyFillChoices(const CChoices& choices, COptions& options) {
    bool mergeRuleGiven = false;
    for (const std::string& text : choices.fills) {
        const CFillChoice choice = SplitFillChoice(text);
        if (choice.series.empty()) {
            // std::exchange gives the old flag and sets it in one step, so the first plain rule
            // passes and the second is refused. "--fill zero --fill 1=next" is fine, since the
            // second text names a series.
            if (std::exchange(mergeRuleGiven, true)) {
                throw CLI::ValidationError("--fill: the whole merge's rule is given twice");
            }
            options.fill = FillRule(choice.rule);
            continue;
        }
        try {
            // FindSeries looks the name or position up in options.inputs, which must be filled by
            // now. Its std::invalid_argument is turned into CLI11's error type, because
            // ParseCommandLine catches nothing else.
            options.seriesFills.push_back({FindSeries(choice.series, options.inputs), FillRule(choice.rule)});
        } catch (const std::invalid_argument& error) {
            throw CLI::ValidationError(error.what());
        }
    }
    if (!choices.maxAge.empty()) {
        // The text has already passed CheckMaxAge while the option was parsed.
        options.maxAge = ParseMaxAge(choices.maxAge);
    }
    // Worked out after maxAge is set. Either --fill-gaps or an age in business days gives the
    // calendar a use, and a needs on the option would demand one particular option, so the rule is
    // checked here by hand.
    const bool businessDays = options.maxAge && options.maxAge->businessDays;
    if ((options.skipWeekends || !options.holidaysFile.empty()) && !options.fillGaps && !businessDays) {
        throw CLI::ValidationError(
            "--skip-weekends and --holidays need --fill-gaps or a --max-age in business days");
    }
    // These names are a set of their own: "empty" and "nd" here are "blank" and "nodata" among the
    // fill rules, though they map to the same values. They must match the list that
    // --beyond-max-age accepts.
    const std::pair<const char*, TypeNull> kMarkers[] = {{"empty", QUIL::Tools::NullBlank},
                                                         {"zero", QUIL::Tools::NullZero},
                                                         {"na", QUIL::Tools::NullNA},
                                                         {"nd", QUIL::Tools::NullNoData}};
    for (const auto& [name, marker] : kMarkers) {
        if (choices.beyondMaxAge == name) {
            options.beyondMaxAge = marker;
        }
    }
}

// The input files' delimiters, all of them (given once at most) and each file's own; the output's.
void ApplyDelimiterChoices(const CChoices& choices, COptions& options) {
    for (const std::string& text : choices.delimiters) {
        const CFileDelimiter choice = SplitDelimiterChoice(text);
        // Dereferenced without a test because DelimiterChoice let only names through that
        // ParseDelimiterName can read.
        const char delimiter = *ParseDelimiterName(choice.name);
        if (choice.file.empty()) {
            // '\0' marks a delimiter not chosen yet, so a second choice for all files is noticed
            // even when it repeats the same character.
            if (options.delimiter != '\0') {
                throw CLI::ValidationError("--delimiter: the delimiter of all files is given twice");
            }
            options.delimiter = delimiter;
            continue;
        }
        // The name is compared as text with the names on the command line, so "./a.csv" does not
        // match an input given as "a.csv". The live points and holidays files may have delimiters
        // of their own as well.
        const bool known = choice.file == options.liveFile || choice.file == options.holidaysFile ||
                           std::any_of(options.inputs.begin(), options.inputs.end(),
                                       [&choice](const CInput& input) { return input.path == choice.file; });
        if (!known) {
            throw CLI::ValidationError("--delimiter: '" + choice.file + "' is none of the input files");
        }
        options.fileDelimiters.emplace_back(choice.file, delimiter);
    }
    // An explicit choice comes before the file's name; if neither decides, the delimiter COptions
    // starts with stays.
    if (!choices.outputDelimiter.empty()) {
        options.outputDelimiter = *ParseDelimiterName(choices.outputDelimiter);
    } else if (IsTabSeparatedName(options.outputFile)) {
        options.outputDelimiter = '\t';
    }
}

// Throws CLI::ValidationError for fill choices that do not fit the inputs.
void ApplyChoices(const CLI::App& app, const CChoices& choices, COptions& options) {
    // The inputs come first because the prefixes, the delimiters for single files and the fill
    // rules for single series are all checked against them.
    options.inputs = InputsInOrder(app, choices);
    options.prefixes = Prefixes(choices.prefixes, options.inputs);
    ApplyDelimiterChoices(choices, options);
    // SingleCharacter has already reduced the text to one character, with "tab" replaced, so
    // taking the first one loses nothing.
    options.comment = choices.comment.empty() ? '\0' : choices.comment[0];
    if (!choices.dateFormat.empty()) {
        options.dates = CDateFormat::FromPattern(choices.dateFormat);
    }
    options.inputOrder = choices.inputOrder == "newest-first"   ? InputOrder::NewestFirst
                         : choices.inputOrder == "oldest-first" ? InputOrder::OldestFirst
                                                                : InputOrder::Auto;
    options.demo = app.count("--demo") > 0;
    options.mergeByDate = choices.mode == "by-date";
    // Also reads skipWeekends, holidaysFile and fillGaps, which the parser wrote into options
    // directly.
    ApplyFillChoices(choices, options);
    options.dateColumn = choices.dateColumn - 1;
    options.ascending = choices.order == "oldest-first";
    options.keepOldest = choices.keep == "oldest";
    options.format = choices.format == "table" ? OutputFormat::Table : OutputFormat::Csv;
    // The name of the output file decides only when --format was not typed: "-o out.xlsx" gives a
    // workbook, while "-o out.xlsx --format csv" stays CSV.
    if (choices.format == "xlsx" || (app.count("--format") == 0 && IsWorkbookPath(options.outputFile))) {
        options.format = OutputFormat::Xlsx;
    }
}

// How the input files are read, for the end of --help and so for the manual page.
std::string InputSummary() {
    // Put together at run time because the sentence on compressed input depends on what this build
    // can read.
    std::string summary =
        "Input: UTF-8 CSV, LF or CRLF lines, fields with the delimiter, a quote or a line break in double "
        "quotes. ";
    summary +=
        CompressedInputAvailable()
            ? "Names ending in .gz or .zst, and standard input starting as a gzip or zstd stream, are "
              "decompressed as they are read (on one thread); a damaged or truncated stream is refused. "
            : "This build reads no compressed input (.gz, .zst): it was made without zlib and libzstd. ";
    summary +=
        "Without --delimiter, each file's delimiter is a tab for a name ending in .tsv, else the comma, "
        "semicolon, tab or pipe its first lines show outside quotes; a file whose lines cannot tell is "
        "refused (give --delimiter FILE=CHAR).\n"
        "Dates: %y reads two digits (69-99 19xx, 00-68 20xx); %b and %B an English month name or its first "
        "three letters, any case; %I with %p a 12-hour clock and AM or PM; %f one to six digits of a "
        "second; %z Z, +HH, +HHMM or +HH:MM. A time with an offset from UTC is converted to UTC; one "
        "without is taken as written. Times are kept and written to the microsecond.\n"
        "Output: CSV separated by --output-delimiter, a tab by default for -o FILE.tsv, else a comma.\n";
    return summary;
}

}  // namespace

// Returns nothing when the run should go on, otherwise the exit status: 0 after --help or
// --version, 2 for a usage error. Callers must test whether there is a value and not whether it is
// nonzero, as 0 also means stop. After an error, options may be partly filled.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, COptions& options, std::ostream& out,
                                    std::ostream& err) {
    CLI::App app("Merges CSV time series into one table, by date or side by side.", "elmerge");
    app.set_version_flag("--version", "elmerge " ELMERGE_VERSION);
    // Options are - and -- alone: CLI11's /option of Windows would take a Unix path (under Wine) for one.
    app.allow_windows_style_options(false);
    app.footer(InputSummary() +
               "Options without a value are off unless given.\n"
               "Exit status: 0 done, 1 the library refused the merge, 2 a usage or input error (nothing "
               "written).");
    CChoices choices;
    DefineOptions(app, options, choices);
    try {
        app.parse(argc, argv);
        // Checked by hand because --demo runs without any series, so the positional argument
        // cannot simply be marked as required.
        if (choices.series.empty() && app.count("--demo") == 0) {
            throw CLI::ValidationError("at least one series FILE, or --demo, is required");
        }
        // Has to come before ApplyChoices, where InputsInOrder takes one name from the lists for
        // each argument.
        if (!EachArgumentIsOneFile(app, choices)) {
            throw CLI::ValidationError(
                "one FILE per argument is required; '[a.csv,b.csv]' or '[]' is a list");
        }
        ApplyChoices(app, choices, options);
        RefuseWhatDoesNotApply(app, options);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version by throwing as well, with the exit code for success;
        // app.exit then prints the text that was asked for to out.
        if (error.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) {
            app.exit(error, out, err);
            return 0;
        }
        // ParseOptionWords takes the first line of this output and strips the "elmerge: " before
        // it, so the program's name has to stay in front and the hint on a line of its own.
        err << "elmerge: " << error.what() << "\nRun 'elmerge --help' for the options.\n";
        return 2;
    }
    return std::nullopt;
}

}  // namespace elmerge
