// The position mergers of a snapshot table:
//   position/merge_mix_data            — MergeMixData for 1,000 subscriptions of 10 fields each;
//   position/add_symbol_field_positions — recording 10^5 symbol and field pairs into a new merger.
#include <benchmark/benchmark.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <quil/element_merge.h>

#include "benchmarks.h"
#include "merge_limits.h"

namespace bench {
namespace {

using QUIL::DataProvider::Instrument::CMixElementsMerger;
using QUIL::DataProvider::Instrument::CPosition;
using QUIL::DataProvider::Instrument::IMergeSymbolSubscription;

// Shared by both benchmarks, whose item counts multiply by it.
constexpr int kFields = 10;

// "SYM00000", "SYM00001", ...
std::vector<CSmartString> Names(const char* prefix, int count) {
    std::vector<CSmartString> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Adding 100000 and dropping the first digit pads to five places: 42 gives 100042, then
        // 00042. Names stay distinct up to a count of 100000.
        names.emplace_back((prefix + std::to_string(100000 + i).substr(1)).c_str());
    }
    return names;
}

// A subscription that writes nothing: it walks the positions handed to it, as a real one walks them to
// write its values into the safe array.
class CountingSubscription : public IMergeSymbolSubscription {
public:
    explicit CountingSubscription(CSmartString symbol) : m_symbol(std::move(symbol)) {}

    // Hands out the address of the member map, so the pointer is good only while this subscription
    // lives.
    void GetFieldValues(std::map<CSmartString, QUIL::Variant>** values) override { *values = &m_values; }
    const CSmartString& GetSymbol() override { return m_symbol; }
    HRESULT MergeData(std::map<CSmartString, std::list<CPosition>>& positions,
                      SAFEARRAY* /*target*/) override {
        // Adds up the list sizes without visiting the single positions, and leaves the target
        // array untouched.
        for (const auto& field : positions) {
            m_written += field.second.size();
        }
        return S_OK;
    }

    std::size_t Written() const { return m_written; }

private:
    CSmartString m_symbol;
    std::map<CSmartString, QUIL::Variant> m_values;
    // Never reset, so it grows over all iterations.
    std::size_t m_written = 0;
};

void RunMergeMixData(benchmark::State& state) {
    constexpr int kSubscriptions = 1000;
    const auto symbols = Names("SYM", kSubscriptions);
    const auto fields = Names("FIELD", kFields);
    CMixElementsMerger merger;
    // Owns the subscriptions, while the list below holds bare pointers to them. Growth of this
    // vector moves the unique_ptrs but not the objects, so those pointers stay valid.
    std::vector<std::unique_ptr<CountingSubscription>> owned;
    std::list<IMergeSymbolSubscription*> subscriptions;
    for (int s = 0; s < kSubscriptions; ++s) {
        for (int f = 0; f < kFields; ++f) {
            // Positions count from 1: the first symbol and field get 1, 1 and the last get 1000,
            // 10. The merger is filled once, before the timed loop.
            merger.AddSymbolFieldPositions(symbols[s], fields[f], s + 1, f + 1);
        }
        owned.push_back(std::make_unique<CountingSubscription>(symbols[s]));
        subscriptions.push_back(owned.back().get());
    }
    for (auto _ : state) {
        if (merger.MergeMixData(nullptr, subscriptions) != S_OK) {
            state.SkipWithError("MergeMixData failed");
            return;
        }
    }
    // Reads one total after the loop so that the counting has a visible use.
    benchmark::DoNotOptimize(owned.front()->Written());
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSubscriptions * kFields);
}

void RunAddSymbolFieldPositions(benchmark::State& state) {
    constexpr int kSymbols = 10000;  // 10^5 pairs with the fields
    const auto symbols = Names("SYM", kSymbols);
    const auto fields = Names("FIELD", kFields);
    for (auto _ : state) {
        // Each iteration starts from an empty merger, so every pair is a new entry. Building it
        // comes before the clock starts and destroying it after the time is reported, so neither
        // is counted.
        auto merger = std::make_unique<CMixElementsMerger>();
        const auto start = Clock::now();
        for (int s = 0; s < kSymbols; ++s) {
            for (int f = 0; f < kFields; ++f) {
                merger->AddSymbolFieldPositions(symbols[s], fields[f], s + 1, f + 1);
            }
        }
        state.SetIterationTime(SecondsSince(start));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kSymbols * kFields);
}

}  // namespace

void RegisterPositionBenchmarks() {
    benchmark::RegisterBenchmark("position/merge_mix_data", RunMergeMixData)->Unit(benchmark::kMicrosecond);
    // UseManualTime makes the library take the seconds given to SetIterationTime; without it the
    // construction and destruction of each merger would be timed too. The first benchmark has no
    // setup inside its loop and uses the library's own timer.
    benchmark::RegisterBenchmark("position/add_symbol_field_positions", RunAddSymbolFieldPositions)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace bench
