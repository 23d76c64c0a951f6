/*
 * Works out a text's field delimiter from its first records, or reads one given by name.
 * DetectDelimiter has CountInFirstRecords tally each candidate outside quotes, takes its
 * contenders from the first record alone, and compares later records only to choose between
 * several. When that leaves none or more than one, it throws rather than guess, and the message
 * names the option that settles it.
 */
#include "input/field_delimiter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "input/input_error.h"

namespace elmerge {
namespace {

// Both arrays and CCounts share one index, so a new candidate needs its name at the same place.
constexpr std::array<char, 4> kCandidates = {',', ';', '\t', '|'};
constexpr std::array<const char*, 4> kCandidateNames = {"a comma", "a semicolon", "a tab", "a pipe"};
// The first lines looked at, and the most bytes read for them.
constexpr std::size_t kSampleRecords = 20;
// Limits where a record may start; one already begun is counted to its end.
constexpr std::size_t kSampleBytes = 1 << 16;

using CCounts = std::array<std::size_t, kCandidates.size()>;

// The count of each candidate outside quotes in each of the first records.
std::vector<CCounts> CountInFirstRecords(std::string_view text, char comment) {
    std::vector<CCounts> records;
    std::size_t pos = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    const std::size_t end = std::min(text.size(), kSampleBytes);
    while (pos < end && records.size() < kSampleRecords) {
        const char first = text[pos];
        // Blank and comment lines are passed over and do not use up the sample.
        if (first == '\n' || first == '\r' || (comment != '\0' && first == comment)) {
            const std::size_t lineFeed = text.find('\n', pos);
            pos = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
            continue;
        }
        CCounts counts{};
        bool quoted = false;
        for (; pos < text.size(); ++pos) {
            const char c = text[pos];
            if (c == '"') {
                quoted = !quoted;  // a doubled quote inside a field turns it off and on again
            } else if (!quoted && (c == '\n' || c == '\r')) {
                // Only an unquoted line break ends a record, so a quoted field may span lines.
                break;
            } else if (!quoted) {
                const auto* found = std::find(kCandidates.begin(), kCandidates.end(), c);
                // The comment character is no candidate: with '|' for comments, pipes are not
                // counted.
                if (found != kCandidates.end() && c != comment) {
                    ++counts[static_cast<std::size_t>(found - kCandidates.begin())];
                }
            }
        }
        records.push_back(counts);
        const std::size_t lineFeed = text.find('\n', pos);
        pos = lineFeed == std::string_view::npos ? text.size() : lineFeed + 1;
    }
    return records;
}

}  // namespace

bool IsTabSeparatedName(std::string_view path) {
    constexpr std::string_view kEnding = ".tsv";
    return path.size() > kEnding.size() && path.substr(path.size() - kEnding.size()) == kEnding;
}

std::optional<char> ParseDelimiterName(std::string_view text) {
    if (text == "tab") {
        return '\t';
    }
    // A quote or line break already has a meaning in the text, and a byte from 0x80 up is only
    // part of a UTF-8 character.
    const bool usable = text.size() == 1 && text[0] != '"' && text[0] != '\r' && text[0] != '\n' &&
                        static_cast<unsigned char>(text[0]) < 0x80;
    return usable ? std::optional<char>(text[0]) : std::nullopt;
}

char DetectDelimiter(std::string_view text, const std::string& file, char comment) {
    const std::vector<CCounts> records = CountInFirstRecords(text, comment);
    if (records.empty()) {
        return ',';  // nothing to split
    }
    std::vector<std::size_t> inFirst;
    for (std::size_t k = 0; k < kCandidates.size(); ++k) {
        if (records.front()[k] > 0) {
            inFirst.push_back(k);
        }
    }
    if (inFirst.size() > 1) {
        // Several in the first line: those that split every line alike.
        std::vector<std::size_t> steady;
        // For the lines "a;b,c" and "1,5;2,5" the commas number 1 and 2, the semicolons 1 and 1,
        // so only the semicolon is steady and wins.
        std::copy_if(inFirst.begin(), inFirst.end(), std::back_inserter(steady), [&records](std::size_t k) {
            return std::all_of(records.begin(), records.end(), [&records, k](const CCounts& counts) {
                return counts[k] == records.front()[k];
            });
        });
        // A lone record agrees with itself, so two candidates in it always end here.
        if (steady.size() != 1) {
            const std::vector<std::size_t>& named = steady.empty() ? inFirst : steady;
            std::string found;
            for (std::size_t i = 0; i < named.size(); ++i) {
                found += (i == 0                  ? ""
                          : i + 1 == named.size() ? " and "
                                                  : ", ") +
                         std::string(kCandidateNames[named[i]]);
            }
            throw CInputError(
                {file}, "cannot tell the delimiter between fields: the first lines hold " + found +
                            (steady.empty() ? ", none as often in every line" : " as often in every line") +
                            "; name it with --delimiter " + file + "=CHAR");
        }
        return kCandidates[steady.front()];
    }
    // A single contender is taken without a look at later lines; with none, as in a text of one
    // column, the comma is the default.
    return inFirst.empty() ? ',' : kCandidates[inFirst.front()];
}

}  // namespace elmerge
