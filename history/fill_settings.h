// CFillSettings: a history merger's opt-in fill settings: rules of their own for chosen series, and how
// far from a row's date the previous- and next-value rules may take a point (the maximum fill age).
//
// A merger holds its settings through a shared pointer to a const object, null while nothing is set, so
// that copies of the merger share them and a change replaces the whole object; copies made earlier keep
// what they had:
//
//   auto changed = std::make_shared<CFillSettings>(current ? *current : CFillSettings{});
//   changed->seriesRules[7] = Tools::NullPreviousValue;
//   current = std::move(changed);
#ifndef QUIL_HISTORY_FILL_SETTINGS_H
#define QUIL_HISTORY_FILL_SETTINGS_H

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

#include "quil/holiday.h"
#include "quil/platform.h"
#include "quil/table.h"

namespace QUIL::DataProvider::Instrument {

// How far a previous or next value may be carried, and what a cell shows beyond that.
struct CFillAge {
    enum class Unit { Days, BusinessDays };
    Unit unit = Unit::Days;
    double limit = 0;                           // days (fractions allowed), or whole business days
    Tools::TypeNull beyond = Tools::NullBlank;  // NullBlank, NullZero, NullNA or NullNoData
    IVQXHoliday* holidays = nullptr;            // business days: the caller's calendar
    std::shared_ptr<OLECHAR> calendar;          // business days: the merger's copy of the name (null: none)
};

class CFillSettings {
public:
    std::map<std::uint32_t, Tools::TypeNull> seriesRules;  // by registration id
    std::optional<CFillAge> age;

    bool IsEmpty() const { return seriesRules.empty() && !age; }
};

// The rule that fills the cells of the series registered under id: its own, or mergeRule.
inline Tools::TypeNull RuleOf(const CFillSettings* settings, std::uint32_t id, Tools::TypeNull mergeRule) {
    if (settings == nullptr) {
        return mergeRule;
    }
    const auto own = settings->seriesRules.find(id);
    return own != settings->seriesRules.end() ? own->second : mergeRule;
}

// True for the rules that carry a point's values to other dates, which the maximum fill age bounds.
inline bool CarriesValues(Tools::TypeNull rule) {
    return rule == Tools::NullPreviousValue || rule == Tools::NullNextValue;
}

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_FILL_SETTINGS_H
