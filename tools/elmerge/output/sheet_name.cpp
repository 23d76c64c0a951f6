/*
 * Derives sheet names from an output path or from the first sheet's name, and recognises workbook
 * paths by their ending. Both kinds of name go through one cut that counts characters, not bytes.
 */
#include "output/sheet_name.h"

#include <algorithm>
#include <cctype>

#include "output/utf8_path.h"

namespace elmerge {
namespace {

constexpr std::size_t kMaxSheetNameLength = 31;

// text cut after count UTF-8 characters.
std::string CutToCharacters(std::string text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so only first bytes are counted and the
        // cut never splits a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0u) != 0x80u && seen++ == count) {
            text.resize(i);
            break;
        }
    }
    return text;
}

}  // namespace

std::string ContinuationSheetName(const std::string& first, std::size_t sheet) {
    // The suffix is ASCII, so its size is its character count: index 1 gives " (2)", leaving 27
    // characters for the name.
    const std::string suffix = " (" + std::to_string(sheet + 1) + ")";
    return CutToCharacters(first, kMaxSheetNameLength - suffix.size()) + suffix;
}

std::string SheetNameFor(std::string_view path) {
    std::string name = Utf8Of(PathFromUtf8(path).stem());
    for (char& c : name) {
        if (std::string_view("[]:*?/\\").find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    name = CutToCharacters(std::move(name), kMaxSheetNameLength);
    // Apostrophes are checked after the cut, which can bring a new one to the end.
    if (!name.empty() && name.front() == '\'') {
        name.front() = '_';
    }
    if (!name.empty() && name.back() == '\'') {
        name.back() = '_';
    }
    return name.empty() ? "Sheet1" : name;
}

bool IsWorkbookPath(std::string_view path) {
    constexpr std::string_view kExtension = ".xlsx";
    // The strict comparison rejects a bare ".xlsx" and keeps the iterator subtraction in range.
    return path.size() > kExtension.size() &&
           std::equal(kExtension.begin(), kExtension.end(), path.end() - kExtension.size(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

}  // namespace elmerge
