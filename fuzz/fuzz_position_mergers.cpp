// Fuzz target: a bounded sequence of operations on two mix mergers and two symbol index mergers, checked
// against a plain model of what each operation records. The subscriptions are fakes whose symbols, values
// and results come from the input; each one records how it was called.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "documented_errors.h"
#include "fuzz_cells.h"
#include "fuzz_input.h"
#include "quil/element_merge.h"

namespace {

using QUIL::Variant;
using QUIL::DataProvider::Instrument::CElementsMerger;
using QUIL::DataProvider::Instrument::CMixElementsMerger;
using QUIL::DataProvider::Instrument::CNARQElementsMerger;
using QUIL::DataProvider::Instrument::CNARQStreamElementsMerger;
using QUIL::DataProvider::Instrument::CPosition;
using QUIL::DataProvider::Instrument::IMergeSubscription;
using QUIL::DataProvider::Instrument::IMergeSymbolSubscription;

// Inputs above this size are rejected before anything is decoded.
constexpr std::size_t kMaxInputBytes = 4096;
// Bounds the work of one input: Run stops here even when input is left.
constexpr int kMaxOperations = 64;
constexpr int kMaxListLength = 6;

using PositionList = std::vector<std::pair<int, int>>;
using FieldModel = std::map<std::wstring, PositionList>;
using MixModel = std::map<std::wstring, FieldModel>;
using IndexModel = std::map<std::wstring, std::vector<int>>;

// Draws from a small fixed list unless OneIn(4) holds, so that symbols and fields coincide between
// operations and lookups hit recorded entries. The '@' texts exercise the fallback in
// CMixSlot::Lookup: "A@X@Y" can reach what was recorded for "A".
std::wstring DecodeText(CFuzzInput& input) {
    static constexpr const wchar_t* kTexts[] = {L"",   L"A",     L"B",          L"A@X",  L"A@",
                                                L"@A", L"A@X@Y", L"BLANK_SYMB", L"LAST", L"BID"};
    if (!input.OneIn(4)) {
        return input.Pick(kTexts);
    }
    // L'\xD800' is a lone surrogate half, which is no valid character in UTF-16; merger and model
    // must still agree on such keys.
    static constexpr wchar_t kLetters[] = {L'A', L'B', L'@', L'\u00e9', L'\xD800', L'~'};
    std::wstring text;
    for (int length = input.Between(0, 4); length > 0; --length) {
        text += input.Pick(kLetters);
    }
    return text;
}

// Passes a bare pointer, so a text with a null inside would be cut there; DecodeText produces
// none.
CSmartString Smart(const std::wstring& text) {
    return CSmartString(text.c_str());
}

std::wstring Wide(const CSmartString& text) {
    return std::wstring(text.c_str(), text.Length());
}

// Equality of type and content, without any conversion between types.
bool SameCell(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) {
        return false;
    }
    if (a.vt == VT_BSTR) {
        // SysStringByteLen gives 0 for a null BSTR, so null and empty strings compare equal and
        // memcmp never receives a null pointer.
        const UINT length = SysStringByteLen(a.bstrVal);
        return length == SysStringByteLen(b.bstrVal) &&
               (length == 0 || std::memcmp(a.bstrVal, b.bstrVal, length) == 0);
    }
    // Compares the eight bytes of the union, so a double is matched by its bits: a NaN equals its
    // own copy, and 0.0 differs from -0.0.
    return a.llVal == b.llVal;
}

// A copy of the cell that the platform can make: what a merger's copy of it holds.
bool IsCopyable(const VARIANT& cell) {
    Variant probe;
    return SUCCEEDED(VariantCopy(&probe, &cell));
}

// Keeps the order of the list, so comparing the result with a model also checks the order of
// recording.
PositionList Pairs(const std::list<CPosition>& positions) {
    PositionList pairs;
    for (const CPosition& position : positions) {
        pairs.emplace_back(position.GetRow(), position.GetCol());
    }
    return pairs;
}

FieldModel FieldsOf(const std::map<CSmartString, std::list<CPosition>>& fields) {
    FieldModel model;
    for (const auto& [field, positions] : fields) {
        model[Wide(field)] = Pairs(positions);
    }
    return model;
}

// The constructor reads everything it needs from the input; the overrides then only hand out
// stored answers and record the call. Symbol(), Values() and Result() give the same answers
// without counting, so the model can consult them before or after the merger does.
class CFuzzSubscription final : public IMergeSymbolSubscription {
public:
    explicit CFuzzSubscription(CFuzzInput& input) : m_symbol(Smart(DecodeText(input))) {
        // S_FALSE is among the results because it is a success code that must still end
        // MergeMixData, as any result but S_OK does.
        static constexpr HRESULT kResults[] = {S_OK, S_OK, S_OK, S_FALSE, E_FAIL, E_POINTER};
        for (int count = input.Between(0, 3); count > 0; --count) {
            const CSmartString field = Smart(DecodeText(input));
            // A repeated field keeps its last value, so the map may hold fewer entries than were
            // decoded.
            m_values.insert_or_assign(field, DecodeCell(input));
        }
        m_handsNoMap = input.OneIn(16);
        m_result = input.Pick(kResults);
    }

    // Hands out the address of the member itself, so a caller that consumes the values empties
    // this map; GetValues checks its size afterwards.
    void GetFieldValues(std::map<CSmartString, Variant>** values) override {
        ++m_valueCalls;
        *values = m_handsNoMap ? nullptr : &m_values;
    }
    const CSmartString& GetSymbol() override {
        ++m_symbolCalls;
        return m_symbol;
    }
    HRESULT MergeData(std::map<CSmartString, std::list<CPosition>>& positions, SAFEARRAY* target) override {
        ++m_mergeCalls;
        // Copied during the call, since the map belongs to the merger and may change later.
        m_received = FieldsOf(positions);
        m_target = target;
        return m_result;
    }

    std::wstring Symbol() const { return Wide(m_symbol); }
    const std::map<CSmartString, Variant>* Values() const { return m_handsNoMap ? nullptr : &m_values; }
    HRESULT Result() const { return m_result; }

    // Public for the scenario to check after a call; the counts start at 0 and are never reset, as
    // each operation builds new subscriptions.
    int m_valueCalls = 0;
    int m_symbolCalls = 0;
    int m_mergeCalls = 0;
    FieldModel m_received;
    SAFEARRAY* m_target = nullptr;

private:
    CSmartString m_symbol;
    std::map<CSmartString, Variant> m_values;
    bool m_handsNoMap = false;
    HRESULT m_result = S_OK;
};

// A mix merger beside the model of what it has recorded.
struct CMixSlot {
    // Whatever is done to the merger must be repeated on the model in the same step, or later
    // checks fail.
    CMixElementsMerger merger;
    MixModel model;

    // The recorded fields that a subscription's symbol reaches: its own, or those of its part before the
    // first '@'; null when neither is recorded.
    const FieldModel* Lookup(const std::wstring& symbol) const {
        // An exact match wins: with both "A@X" and "A" recorded, "A@X" gets its own fields.
        auto found = model.find(symbol);
        if (found == model.end()) {
            const std::size_t at = symbol.find(L'@');
            if (at == std::wstring::npos) {
                return nullptr;
            }
            // Only the first '@' cuts: "A@X@Y" is tried whole and then as "A", never as "A@X".
            found = model.find(symbol.substr(0, at));
            if (found == model.end()) {
                return nullptr;
            }
        }
        return &found->second;
    }
};

// A symbol index merger beside its model.
struct CIndexModel {
    IndexModel symbols;
    IndexModel fields;
    // The distinct symbols in order of first occurrence, until EditUniqueSymbols changes them
    // independently of the indexes.
    std::vector<std::wstring> unique;
    // Kept from the last Initialize, because ResetSymbols passes no base and numbering must go on
    // from the same one.
    bool symbolsFromOne = false;

    // Rebuilds the symbol side only; the field indexes stay. The list A, B, A numbered from 1
    // gives A {1, 3}, B {2} and the distinct symbols A, B.
    void Reset(const std::vector<std::wstring>& list) {
        symbols.clear();
        unique.clear();
        int index = symbolsFromOne ? 1 : 0;
        for (const std::wstring& symbol : list) {
            std::vector<int>& indexes = symbols[symbol];
            indexes.push_back(index++);
            // A size of 1 just after the push means that this is the symbol's first occurrence.
            if (indexes.size() == 1) {
                unique.push_back(symbol);
            }
        }
    }

    // Takes the base class, so the same checks serve the plain and the streaming merger. Run it
    // after every change to either, to catch a divergence at the step that caused it.
    void Check(CNARQElementsMerger& merger) const {
        FuzzCheck(Indexes(merger.GetSymbolIndexes()) == symbols, "symbol indexes differ from the model");
        FuzzCheck(Indexes(merger.GetFieldIndexes()) == fields, "field indexes differ from the model");
        std::vector<std::wstring> actual;
        for (const CSmartString& symbol : merger.GetMergerUniqueSymbolList()) {
            actual.push_back(Wide(symbol));
        }
        FuzzCheck(actual == unique, "distinct symbols differ from the model");
        FuzzCheck(!merger.IsPartialTable(), "a symbol index merger reports a partial table");
    }

    static IndexModel Indexes(const CNARQElementsMerger::IndexMap& map) {
        IndexModel model;
        for (const auto& [text, indexes] : map) {
            model[Wide(text)] = std::vector<int>(indexes.begin(), indexes.end());
        }
        return model;
    }
};

// Holds the mergers, their models and the collected values for one input. Operations build on what
// earlier ones left, so a failure may need the whole sequence to reproduce.
class CPositionScenario {
public:
    explicit CPositionScenario(CFuzzInput& input) : m_input(input) {}

    void Run() {
        // Ends at whichever comes first, the end of the input or the operation limit.
        for (int done = 0; m_input.More() && done < kMaxOperations; ++done) {
            Step();
        }
    }

private:
    // Count must stay last, as it is the bound for decoding. Adding or moving an operation changes
    // what saved inputs decode to.
    enum class Operation : unsigned {
        AddPositions,
        GetPositions,
        GetValues,
        MergeMixData,
        CopyMix,
        AssignMix,
        Initialize,
        ResetSymbols,
        EditUniqueSymbols,
        CopyIndexMerger,
        AssignIndexMerger,
        CompareValues,
        Count,
    };

    void Step() {
        switch (static_cast<Operation>(m_input.Below(static_cast<unsigned>(Operation::Count)))) {
            case Operation::AddPositions:
                return AddPositions(Mix());
            case Operation::GetPositions:
                return GetPositions(Mix());
            case Operation::GetValues:
                return GetValues(Mix());
            case Operation::MergeMixData:
                return MergeMixData(Mix());
            case Operation::CopyMix: {
                // The source may be slot 0 itself: the new slot is complete before the assignment
                // destroys the old one. The copy must then work without its source.
                CMixSlot& source = Mix();
                m_mix[0] =
                    std::make_unique<CMixSlot>(CMixSlot{CMixElementsMerger(source.merger), source.model});
                return;
            }
            case Operation::AssignMix: {
                CMixSlot& target = Mix();
                const CMixSlot& source = Mix();  // the same slot now and then: assignment to itself
                target.merger = source.merger;
                // The copy is complete before the target's model is replaced, also when both are
                // the same slot.
                target.model = MixModel(source.model);
                return;
            }
            case Operation::Initialize:
                return Initialize();
            case Operation::ResetSymbols:
                return ResetSymbols();
            case Operation::EditUniqueSymbols:
                return EditUniqueSymbols();
            case Operation::CopyIndexMerger:
                return CopyIndexMerger();
            case Operation::AssignIndexMerger:
                return AssignIndexMerger();
            case Operation::CompareValues:
                return ComparePositionsAndAreas();
            case Operation::Count:
                return;
        }
    }

    // Each call reads the input and may pick another slot, so an operation calls it once and
    // passes the reference on.
    CMixSlot& Mix() { return *m_mix[m_input.Below(2)]; }

    void AddPositions(CMixSlot& slot) {
        const std::wstring symbol = DecodeText(m_input);
        const std::wstring field = DecodeText(m_input);
        const long row = m_input.SmallOrExtreme(-2, 6);
        const long col = m_input.SmallOrExtreme(-2, 6);
        slot.merger.AddSymbolFieldPositions(Smart(symbol), Smart(field), row, col);
        PositionList& positions = slot.model[symbol][field];
        const std::pair<int, int> position(static_cast<int>(row), static_cast<int>(col));
        // A position is recorded once per symbol and field: adding (1, 2) twice leaves one entry,
        // at its first place in the order.
        if (std::find(positions.begin(), positions.end(), position) == positions.end()) {
            positions.push_back(position);
        }
    }

    void GetPositions(CMixSlot& slot) {
        const std::wstring symbol = DecodeText(m_input);
        const std::wstring field = DecodeText(m_input);
        // A marker outside the small range that AddPositions draws from. It must survive S_FALSE,
        // and it must be gone after S_OK, since the list is then compared whole with the model.
        std::list<CPosition> positions{CPosition(-7, -7)};
        const HRESULT result = slot.merger.GetSymbolFieldPositions(Smart(symbol), Smart(field), positions);
        const auto fields = slot.model.find(symbol);
        // A pair counts as recorded even with no positions, as GetValues leaves behind; the call
        // must then return S_OK and an empty list.
        const bool recorded = fields != slot.model.end() && fields->second.contains(field);
        if (!recorded) {
            FuzzCheck(result == S_FALSE, "an unrecorded pair was found");
            FuzzCheck(Pairs(positions) == PositionList{{-7, -7}}, "S_FALSE changed the positions");
            return;
        }
        FuzzCheck(result == S_OK, "a recorded pair was not found");
        FuzzCheck(Pairs(positions) == fields->second.at(field), "positions differ from the model");
    }

    // Predicts the entries the call sets, in order, and whether a copy fails on the way.
    void GetValues(CMixSlot& slot) {
        CFuzzSubscription subscription(m_input);
        const bool consume = m_input.Bool();
        // The subscript records the symbol when it is new, as the merger is expected to, even if
        // the subscription hands out no map. There is no '@' fallback here: with only "A"
        // recorded, "A@X" collects nothing but is recorded from now on, and a later Lookup finds
        // it instead of "A".
        FieldModel& fields = slot.model[subscription.Symbol()];
        std::map<std::pair<long, long>, Variant> expected;
        std::optional<std::pair<long, long>> failedCopy;  // left holding the failure, as failed copies are
        if (const auto* values = subscription.Values()) {
            for (const auto& [field, value] : *values) {
                // Records an unknown field with an empty list, again matching the merger.
                const PositionList& positions = fields[Wide(field)];
                // A value without positions is never copied, so it cannot fail.
                if (!positions.empty() && !IsCopyable(value)) {
                    // Every copy of a value fails alike, so the first position is the one that
                    // fails.
                    failedCopy = positions.front();
                    // An earlier field may have set this same cell; the failure overwrites it, so
                    // that value is no longer expected.
                    expected.erase(*failedCopy);
                    // The fields after the failure are not reached, so the model must not record
                    // them either.
                    break;
                }
                for (const auto& [row, col] : positions) {
                    // When two fields share a cell, the later one in map order wins.
                    expected[{row, col}] = value;
                }
            }
        }
        // Taken before the call, which may empty the map.
        const std::size_t valuesBefore = subscription.Values() != nullptr ? subscription.Values()->size() : 0;
        bool threw = false;
        try {
            FuzzCheck(slot.merger.GetValuesAndPositionForSymbol(&subscription, m_values, consume) == S_OK,
                      "GetValuesAndPositionForSymbol did not return S_OK");
        } catch (const QUIL::VariantError&) {
            threw = true;
        }
        FuzzCheck(threw == failedCopy.has_value(), "a value copy failed other than predicted");
        if (failedCopy) {
            FuzzCheck(m_values.at(*failedCopy).vt == VT_ERROR, "a failed copy left its target as it was");
        }
        FuzzCheck(subscription.m_valueCalls == 1 && subscription.m_symbolCalls == 1,
                  "the subscription's values and symbol were not asked for once each");
        // Checks only the entries this call sets, since m_values also keeps those of earlier
        // calls.
        for (const auto& [key, value] : expected) {
            FuzzCheck(m_values.contains(key) && SameCell(m_values.at(key), value),
                      "a collected value differs from the subscription's");
        }
        if (subscription.Values() != nullptr) {
            // A failed copy must leave all the subscription's values in place, even when consuming
            // was asked for.
            const bool emptied = consume && !threw;
            FuzzCheck(subscription.Values()->size() == (emptied ? 0 : valuesBefore),
                      "the subscription's values were consumed other than asked");
        }
    }

    // Replays the expected walk over the subscriptions in list order. With every symbol recorded
    // and the results S_OK, S_FALSE, S_OK, the merge counts are 1, 1, 0 and the call returns
    // S_FALSE.
    void MergeMixData(CMixSlot& slot) {
        // Owns the subscriptions during the call; the list holds plain pointers in the same order.
        std::vector<std::unique_ptr<CFuzzSubscription>> owned;
        std::list<IMergeSymbolSubscription*> subscriptions;
        for (int count = m_input.Between(0, 4); count > 0; --count) {
            owned.push_back(std::make_unique<CFuzzSubscription>(m_input));
            subscriptions.push_back(owned.back().get());
        }
        auto* const target = reinterpret_cast<SAFEARRAY*>(&owned);  // passed through, never read
        const HRESULT result = slot.merger.MergeMixData(target, subscriptions);

        HRESULT expected = S_OK;
        // With nothing recorded, no subscription is merged and the result stays S_OK, whatever the
        // symbols are.
        bool stopped = slot.model.empty();
        for (const auto& subscription : owned) {
            // A blank symbol is passed over without ending the walk or changing the result.
            const bool blank = subscription->Symbol() == L"BLANK_SYMB";
            const FieldModel* fields = stopped || blank ? nullptr : slot.Lookup(subscription->Symbol());
            const bool merges = !stopped && !blank && fields != nullptr;
            FuzzCheck(subscription->m_mergeCalls == (merges ? 1 : 0),
                      "a subscription was merged other than once");
            if (merges) {
                FuzzCheck(subscription->m_received == *fields, "a subscription received the wrong positions");
                FuzzCheck(subscription->m_target == target, "the target was not passed through");
            }
            // Comes after the count check because the subscription that ends the walk has itself
            // been merged, unless its symbol was not found. That case gives E_FAIL; otherwise its
            // own result is returned.
            if (!stopped && !blank && (fields == nullptr || subscription->Result() != S_OK)) {
                expected = fields == nullptr ? E_FAIL : subscription->Result();
                stopped = true;
            }
        }
        FuzzCheck(result == expected, "MergeMixData returned another result than the model");
    }

    void ComparePositionsAndAreas() {
        // Read in a statement of its own: the order in which constructor arguments are evaluated
        // is unspecified, and two reads there could decode one input differently between
        // compilers.
        const int row = m_input.SmallOrExtreme(-2, 2);
        const CPosition a(row, m_input.SmallOrExtreme(-2, 2));
        CPosition b;
        b.SetRow(m_input.SmallOrExtreme(-2, 2));
        b.SetCol(m_input.SmallOrExtreme(-2, 2));
        const auto pairA = std::make_pair(a.GetRow(), a.GetCol());
        const auto pairB = std::make_pair(b.GetRow(), b.GetCol());
        // Pairs compare by their first member, then their second: (0, 5) comes before (1, 0).
        FuzzCheck((a < b) == (pairA < pairB) && (a == b) == (pairA == pairB) && (a != b) == (pairA != pairB),
                  "positions compare other than row, then column");
        // Braces evaluate left to right, so both reads may stand in one initializer.
        const SIZE area{m_input.SmallOrExtreme(-1, 1), m_input.SmallOrExtreme(-1, 1)};
        // Only a zero size means no limit; a negative side counts as one, so (-1, 0) must give
        // true.
        FuzzCheck(CElementsMerger::NeedToLimitDisplayArea(area) == (area.cx != 0 || area.cy != 0),
                  "NeedToLimitDisplayArea differs from the area's size");
    }

    std::vector<std::wstring> DecodeList() {
        std::vector<std::wstring> list;
        for (int length = m_input.Between(0, kMaxListLength); length > 0; --length) {
            list.push_back(DecodeText(m_input));
        }
        return list;
    }

    static CSmartStringList SmartList(const std::vector<std::wstring>& list) {
        CSmartStringList smart;
        for (const std::wstring& text : list) {
            smart.push_back(Smart(text));
        }
        return smart;
    }

    // Slot 0 is a plain index merger, slot 1 a streaming one; both are checked through the base class.
    unsigned IndexSlot() { return m_input.Below(2); }
    // CopyIndexMerger replaces these objects, so fetch the reference anew rather than keeping it
    // between operations.
    CNARQElementsMerger& IndexMerger(unsigned slot) {
        return slot == 0 ? static_cast<CNARQElementsMerger&>(*m_plain) : *m_stream;
    }

    void Initialize() {
        const unsigned slot = IndexSlot();
        const std::vector<std::wstring> symbols = DecodeList();
        const std::vector<std::wstring> fields = DecodeList();
        const bool fieldsFromOne = m_input.Bool();
        const bool symbolsFromOne = m_input.Bool();
        const SIZE area{m_input.SmallOrExtreme(-1, 3), m_input.SmallOrExtreme(-1, 3)};
        // The fourth flag and the area are varied but not modelled: the indexes must come out the
        // same whatever they are.
        IndexMerger(slot).Initialize(SmartList(symbols), SmartList(fields), fieldsFromOne, m_input.Bool(),
                                     symbolsFromOne, area);
        CIndexModel& model = m_indexModels[slot];
        // Must be set before Reset, which numbers from it.
        model.symbolsFromOne = symbolsFromOne;
        model.Reset(symbols);
        int index = fieldsFromOne ? 1 : 0;
        for (const std::wstring& field : fields) {
            // Field indexes add up over calls, unlike the symbol indexes: initializing twice with
            // the field "BID" numbered from 0 leaves it {0, 0}.
            model.fields[field].push_back(index++);
        }
        model.Check(IndexMerger(slot));
    }

    void ResetSymbols() {
        const unsigned slot = IndexSlot();
        const std::vector<std::wstring> symbols = DecodeList();
        IndexMerger(slot).ResetSymbols(SmartList(symbols));
        m_indexModels[slot].Reset(symbols);
        m_indexModels[slot].Check(IndexMerger(slot));
    }

    // Changes the distinct list through the merger's own reference. The symbol indexes must not
    // follow, and NotifyChainDetected must leave everything that Check reads unchanged.
    void EditUniqueSymbols() {
        const unsigned slot = IndexSlot();
        CSmartStringList& unique = IndexMerger(slot).GetMergerUniqueSymbolList();
        if (m_input.Bool()) {
            unique.clear();
            m_indexModels[slot].unique.clear();
        } else {
            const std::wstring symbol = DecodeText(m_input);
            unique.push_back(Smart(symbol));
            m_indexModels[slot].unique.push_back(symbol);
        }
        IndexMerger(slot).NotifyChainDetected();
        m_indexModels[slot].Check(IndexMerger(slot));
    }

    void CopyIndexMerger() {
        if (m_input.Bool()) {
            const unsigned source = IndexSlot();
            // From the streaming merger this copies only the base part. From the plain one, the
            // copy is complete before its source is destroyed.
            m_plain = std::make_unique<CNARQElementsMerger>(IndexMerger(source));
            m_indexModels[0] = m_indexModels[source];
        } else {
            m_stream = std::make_unique<CNARQStreamElementsMerger>(*m_stream);
        }
        // A copy must point to the same subscription object, not to one of its own.
        FuzzCheck(m_stream->GetSubscription() == &m_subscription, "a copy lost the subscription");
        m_indexModels[0].Check(*m_plain);
        m_indexModels[1].Check(*m_stream);
    }

    void AssignIndexMerger() {
        if (m_input.Bool()) {
            const unsigned source = IndexSlot();
            *m_plain = IndexMerger(source);  // from itself now and then
            m_indexModels[0] = CIndexModel(m_indexModels[source]);
        } else {
            // Starts with a different subscription, so that the check below proves the assignment
            // replaced it.
            CNARQStreamElementsMerger other(&m_otherSubscription);
            other = *m_stream;
            *m_stream = other;
            // Assigns the merger to itself through a reference; its state and subscription must
            // survive.
            const CNARQStreamElementsMerger& same = *m_stream;
            *m_stream = same;
            FuzzCheck(other.GetSubscription() == &m_subscription, "assignment lost the subscription");
        }
        m_indexModels[0].Check(*m_plain);
        m_indexModels[1].Check(*m_stream);
    }

    // Stands in where only the address of a subscription is compared.
    class CNoSubscription final : public IMergeSubscription {};

    CFuzzInput& m_input;
    std::array<std::unique_ptr<CMixSlot>, 2> m_mix{
        std::make_unique<CMixSlot>(),
        std::make_unique<CMixSlot>(CMixSlot{CMixElementsMerger(SIZE{3, 4}), MixModel()})};
    // Kept across GetValues calls, so new values also land on cells that are already filled.
    std::map<std::pair<long, long>, Variant> m_values;
    // Declared before m_stream, which holds its address, so that it is destroyed after it.
    CNoSubscription m_subscription;
    CNoSubscription m_otherSubscription;
    std::unique_ptr<CNARQElementsMerger> m_plain = std::make_unique<CNARQElementsMerger>();
    std::unique_ptr<CNARQStreamElementsMerger> m_stream =
        std::make_unique<CNARQStreamElementsMerger>(&m_subscription);
    std::array<CIndexModel, 2> m_indexModels;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) {
        return -1;  // not added to the corpus
    }
    CFuzzInput input(data, size);
    // A fresh scenario for each input, so no state passes from one run to the next. It keeps a
    // reference to input, which must outlive it.
    CPositionScenario(input).Run();
    return 0;
}
