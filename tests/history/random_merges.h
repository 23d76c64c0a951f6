// Random merges for the differential tests: small series with every kind of point a merge meets, and
// the whole observable outcome of merging them.
//
//   CRandomMerge merge(seed);                  // options, series, error arrays and stray cells
//   CLumvarElementMerger merger = merge.MakeMerger();
//   const MergeOutcome outcome = Outcome(merger, merge.Register(merger));
#ifndef QUIL_TESTS_HISTORY_RANDOM_MERGES_H
#define QUIL_TESTS_HISTORY_RANDOM_MERGES_H

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "merger_peer.h"
#include "merger_testing.h"
#include "tables.h"

namespace QUIL::DataProvider::Instrument {

// A tag the stand-in cannot copy: a merge that copies such a cell throws.
inline constexpr VARTYPE kUncopyableTag = 0x0049;

// A small deterministic generator (splitmix64).
class CTestRandom {
public:
    explicit CTestRandom(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t Next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, n).
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
    // True once in n draws.
    bool OneIn(int n) { return Below(n) == 0; }

private:
    std::uint64_t m_state;
};

// What a merge left: its result or the text of what it threw, the destination, the header rows and the
// registered arrays.
struct MergeOutcome {
    HRESULT result = S_OK;
    std::string thrown;
    std::vector<std::string> destination;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> arrays;

    bool operator==(const MergeOutcome&) const = default;
};

inline void PrintTo(const MergeOutcome& outcome, std::ostream* out) {
    *out << "result " << outcome.result << " thrown '" << outcome.thrown << "'\n";
    for (const std::string& row : outcome.destination) {
        *out << "  " << row << "\n";
    }
}

// Merges and records the outcome; arrays are the registered tables, in the order they are rendered.
inline MergeOutcome Outcome(CLumvarElementMerger& merger, const std::vector<RowTable>& arrays) {
    MergeOutcome outcome;
    RowTable destination;
    try {
        outcome.result = merger.Merge(destination);
    } catch (const std::exception& error) {
        outcome.thrown = error.what();
    }
    outcome.destination = Testing::Render(LumvarElementMergerPeer::DestArray(merger));
    outcome.header = Testing::Render(LumvarElementMergerPeer::HeaderArray(merger));
    for (const RowTable& table : arrays) {
        outcome.arrays.push_back(Testing::Render(table));
    }
    return outcome;
}

// One random merge: the merger's options and the series, error arrays, header rows and stray cells
// (dates that are no dates, rows too short for the date column, cells that cannot be copied, dates out
// of order) that it registers.
class CRandomMerge {
public:
    struct Shape {
        int minSeries = 1;
        int maxSeries = 4;
        int maxRows = 30;
        bool headerRows = true;
        bool errorArrays = true;
        bool uncopyableCells = true;
        // Every series counts the days from day 0, missing one now and then, so that many series share
        // many dates; otherwise each series has a spacing and a start of its own.
        bool denseDates = false;
        std::optional<Tools::TypeNull> rule;  // a random rule when not given
    };

    explicit CRandomMerge(std::uint64_t seed) : CRandomMerge(seed, Shape{}) {}
    CRandomMerge(std::uint64_t seed, const Shape& shape) : m_random(seed), m_shape(shape) {
        constexpr Tools::TypeNull kRules[] = {Tools::NullBlank,
                                              Tools::NullZero,
                                              Tools::NullNA,
                                              Tools::NullNoData,
                                              Tools::NullCommonDatesOnly,
                                              Tools::NullPreviousValue,
                                              Tools::NullNextValue,
                                              Tools::NullCommonDatesOnly,
                                              static_cast<Tools::TypeNull>(9)};
        m_options.typeNull = kRules[m_random.Below(9)];
        if (m_shape.rule) {
            m_options.typeNull = *m_shape.rule;
        }
        m_options.dateColumn = m_random.OneIn(4) ? 1 : 0;
        m_options.ascending = m_random.OneIn(2);
        m_options.keepFirstRows = m_random.OneIn(2);
        m_options.rowLimit = m_random.OneIn(2) ? 0 : m_random.Below(m_shape.maxRows) - 1;
        m_options.nbHeaderRows = m_shape.headerRows && m_random.OneIn(4) ? 1 + m_random.Below(2) : 0;
        m_options.blankDateTitle = m_random.OneIn(2);
        m_options.noDateColumn = m_random.OneIn(4);
        m_strays = m_random.OneIn(3);
        const int series = m_shape.minSeries + m_random.Below(m_shape.maxSeries - m_shape.minSeries + 1);
        for (int k = 0; k < series; ++k) {
            m_tables.push_back(MakeSeries(k));
            m_errorFlags.push_back(false);
        }
        if (m_shape.errorArrays && m_random.OneIn(3)) {
            const auto at = static_cast<std::ptrdiff_t>(m_random.Below(series + 1));
            m_tables.insert(m_tables.begin() + at, MakeErrorArray());
            m_errorFlags.insert(m_errorFlags.begin() + at, true);
        }
    }

    const MergerOptions& Options() const { return m_options; }
    CLumvarElementMerger MakeMerger() const { return Instrument::MakeMerger(m_options); }

    // Registers copies of the tables under ids 1, 2, ...; the copies, as registered.
    std::vector<RowTable> Register(CLumvarElementMerger& merger) const {
        std::vector<RowTable> copies;
        for (std::size_t i = 0; i < m_tables.size(); ++i) {
            copies.push_back(std::make_shared<std::deque<Row>>());
            for (const Row& row : *m_tables[i]) {
                copies.back()->push_back(std::make_shared<std::vector<Variant>>(CopyCells(*row)));
            }
            merger.AddArray(copies.back(), static_cast<int>(i) + 1, m_errorFlags[i]);
        }
        return copies;
    }

    // Appends a live point, dated after the newest, to the first series.
    void FeedLivePoint(const std::vector<RowTable>& registered) const {
        for (std::size_t i = 0; i < registered.size(); ++i) {
            if (!m_errorFlags[i] && !registered[i]->empty()) {
                const Row& last = registered[i]->back();
                auto point = std::make_shared<std::vector<Variant>>(CopyCells(*last));
                const auto dateColumn = static_cast<std::size_t>(m_options.dateColumn);
                if (dateColumn < point->size()) {
                    (*point)[dateColumn] = Variant(static_cast<double>(m_nextDay), VT_DATE);
                }
                registered[i]->push_back(point);
                return;
            }
        }
    }

private:
    // Copies that survive uncopyable cells: those are rebuilt by tag.
    static std::vector<Variant> CopyCells(const std::vector<Variant>& cells) {
        std::vector<Variant> copy(cells.size());
        for (std::size_t c = 0; c < cells.size(); ++c) {
            if (cells[c].vt == kUncopyableTag) {
                copy[c].vt = kUncopyableTag;
            } else {
                copy[c] = cells[c];
            }
        }
        return copy;
    }

    Variant RandomValue(int day, int column) {
        if (m_strays && m_shape.uncopyableCells && m_random.OneIn(60)) {
            Variant cell;
            cell.vt = kUncopyableTag;
            return cell;
        }
        if (m_random.OneIn(8)) {
            return Variant(L"text");
        }
        return Variant(static_cast<double>(day * 10 + column));
    }

    RowTable MakeSeries(int index) {
        RowTable table = std::make_shared<std::deque<Row>>();
        const int width = 1 + m_random.Below(3);  // value cells
        const int rows = m_random.Below(m_shape.maxRows + 1);
        const int spacing = m_shape.denseDates ? 1 : 1 + m_random.Below(3);
        int day = m_shape.denseDates ? 0 : m_random.Below(8) - 4;  // negative day counts too
        for (int h = 0; h < m_options.nbHeaderRows; ++h) {
            table->push_back(Testing::MakeRow({Variant(L"title"), Variant(L"field"), Variant(L"more")}));
        }
        for (int r = 0; r < rows; ++r) {
            auto row = std::make_shared<std::vector<Variant>>();
            for (int c = 0; c <= width; ++c) {
                if (c == m_options.dateColumn) {
                    row->emplace_back(static_cast<double>(day), VT_DATE);
                } else {
                    row->push_back(RandomValue(day, c + index * 10));
                }
            }
            if (m_strays && m_random.OneIn(40)) {
                (*row)[static_cast<std::size_t>(m_options.dateColumn)] = Variant(static_cast<double>(day));
            }
            if (m_strays && m_random.OneIn(40)) {
                row->resize(static_cast<std::size_t>(m_options.dateColumn));  // too short for a date
            }
            table->push_back(std::move(row));
            if (m_shape.denseDates) {
                day += m_random.OneIn(50) ? 0 : m_random.OneIn(20) ? 2 : 1;
            } else if (!m_random.OneIn(10)) {  // the same date twice now and then
                day += m_random.OneIn(3) ? spacing * (1 + m_random.Below(4)) : spacing;
            }
        }
        if (m_strays && rows > 2 && m_random.OneIn(8)) {  // two points out of order
            const std::size_t a = static_cast<std::size_t>(m_options.nbHeaderRows) +
                                  static_cast<std::size_t>(m_random.Below(rows));
            const std::size_t b = static_cast<std::size_t>(m_options.nbHeaderRows) +
                                  static_cast<std::size_t>(m_random.Below(rows));
            std::swap((*table)[a], (*table)[b]);
        }
        m_nextDay = std::max(m_nextDay, day + 1);
        return table;
    }

    RowTable MakeErrorArray() {
        RowTable table = std::make_shared<std::deque<Row>>();
        const int rows = m_options.nbHeaderRows + m_random.Below(4);
        for (int r = 0; r < rows; ++r) {
            auto row = std::make_shared<std::vector<Variant>>();
            const int width = 1 + m_random.Below(2);
            for (int c = 0; c < width; ++c) {
                row->emplace_back(L"error");
            }
            table->push_back(std::move(row));
        }
        return table;
    }

    CTestRandom m_random;
    Shape m_shape;
    MergerOptions m_options;
    bool m_strays = false;
    int m_nextDay = 0;
    std::vector<RowTable> m_tables;
    std::vector<bool> m_errorFlags;
};

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_TESTS_HISTORY_RANDOM_MERGES_H
