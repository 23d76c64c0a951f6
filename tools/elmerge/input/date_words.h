// The parts of a written date that are words or signs rather than plain numbers: English month names,
// AM and PM, and offsets from UTC. Each reads at text[pos] and moves pos past what it read.
//
//   std::size_t pos = 3;
//   int month = 0;
//   ReadMonthName("19-Sep-03", pos, month);  // true: month 9, pos 6
#ifndef ELMERGE_DATE_WORDS_H
#define ELMERGE_DATE_WORDS_H

#include <cstddef>
#include <string_view>

namespace elmerge {

// A month's English name or its first three letters, in any case ("September", "sep", "SEP"), as 1 to 12.
bool ReadMonthName(std::string_view text, std::size_t& pos, int& month);
// AM or PM in any case: pm tells which.
bool ReadMeridiem(std::string_view text, std::size_t& pos, bool& pm);

enum class OffsetForm {
    Colon,  // Z, +HH:MM or -HH:MM
    Any,    // also +HH and +HHMM
};
// An offset from UTC in minutes east (Z: 0), hours up to 23 and minutes up to 59.
bool ReadUtcOffset(std::string_view text, std::size_t& pos, OffsetForm form, int& minutes);

}  // namespace elmerge

#endif  // ELMERGE_DATE_WORDS_H
