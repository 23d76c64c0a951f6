// The delimiter between fields: named on the command line, or found in a file's first lines.
//
//   std::optional<char> tab = ParseDelimiterName("tab");           // '\t'; ';' for ";"
//   char delimiter = DetectDelimiter(text, "prices.csv", '\0');    // ',', ';', '\t' or '|'
#ifndef ELMERGE_FIELD_DELIMITER_H
#define ELMERGE_FIELD_DELIMITER_H

#include <optional>
#include <string>
#include <string_view>

namespace elmerge {

// What ParseDelimiterName takes, for messages.
inline constexpr const char* kDelimiterNameExpected =
    "one character other than a quote or a line break, or 'tab'";

// Whether a file's name says its fields are separated by tabs: it ends in .tsv.
bool IsTabSeparatedName(std::string_view path);

// One character that can separate fields, or "tab"; nullopt for a quote, a line break, a character of
// more than one byte or more than one character.
std::optional<char> ParseDelimiterName(std::string_view text);

// The delimiter of a delimited text, told by its first lines outside quoted fields (blank lines and lines
// starting with comment left out): of a comma, a semicolon, a tab and a pipe, the one the first line
// holds; when it holds several, the one that every first line holds as often as the first. A first line
// with none of them is a single column, read with a comma. Throws CInputError naming file when the
// first lines do not tell, which names --delimiter.
char DetectDelimiter(std::string_view text, const std::string& file, char comment);

}  // namespace elmerge

#endif  // ELMERGE_FIELD_DELIMITER_H
