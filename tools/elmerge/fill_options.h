// The fill options of elmerge beyond the whole merge's rule: a rule per series (--fill SERIES=RULE) and
// the maximum age of a carried value (--max-age 3d, 12h, 90m or 2b).
//
//   const std::string complaint = CheckMaxAge("90m");   // "" when valid
//   const CMaxAge age = ParseMaxAge("90m");              // 0.0625 days
#ifndef ELMERGE_FILL_OPTIONS_H
#define ELMERGE_FILL_OPTIONS_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "quil/table.h"

namespace elmerge {

struct CInput;

// How far the previous and next values are carried.
struct CMaxAge {
    double limit = 0;  // days, or whole business days
    bool businessDays = false;
};

// A rule of its own for the series registered under id.
struct CSeriesFill {
    int id = 0;
    QUIL::Tools::TypeNull rule = QUIL::Tools::NullBlank;
};

// A --fill value: the rule, and the series it is for (empty: the whole merge).
struct CFillChoice {
    std::string series;
    std::string rule;
};

// SERIES=RULE at its last '=' (a file name may hold one; a rule does not), or RULE alone.
CFillChoice SplitFillChoice(const std::string& text);

// "" for NUMBER followed by d, h or m (a number of days, hours or minutes, fractions allowed) or for a
// whole NUMBER followed by b (business days); otherwise what is wrong.
std::string CheckMaxAge(const std::string& text);
// The age of a text CheckMaxAge accepts.
CMaxAge ParseMaxAge(const std::string& text);

// The registration id of the series that names: a series FILE as given on the command line (the first
// one, should the same file be given twice), or else its position among the series, from 1. Throws
// std::invalid_argument when it is neither.
int FindSeries(const std::string& name, const std::vector<CInput>& inputs);

}  // namespace elmerge

#endif  // ELMERGE_FILL_OPTIONS_H
