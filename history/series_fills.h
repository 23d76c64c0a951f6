// CSeriesFills: how each array of a merge by date fills a row whose date it has no point at, when the
// merger has fill settings: the rule of the array's series (its own or the merger's), the filler cell, and
// for the previous- and next-value rules the maximum fill age.
//
// The row builder consults it for every array that lacks a point at a row's date; without it the builder
// fills every array by the merger's rule. One object serves one builder (it remembers, per array, what it
// learnt about the business days around the point it last carried).
//
//   std::unique_ptr<CSeriesFills> fills = CSeriesFills::ForMerge(settings, m_typeNull, m_tDataArrays);
//   builder.FillBy(fills.get());   // null: the merger's rule everywhere
#ifndef QUIL_HISTORY_SERIES_FILLS_H
#define QUIL_HISTORY_SERIES_FILLS_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "fill_reach.h"
#include "fill_settings.h"
#include "quil/table.h"
#include "quil/variant.h"

namespace QUIL::DataProvider::Instrument {

class CSeriesFills {
public:
    // For the data arrays of registry (the error arrays left out), in ascending id order; null when
    // settings is null.
    static std::unique_ptr<CSeriesFills> ForMerge(
        const CFillSettings* settings, Tools::TypeNull mergeRule,
        const std::map<std::uint32_t, std::shared_ptr<CDataArray>>& registry);

    // ids: the registration id of each array, in the merge's order.
    CSeriesFills(const CFillSettings& settings, Tools::TypeNull mergeRule,
                 const std::vector<std::uint32_t>& ids);

    // Array f's rule, and the cell of each of its value positions when no point fills them. An array past
    // the ids given follows the merger's rule.
    Tools::TypeNull Rule(std::size_t f) const { return SeriesAt(f).rule; }
    const Variant& Filler(std::size_t f) const { return SeriesAt(f).filler; }
    // True when array f's point dated point may fill the row dated row: always without an age bound.
    bool Reaches(std::size_t f, DATE point, DATE row);

private:
    struct Series {
        Tools::TypeNull rule = Tools::NullBlank;
        Variant filler;
        bool bounded = false;  // the rule carries values and a maximum age is set
        CFillReach::Memo memo;
    };

    Series MakeSeries(Tools::TypeNull rule) const;
    const Series& SeriesAt(std::size_t f) const { return f < m_series.size() ? m_series[f] : m_others; }

    std::optional<CFillAge> m_age;
    std::optional<CFillReach> m_reach;  // made when a maximum age is set
    std::vector<Series> m_series;
    Series m_others;  // the merger's rule
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_SERIES_FILLS_H
