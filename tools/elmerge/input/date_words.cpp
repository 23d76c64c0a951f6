/*
 * Reads the non-numeric pieces of a date, each matched in place at pos. On failure pos and the
 * result stay as they were, so a caller can try another form at the same spot. The word readers
 * share StartsWithWord, which folds ASCII letters only, and ReadUtcOffset builds on ReadTwoDigits.
 * None of them checks what follows its match.
 */
#include "input/date_words.h"

#include <array>

namespace elmerge {
namespace {

constexpr std::array<std::string_view, 12> kMonths = {"january",   "february", "march",    "april",
                                                      "may",       "june",     "july",     "august",
                                                      "september", "october",  "november", "december"};

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether text at pos starts with word (lower case), in any case.
bool StartsWithWord(std::string_view text, std::size_t pos, std::string_view word) {
    // pos must not exceed text.size(): the subtraction is unsigned and would wrap round, letting
    // the loop read past the end.
    if (text.size() - pos < word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (Lower(text[pos + i]) != word[i]) {
            return false;
        }
    }
    return true;
}

bool ReadTwoDigits(std::string_view text, std::size_t& pos, int& value) {
    if (text.size() - pos < 2 || text[pos] < '0' || text[pos] > '9' || text[pos + 1] < '0' ||
        text[pos + 1] > '9') {
        return false;
    }
    value = (text[pos] - '0') * 10 + (text[pos + 1] - '0');
    pos += 2;
    return true;
}

}  // namespace

bool ReadMonthName(std::string_view text, std::size_t& pos, int& month) {
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        const std::string_view name = kMonths[m];
        // The whole name first: "May" is also its own three letters.
        for (const std::size_t length : {name.size(), std::size_t{3}}) {
            // "Sept" matches by its first three letters and leaves the t at pos.
            if (StartsWithWord(text, pos, name.substr(0, length))) {
                pos += length;
                month = static_cast<int>(m) + 1;
                return true;
            }
        }
    }
    return false;
}

bool ReadMeridiem(std::string_view text, std::size_t& pos, bool& pm) {
    for (const std::string_view word : {"am", "pm"}) {
        if (StartsWithWord(text, pos, word)) {
            pm = word == "pm";
            pos += word.size();
            return true;
        }
    }
    return false;
}

bool ReadUtcOffset(std::string_view text, std::size_t& pos, OffsetForm form, int& minutes) {
    if (pos >= text.size()) {
        return false;
    }
    if (text[pos] == 'Z') {
        ++pos;
        minutes = 0;
        return true;
    }
    if (text[pos] != '+' && text[pos] != '-') {
        return false;
    }
    const int sign = text[pos] == '-' ? -1 : 1;
    // Works on a copy of pos, so that a failure further on, such as +24:00 at the range check,
    // moves nothing for the caller.
    std::size_t at = pos + 1;
    int hours = 0;
    int rest = 0;
    if (!ReadTwoDigits(text, at, hours)) {
        return false;
    }
    if (at < text.size() && text[at] == ':') {
        ++at;
        if (!ReadTwoDigits(text, at, rest)) {
            return false;
        }
    } else if (form == OffsetForm::Colon) {
        return false;
    } else {
        // +0530 gives 330 minutes and -05 gives -300; a single digit after the hours, as in +053,
        // stays unread.
        const std::size_t before = at;
        if (!ReadTwoDigits(text, at, rest)) {
            at = before;  // +HH alone
            rest = 0;
        }
    }
    if (hours > 23 || rest > 59) {
        return false;
    }
    minutes = sign * (hours * 60 + rest);
    pos = at;
    return true;
}

}  // namespace elmerge
