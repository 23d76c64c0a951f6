// The command line of elmerge: what to merge and how, in the words of a CSV user.
//
//   COptions options;
//   if (const std::optional<int> exitCode = ParseCommandLine(argc, argv, options, std::cout, std::cerr)) {
//       return *exitCode;  // --help, --version or a usage error, already reported
//   }
#ifndef ELMERGE_OPTIONS_H
#define ELMERGE_OPTIONS_H

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fill_options.h"
#include "input/fields.h"
#include "input/series_file.h"
#include "quil/table.h"

namespace elmerge {

enum class OutputFormat { Csv, Table, Xlsx };

struct COptions {
    std::vector<CInput> inputs;  // series and error arrays, in command-line order
    bool mergeByDate = true;
    QUIL::Tools::TypeNull fill = QUIL::Tools::NullBlank;
    std::vector<CSeriesFill> seriesFills;  // rules of their own
    std::optional<CMaxAge> maxAge;         // none: values carried however far
    QUIL::Tools::TypeNull beyondMaxAge = QUIL::Tools::NullBlank;
    int dateColumn = 0;  // from 0
    bool ascending = true;
    int rowLimit = 0;  // 0: no limit
    bool keepOldest = false;
    int headerRows = 1;
    bool blankDateTitle = false;
    bool noDateColumn = false;

    std::string liveFile;  // empty: no live points
    bool fillGaps = false;
    bool skipWeekends = false;
    std::string holidaysFile;  // empty: no holiday dates
    bool updateLast = false;
    int maxGapRows = 100000;      // the most rows gap filling adds before one live point; 0: no limit
    bool updateSameDate = false;  // a live point for its series' newest date replaces that row

    // How the input files are read.
    char delimiter = '\0';  // '\0': a tab for names ending in .tsv, else told by each file's first lines
    std::vector<std::pair<std::string, char>> fileDelimiters;  // a file's own, before delimiter
    char comment = '\0';                                       // '\0': no comment lines
    CDateFormat dates;
    InputOrder inputOrder = InputOrder::Auto;
    std::vector<std::string> prefixes;  // one per series, put before its titles; empty: none
    unsigned threads = 0;               // 0: as many as the processors the process may run on
    bool quiet = false;                 // no progress line

    std::string outputFile;  // empty: standard output
    OutputFormat format = OutputFormat::Csv;
    char outputDelimiter = ',';           // of CSV output: a tab by default for -o FILE.tsv
    std::size_t xlsxSheetRows = 1048576;  // the rows of a workbook's sheet, header rows included
    bool demo = false;
    std::string demoDirectory;  // where --demo writes its sample files; empty: nowhere
};

// The name that stands for standard input.
inline constexpr const char* kStandardInput = "-";

// Fills options from the command line. Returns the exit status when the program should stop: 0 after
// --help or --version (printed on out), 2 after a usage error (reported on err).
std::optional<int> ParseCommandLine(int argc, const char* const* argv, COptions& options, std::ostream& out,
                                    std::ostream& err);

}  // namespace elmerge

#endif  // ELMERGE_OPTIONS_H
