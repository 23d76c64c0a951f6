/*
 * Resolves the fill settings once, at construction, into a rule, a filler and a bounded flag per
 * array, so that a lookup during the merge is only an index into m_series.
 */
#include "series_fills.h"

#include "missing_point.h"

namespace QUIL::DataProvider::Instrument {

std::unique_ptr<CSeriesFills> CSeriesFills::ForMerge(
    const CFillSettings* settings, Tools::TypeNull mergeRule,
    const std::map<std::uint32_t, std::shared_ptr<CDataArray>>& registry) {
    if (settings == nullptr) {
        return nullptr;
    }
    // The map iterates in ascending id order, so position f here is array f only while the merge
    // lists its arrays in that order too, error arrays left out.
    std::vector<std::uint32_t> ids;
    ids.reserve(registry.size());
    for (const auto& entry : registry) {
        if (!entry.second->isErrorData) {
            ids.push_back(entry.first);
        }
    }
    return std::make_unique<CSeriesFills>(*settings, mergeRule, ids);
}

CSeriesFills::CSeriesFills(const CFillSettings& settings, Tools::TypeNull mergeRule,
                           const std::vector<std::uint32_t>& ids)
    : m_age(settings.age) {
    if (m_age) {
        m_reach.emplace(*m_age);
    }
    m_series.reserve(ids.size());
    for (const std::uint32_t id : ids) {
        m_series.push_back(MakeSeries(RuleOf(&settings, id, mergeRule)));
    }
    m_others = MakeSeries(mergeRule);
}

CSeriesFills::Series CSeriesFills::MakeSeries(Tools::TypeNull rule) const {
    Series series;
    series.rule = rule;
    series.bounded = m_age && CarriesValues(rule);
    // Carrying values, a series has no marker of its own (empty cells); bounded, the age's marker.
    series.filler = MissingPointCell(series.bounded ? m_age->beyond : rule);
    return series;
}

bool CSeriesFills::Reaches(std::size_t f, DATE point, DATE row) {
    Series& series = f < m_series.size() ? m_series[f] : m_others;
    // A bounded series implies m_age, and so m_reach, is set; the test must come first. Arrays
    // past the ids share the one memo of m_others.
    return !series.bounded || m_reach->Reaches(series.memo, point, row);
}

}  // namespace QUIL::DataProvider::Instrument
