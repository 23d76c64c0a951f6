// elmerge's options written as words, the way a spreadsheet formula passes them:
//
//   COptionWords words = ParseOptionWords("fill=previous fill.2=next limit=100 skip-weekends",
//                                         {"series 1", "series 2"}, /*mergeByDate=*/true, {}, {"rows"});
//   // words.options as `elmerge --fill previous --fill 2=next --limit 100 --skip-weekends ...` gives them
//
// Each word is NAME, NAME=VALUE or fill.N=RULE (the Nth series' rule), NAME one of the tool's long options
// that make sense without files of its own choosing; the values are read by the tool's own command line.
#ifndef ELMERGE_OPTION_WORDS_H
#define ELMERGE_OPTION_WORDS_H

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace elmerge {

// Words that do not read as options: what() is the tool's message ("unknown word 'fil=previous'").
class COptionWordsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct COptionWords {
    COptions options;
    std::map<std::string, std::string> callerWords;  // the words named in callerNames, by name
};

// The options of a merge of the named series (their names as the messages show them; each read as CSV
// with commas), by date or side by side, with live points from liveFile unless it is empty. callerNames are
// words the caller reads itself, each NAME=VALUE. Throws COptionWordsError.
COptionWords ParseOptionWords(std::string_view text, const std::vector<std::string>& seriesNames,
                              bool mergeByDate, const std::string& liveFile,
                              const std::vector<std::string>& callerNames);

}  // namespace elmerge

#endif  // ELMERGE_OPTION_WORDS_H
