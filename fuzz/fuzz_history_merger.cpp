// Fuzz target: a bounded sequence of operations on one or two history mergers and a few tables shared
// with them: construction with any options, copies, assignment and destruction, registering arbitrary
// tables (ragged rows, rows without a date, cells that are not dates or cannot be copied, empty tables,
// empty handles, the merger's own destination), merges, live rows and gap filling, the clean operations,
// and string allocations that fail. Only the documented exceptions are allowed out of the library; the
// results and the tables are checked after every operation. Each input runs twice, the second time with
// the incremental refresh on in every merger: up to the first merge that raises or the first armed
// allocation failure (after which the two runs may part), both runs must leave the same tables and results
// after every operation. A merge that raises may leave its merger's destination table otherwise (a full
// merge keeps the rows it pushed, a refresh the rows the last merge left), so that step compares everything
// else.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "documented_errors.h"
#include "fuzz_cells.h"
#include "fuzz_input.h"
#include "merger_peer.h"
#include "quil/element_merge.h"

namespace {

using QUIL::Row;
using QUIL::RowTable;
using QUIL::Variant;
using QUIL::DataProvider::Instrument::CLumvarElementMerger;
using Peer = QUIL::DataProvider::Instrument::LumvarElementMergerPeer;

constexpr std::size_t kMaxInputBytes = 4096;
constexpr int kMaxOperations = 48;
constexpr std::size_t kTables = 3;
// Tables the target grows itself stay below these sizes, so that repeated merges of merged rows stay small.
constexpr std::size_t kMaxTableRows = 64;
constexpr std::size_t kMaxSharedRowWidth = 64;
// Gap filling legitimately makes one row per valid day between two points; the target asks for at most
// this many (more only where a row limit bounds the work).
constexpr double kMaxFilledDays = 2000;
constexpr double kFirstValidDay = -657434;  // 100-01-01
constexpr double kLastValidDay = 2958465;   // 9999-12-31

// A calendar whose answers come from the input, cycled. It reads the calendar string it is handed, so
// that a string freed too early shows under AddressSanitizer.
class CFuzzCalendar final : public QUIL::IVQXHoliday {
public:
    void Reset(std::uint32_t answers) {
        m_answers = answers;
        m_calls = 0;
    }
    bool IsBusinessDay(BSTR& calendar, DATE /*date*/) override {
        if (calendar != nullptr) {
            volatile OLECHAR last = calendar[SysStringLen(calendar)];  // the terminator, at the block's end
            (void)last;
        }
        return ((m_answers >> (m_calls++ % 32)) & 1u) != 0;
    }

private:
    std::uint32_t m_answers = ~0u;
    unsigned m_calls = 0;
};

// A calendar string the caller keeps and releases: AddRow hands the library's gap filling a duplicate.
struct CCallerString {
    explicit CCallerString(BSTR string) : text(string) {}
    CCallerString(const CCallerString&) = delete;
    CCallerString& operator=(const CCallerString&) = delete;
    ~CCallerString() { SysFreeString(text); }
    BSTR text;
};

// What a merger was built with that its live rows depend on.
struct CLiveSettings {
    int dateColumn = 0;
    int rowLimit = 0;
};

// The day count of a row's cell at column, read as the library reads it for gap filling (the payload,
// whatever the tag); NaN when there is no such cell.
double DayAt(const Row& row, int column) {
    if (!row || column < 0 || static_cast<std::size_t>(column) >= row->size()) {
        return std::nan("");
    }
    return (*row)[static_cast<std::size_t>(column)].date;
}

// False when gap filling between the table's last row and newRow would legitimately make more rows than
// the target wants: many valid days between them and no row limit small enough to bound the work.
bool FillIsAffordable(const RowTable& table, const Row& newRow, int dateColumn, int rowLimit, int keepOffset,
                      bool useHolidays) {
    if (!table || table->empty()) {
        return true;
    }
    const double last = std::max(DayAt(table->back(), dateColumn), kFirstValidDay);
    const double next = std::min(DayAt(newRow, dateColumn), kLastValidDay + 1);
    const double validDays = next - last;
    if (!(validDays > kMaxFilledDays)) {
        return true;  // few days, or NaN: nothing to fill
    }
    const bool limitBoundsWork =
        rowLimit > 0 && rowLimit <= kMaxFilledDays && keepOffset >= 0 && keepOffset <= kMaxFilledDays;
    return limitBoundsWork && !useHolidays;  // a calendar may refuse every day, so each is asked
}

// A hash of a row's content: each cell's tag and payload, and a text's characters.
std::uint64_t Fingerprint(const std::vector<Variant>& row) {
    std::uint64_t hash = 14695981039346656037u;
    const auto mix = [&hash](const void* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            hash = (hash ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211u;
        }
    };
    for (const Variant& cell : row) {
        mix(&cell.vt, sizeof(cell.vt));
        if (cell.vt == VT_BSTR) {
            mix(cell.bstrVal, SysStringByteLen(cell.bstrVal));
        } else {
            mix(&cell.llVal, sizeof(cell.llVal));
        }
    }
    return hash;
}

// The rows a caller holds, watched without holding them: a merge may reuse a row that only its
// destination holds, never one that anybody else can see. A row the library took off a caller's table
// (a header row, a row trimmed off) is no longer the caller's.
class CCallerRows {
public:
    void Watch(const std::deque<Row>& table) {
        for (const Row& row : table) {
            m_rows.emplace_back(row, Fingerprint(*row));
        }
    }
    // Every row held before and still held (among held) is unchanged. A watched row that is alive keeps
    // its address, so the same address in held is the same row.
    void ExpectUnchangedIfHeld(const std::unordered_set<const void*>& held) const {
        for (const auto& [watched, content] : m_rows) {
            const Row row = watched.lock();
            if (row && held.contains(row.get())) {
                FuzzCheck(Fingerprint(*row) == content, "a row the caller holds was changed");
            }
        }
    }

private:
    std::vector<std::pair<std::weak_ptr<std::vector<Variant>>, std::uint64_t>> m_rows;
};

// What one operation of a run left: the operation, whether it raised, and a hash of every table.
struct CTraceStep {
    unsigned operation;
    bool raised;
    std::uint64_t state;
    bool operator==(const CTraceStep& other) const {
        return operation == other.operation && raised == other.raised && state == other.state;
    }
};

// The steps of the run without the incremental refresh, which the run with it must repeat.
struct CTrace {
    std::vector<CTraceStep> steps;
    std::size_t comparable = 0;  // the steps before the runs may part
};

class CHistoryScenario {
public:
    // Records trace when incremental is false; compares with it otherwise.
    CHistoryScenario(CFuzzInput& input, bool incremental, CTrace& trace)
        : m_input(input), m_bIncremental(incremental), m_trace(trace) {
        for (RowTable& table : m_tables) {
            table = DecodeTable(m_input, 0);
        }
    }

    ~CHistoryScenario() { ArmStringAllocationFailure(0); }

    void Run() {
        for (int done = 0; m_input.More() && done < kMaxOperations; ++done) {
            const auto operation =
                static_cast<Operation>(m_input.Below(static_cast<unsigned>(Operation::Count)));
            const bool watch = WorksOnRows(operation);
            const CCallerRows before = watch ? WatchCallerRows() : CCallerRows();
            bool raised = true;
            m_mergedDestination = nullptr;
            RunDocumented([this, operation, &raised] {
                Step(operation);
                raised = false;
            });
            if (watch) {
                before.ExpectUnchangedIfHeld(HeldCallerRows());
            }
            CheckTables();
            const bool mergeRaised = raised && operation == Operation::Merge;
            Trace(CTraceStep{static_cast<unsigned>(operation), raised,
                             StateHash(mergeRaised ? m_mergedDestination : nullptr)});
        }
        ArmStringAllocationFailure(0);
        // The mergers go first, then the tables they share: each empties the destination and header.
        for (auto& merger : m_mergers) {
            merger.reset();
        }
    }

private:
    enum class Operation : unsigned {
        Construct,
        Copy,
        Assign,
        Destroy,
        AddArray,
        CleanArray,
        CleanRegistry,
        CleanHeader,
        CleanDest,
        Merge,
        AddRow,
        UpdateLastRow,
        TreatNullOnNewPoint,
        PushNewRow,
        NewTable,
        EditTable,
        ShareRows,
        ArmFailure,
        Count,
    };

    void Trace(const CTraceStep& step) {
        const std::size_t index = m_steps++;
        if (!m_bIncremental) {
            m_trace.steps.push_back(step);
            if (!m_parted) {
                m_trace.comparable = m_steps;
            }
        } else if (index < m_trace.comparable) {
            FuzzCheck(m_trace.steps[index] == step,
                      "the incremental refresh left other tables than a full merge");
        }
        // A merge that raised leaves the destination it was building, which the refresh does not; an armed
        // failure strikes other allocations in the two runs.
        const auto operation = static_cast<Operation>(step.operation);
        m_parted =
            m_parted || (step.raised && operation == Operation::Merge) || operation == Operation::ArmFailure;
    }

    static void Mix(std::uint64_t& hash, std::uint64_t value) { hash = (hash ^ value) * 1099511628211u; }

    // A table that is unsettled (the destination of a merge that raised) counts only as being there.
    static void MixTable(std::uint64_t& hash, const RowTable& table, const std::deque<Row>* unsettled) {
        if (table && table.get() == unsettled) {
            Mix(hash, 1);
            return;
        }
        Mix(hash, table ? table->size() + 2 : 0);
        if (table) {
            for (const Row& row : *table) {
                Mix(hash, row ? Fingerprint(*row) : 0);
            }
        }
    }

    // Every table the caller and the mergers hold, but for unsettled (see MixTable).
    std::uint64_t StateHash(const std::deque<Row>* unsettled) {
        std::uint64_t hash = 14695981039346656037u;
        for (const RowTable& table : m_tables) {
            MixTable(hash, table, unsettled);
        }
        MixTable(hash, m_destination, unsettled);
        for (auto& merger : m_mergers) {
            Mix(hash, merger ? 1 : 0);
            if (merger) {
                MixTable(hash, Peer::DestArray(*merger), unsettled);
                MixTable(hash, Peer::HeaderArray(*merger), unsettled);
                Mix(hash, Peer::Registry(*merger).size());
            }
        }
        return hash;
    }

    // The operations that read or make rows; the others only change which rows a table holds.
    static bool WorksOnRows(Operation operation) {
        return operation == Operation::Merge || operation == Operation::AddRow ||
               operation == Operation::UpdateLastRow || operation == Operation::TreatNullOnNewPoint ||
               operation == Operation::PushNewRow;
    }

    void Step(Operation operation) {
        switch (operation) {
            case Operation::Construct:
                return Construct();
            case Operation::Copy: {
                const unsigned target = m_input.Below(2);
                if (m_mergers[1 - target]) {
                    m_mergers[target].emplace(*m_mergers[1 - target]);
                    m_settings[target] = m_settings[1 - target];
                }
                return;
            }
            case Operation::Assign: {
                const unsigned target = m_input.Below(2);
                const unsigned source = m_input.Below(2);  // the same now and then: assignment to itself
                if (m_mergers[target] && m_mergers[source]) {
                    *m_mergers[target] = *m_mergers[source];
                    m_settings[target] = m_settings[source];
                }
                return;
            }
            case Operation::Destroy:
                m_mergers[m_input.Below(2)].reset();
                return;
            case Operation::AddArray:
                return WithMerger([this](CLumvarElementMerger& merger) { AddArray(merger); });
            case Operation::CleanArray:
                return WithMerger([this](CLumvarElementMerger& merger) { CleanArray(merger); });
            case Operation::CleanRegistry:
                return WithMerger([](CLumvarElementMerger& merger) {
                    FuzzCheck(merger.CleanTDataArray() == S_OK && Peer::Registry(merger).empty(),
                              "CleanTDataArray() left arrays registered");
                });
            case Operation::CleanHeader:
                return WithMerger([](CLumvarElementMerger& merger) { merger.CleanHeaderArray(); });
            case Operation::CleanDest:
                return WithMerger([](CLumvarElementMerger& merger) { merger.CleanDestArray(); });
            case Operation::Merge:
                return WithMerger([this](CLumvarElementMerger& merger) { Merge(merger); });
            case Operation::AddRow:
                return WithSlot([this](unsigned slot) { AddRow(slot); });
            case Operation::UpdateLastRow:
                return WithMerger([this](CLumvarElementMerger& merger) { UpdateLastRow(merger); });
            case Operation::TreatNullOnNewPoint:
                return WithMerger([this](CLumvarElementMerger& merger) { TreatNullOnNewPoint(merger); });
            case Operation::PushNewRow:
                return PushNewRow();
            case Operation::NewTable: {
                RowTable& table = m_tables[m_input.Below(kTables)];
                table = DecodeTable(m_input, m_input.Between(0, 2));
                return;
            }
            case Operation::EditTable:
                return EditTable(*m_tables[m_input.Below(kTables)]);
            case Operation::ShareRows:
                return ShareRows();
            case Operation::ArmFailure:
                ArmStringAllocationFailure(m_input.Between(1, 24));
                return;
            case Operation::Count:
                return;
        }
    }

    template <typename Action>
    void WithSlot(Action&& action) {
        const unsigned slot = m_input.Below(2);
        if (m_mergers[slot]) {
            action(slot);
        }
    }

    template <typename Action>
    void WithMerger(Action&& action) {
        WithSlot([&](unsigned slot) { action(*m_mergers[slot]); });
    }

    void Construct() {
        const unsigned slot = m_input.Below(2);
        const auto typeNull = static_cast<QUIL::Tools::TypeNull>(m_input.SmallOrExtreme(-1, 7));
        const bool mergeByDate = !m_input.OneIn(4);
        const int dateColumn = m_input.OneIn(4) ? m_input.SmallOrExtreme(-1, 3) : 0;
        const bool ascending = m_input.Bool();
        const bool keepFirstRows = m_input.Bool();
        const int rowLimit = m_input.SmallOrExtreme(-1, 6);
        const int nbHeaderRows = m_input.SmallOrExtreme(-1, 3);
        const bool blankDateTitle = m_input.Bool();
        const bool noDateColumn = m_input.OneIn(4);
        m_mergers[slot].reset();  // the old merger empties the tables it shared first
        m_mergers[slot].emplace(typeNull, mergeByDate, dateColumn, ascending, keepFirstRows, rowLimit,
                                nbHeaderRows, blankDateTitle, noDateColumn);
        m_mergers[slot]->SetIncrementalRefresh(m_bIncremental);
        m_settings[slot] = {dateColumn, rowLimit};
    }

    // Any table handle a caller could hold: its own tables, the destination a merge handed out, an empty
    // handle.
    RowTable& PickTable() {
        const unsigned which = m_input.Below(kTables + 2);
        if (which < kTables) {
            return m_tables[which];
        }
        if (which == kTables) {
            return m_destination;
        }
        m_noTable = nullptr;
        return m_noTable;
    }

    int PickId() { return m_input.SmallOrExtreme(-2, 5); }

    // A new point a little after the newest row of one of the tables, now and then any row at all.
    Row PickRow(int dateColumn) {
        switch (m_input.Below(8)) {
            case 0:
                return nullptr;
            case 1: {
                const RowTable& table = m_tables[m_input.Below(kTables)];
                return table->empty() ? nullptr
                                      : (*table)[m_input.Below(static_cast<unsigned>(table->size()))];
            }
            default: {
                const RowTable& table = m_tables[m_input.Below(kTables)];
                double day = table->empty() ? 0 : DayAt(table->back(), dateColumn);
                day = std::isfinite(day) && std::abs(day) < 1e7 ? std::floor(day) : 0;
                const int width = table->empty() ? m_input.Between(0, kMaxRowWidth)
                                                 : static_cast<int>(table->back()->size());
                return DecodeRow(m_input, width, dateColumn,
                                 m_input.OneIn(8) ? DecodeDay(m_input, day) : day + m_input.Between(-1, 5));
            }
        }
    }

    void AddArray(CLumvarElementMerger& merger) {
        RowTable& table = PickTable();
        const int id = PickId();
        const bool isErrorData = m_input.OneIn(4);
        const HRESULT result = merger.AddArray(table, id, isErrorData);
        FuzzCheck(result == (table ? S_OK : E_INVALIDARG), "AddArray returned an unexpected result");
    }

    void CleanArray(CLumvarElementMerger& merger) {
        RowTable& table = PickTable();
        const int id = m_input.OneIn(2) ? -1 : PickId();
        const bool registered = Peer::Registry(merger).contains(static_cast<std::uint32_t>(id));
        const HRESULT result = merger.CleanTDataArray(table, id);
        HRESULT expected = S_OK;
        if (!table) {
            expected = E_POINTER;
        } else if (!table->empty() && id != -1 && !registered) {
            expected = S_FALSE;
        }
        FuzzCheck(result == expected, "CleanTDataArray returned an unexpected result");
    }

    void Merge(CLumvarElementMerger& merger) {
        const bool nothingRegistered = Peer::Registry(merger).empty();
        RowTable& destination = m_input.OneIn(4) ? PickTable() : m_destination;
        m_mergedDestination = Peer::DestArray(merger).get();
        const HRESULT result = merger.Merge(destination);
        FuzzCheck(result == S_OK || result == E_FAIL, "Merge returned an unexpected result");
        FuzzCheck(!nothingRegistered || result == E_FAIL, "Merge without arrays did not fail");
        if (result == S_OK) {
            FuzzCheck(destination == Peer::DestArray(merger), "Merge handed out another table");
        }
    }

    void AddRow(unsigned slot) {
        CLumvarElementMerger& merger = *m_mergers[slot];
        const CLiveSettings& settings = m_settings[slot];
        Row row = PickRow(settings.dateColumn);
        const int id = PickId();
        bool fillGaps = m_input.Bool();
        const bool useHolidays = m_input.OneIn(4);
        QUIL::IVQXHoliday* holidays = m_input.OneIn(8) ? nullptr : &m_calendar;
        m_calendar.Reset(static_cast<std::uint32_t>(m_input.Int32()));
        const auto entry = Peer::Registry(merger).find(static_cast<std::uint32_t>(id));
        const bool registered = entry != Peer::Registry(merger).end();
        if (fillGaps && registered &&
            !FillIsAffordable(entry->second->rows, row, settings.dateColumn, settings.rowLimit, 0,
                              useHolidays)) {
            fillGaps = false;
        }
        const CCallerString calendar(m_input.OneIn(4) ? nullptr : SysAllocString(L"XEX1"));
        const HRESULT result = merger.AddRow(row, id, fillGaps, useHolidays, calendar.text, holidays);
        HRESULT expected = S_OK;
        if (!row) {
            expected = E_INVALIDARG;
        } else if (!registered) {
            expected = E_FAIL;
        } else if (useHolidays && holidays == nullptr && fillGaps) {
            expected = E_POINTER;
        }
        FuzzCheck(result == expected ||
                      (expected == S_OK && result == E_POINTER && useHolidays && holidays == nullptr),
                  "AddRow returned an unexpected result");
    }

    void UpdateLastRow(CLumvarElementMerger& merger) {
        Row row = PickRow(0);
        const int id = PickId();
        const auto& registry = Peer::Registry(merger);
        const bool registered = registry.contains(static_cast<std::uint32_t>(id));
        const HRESULT result = merger.UpdateLastRow(row, id);
        const HRESULT expected = !row ? E_INVALIDARG : registered ? S_OK : E_FAIL;
        FuzzCheck(result == expected, "UpdateLastRow returned an unexpected result");
        if (result == S_OK) {
            FuzzCheck(registry.at(static_cast<std::uint32_t>(id))->rows->back() == row,
                      "UpdateLastRow did not make the row the newest");
        }
    }

    void TreatNullOnNewPoint(CLumvarElementMerger& merger) {
        const auto type = static_cast<QUIL::Tools::TypeNull>(m_input.SmallOrExtreme(-1, 7));
        RowTable& table = m_tables[m_input.Below(kTables)];
        const int dateColumn = m_input.OneIn(8) ? m_input.SmallOrExtreme(-1, 3) : 0;
        Row row = PickRow(dateColumn);
        const int rowLimit = m_input.SmallOrExtreme(-1, 6);
        const int keepOffset = m_input.SmallOrExtreme(-1, 3);
        const bool keepFirstRows = m_input.Bool();
        const bool useHolidays = m_input.OneIn(4);
        m_calendar.Reset(static_cast<std::uint32_t>(m_input.Int32()));
        if (!row || !FillIsAffordable(table, row, dateColumn, rowLimit, keepOffset, useHolidays)) {
            return;
        }
        // The library releases the calendar string it is handed here.
        BSTR calendar = m_input.OneIn(4) ? nullptr : SysAllocString(L"XEX1");
        merger.TreatNullOnNewPoint(type, table, row, dateColumn, rowLimit, keepOffset, keepFirstRows,
                                   useHolidays, calendar, &m_calendar);
    }

    void PushNewRow() {
        RowTable& table = m_tables[m_input.Below(kTables)];
        const int count = m_input.Between(-2, 2 * kMaxRowWidth);
        const double day = DecodeDay(m_input, 5);
        Variant fill = DecodeCell(m_input);
        Row pattern = m_input.Bool() ? PickRow(0) : nullptr;
        const int dateColumn = m_input.SmallOrExtreme(-1, 3);
        if (table->size() < kMaxTableRows) {
            QUIL::pushNewRow(count, day, fill, pattern, dateColumn, table);
        }
    }

    void EditTable(std::deque<Row>& table) {
        switch (m_input.Below(4)) {
            case 0:
                if (!table.empty()) {
                    table.pop_front();
                }
                return;
            case 1:
                if (!table.empty()) {
                    table.pop_back();
                }
                return;
            case 2:
                table.clear();
                return;
            default:
                if (table.size() < kMaxTableRows) {
                    const double day = table.empty() ? 0 : DayAt(table.back(), 0);
                    table.push_back(DecodeRow(m_input, 0, std::isfinite(day) ? day + 1 : 0));
                }
                return;
        }
    }

    // Appends rows of the destination or of another table, shared, to one of the tables: merged rows
    // become input of the next merge.
    void ShareRows() {
        std::deque<Row>& target = *m_tables[m_input.Below(kTables)];
        const RowTable& source = m_input.Bool() ? m_destination : m_tables[m_input.Below(kTables)];
        if (!source) {
            return;
        }
        const std::vector<Row> rows(source->begin(), source->end());
        for (const Row& row : rows) {
            if (target.size() < kMaxTableRows && row->size() <= kMaxSharedRowWidth) {
                target.push_back(row);
            }
        }
    }

    // Visits the caller's own tables; a table that is a merger's destination is the merger's.
    template <typename Visit>
    void ForEachCallerTable(Visit&& visit) {
        for (const RowTable& table : m_tables) {
            const bool isDestination = std::any_of(m_mergers.begin(), m_mergers.end(), [&](auto& merger) {
                return merger && Peer::DestArray(*merger) == table;
            });
            if (!isDestination) {
                visit(*table);
            }
        }
    }

    CCallerRows WatchCallerRows() {
        CCallerRows rows;
        ForEachCallerTable([&rows](const std::deque<Row>& table) { rows.Watch(table); });
        return rows;
    }

    std::unordered_set<const void*> HeldCallerRows() {
        std::unordered_set<const void*> held;
        ForEachCallerTable([&held](const std::deque<Row>& table) {
            for (const Row& row : table) {
                held.insert(row.get());
            }
        });
        return held;
    }

    static void CheckRows(const RowTable& table, const char* what) {
        FuzzCheck(table != nullptr, what);
        for (const Row& row : *table) {
            FuzzCheck(row != nullptr, what);
        }
    }

    void CheckTables() {
        for (const RowTable& table : m_tables) {
            CheckRows(table, "a caller's table holds an empty row handle");
        }
        for (auto& merger : m_mergers) {
            if (!merger) {
                continue;
            }
            CheckRows(Peer::DestArray(*merger), "the destination is not a table of rows");
            CheckRows(Peer::HeaderArray(*merger), "the header table is not a table of rows");
            const auto rows = static_cast<std::uint32_t>(Peer::DestArray(*merger)->size() -
                                                         Peer::HeaderArray(*merger)->size());
            FuzzCheck(merger->GetNbOfDataRows() == static_cast<std::int32_t>(rows),
                      "GetNbOfDataRows differs from the tables");
        }
    }

    CFuzzInput& m_input;
    bool m_bIncremental;
    CTrace& m_trace;
    std::size_t m_steps = 0;
    bool m_parted = false;
    const std::deque<Row>* m_mergedDestination = nullptr;  // the table the step's merge rebuilds
    std::array<RowTable, kTables> m_tables;
    RowTable m_destination;
    RowTable m_noTable;
    CFuzzCalendar m_calendar;
    std::array<CLiveSettings, 2> m_settings;
    std::array<std::optional<CLumvarElementMerger>, 2> m_mergers;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) {
        return -1;  // not added to the corpus
    }
    // The debug line of a replaced array goes nowhere: writing it would cost more than the merge.
    static const bool kQuiet = (SetOutputDebugStringSink([](const wchar_t*) {}), true);
    (void)kQuiet;
    CTrace trace;
    for (const bool incremental : {false, true}) {
        CFuzzInput input(data, size);
        CHistoryScenario scenario(input, incremental, trace);
        scenario.Run();
    }
    return 0;
}
