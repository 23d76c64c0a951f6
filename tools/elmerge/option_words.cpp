#include "option_words.h"

#include <algorithm>
#include <sstream>

namespace elmerge {
namespace {

// The long options a word may name. Options about files, their format and the output are the caller's.
const char* const kOptionNames[] = {
    "fill",      "max-age",       "beyond-max-age", "date-column",      "order",
    "limit",     "keep",          "header-rows",    "blank-date-title", "no-date-column",
    "fill-gaps", "skip-weekends", "holidays",       "update-last",      "input-order",
};

bool IsOptionName(std::string_view name) {
    return std::find(std::begin(kOptionNames), std::end(kOptionNames), name) != std::end(kOptionNames);
}

std::vector<std::string> SplitWords(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

// The arguments of one word: --NAME or --NAME=VALUE; fill.N=RULE becomes --fill N=RULE.
void AppendArguments(const std::string& word, std::vector<std::string>& arguments) {
    const std::size_t equals = word.find('=');
    const std::string name = word.substr(0, equals);
    const std::string kSeriesFill = "fill.";
    if (name.rfind(kSeriesFill, 0) == 0 && name.size() > kSeriesFill.size() && equals != std::string::npos) {
        arguments.emplace_back("--fill");
        arguments.push_back(name.substr(kSeriesFill.size()) + word.substr(equals));
        return;
    }
    if (!IsOptionName(name)) {
        throw COptionWordsError("unknown word '" + word + "'");
    }
    arguments.push_back("--" + word);
}

// The first line the command line reported, without the program's name before it.
std::string CommandLineComplaint(const std::string& reported) {
    std::string line = reported.substr(0, reported.find('\n'));
    const std::string kProgram = "elmerge: ";
    return line.rfind(kProgram, 0) == 0 ? line.substr(kProgram.size()) : line;
}

}  // namespace

COptionWords ParseOptionWords(std::string_view text, const std::vector<std::string>& seriesNames,
                              bool mergeByDate, const std::string& liveFile,
                              const std::vector<std::string>& callerNames) {
    COptionWords result;
    std::vector<std::string> arguments = {"elmerge", "--quiet", "--mode",
                                          mergeByDate ? "by-date" : "side-by-side"};
    if (!liveFile.empty()) {
        arguments.insert(arguments.end(), {"--live", liveFile});
    }
    for (const std::string& word : SplitWords(text)) {
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        if (std::find(callerNames.begin(), callerNames.end(), name) != callerNames.end() &&
            equals != std::string::npos) {
            result.callerWords[name] = word.substr(equals + 1);
            continue;
        }
        AppendArguments(word, arguments);
    }
    // The caller writes each series with commas, whatever its cells hold.
    for (const std::string& name : seriesNames) {
        arguments.insert(arguments.end(), {"--delimiter", name + "=,"});
    }
    // The series last, each one file: a name never reads as an option's value.
    arguments.emplace_back("--");
    arguments.insert(arguments.end(), seriesNames.begin(), seriesNames.end());
    std::vector<const char*> argv;
    argv.reserve(arguments.size());
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    if (ParseCommandLine(static_cast<int>(argv.size()), argv.data(), result.options, out, err)) {
        throw COptionWordsError(CommandLineComplaint(err.str()));
    }
    return result;
}

}  // namespace elmerge
