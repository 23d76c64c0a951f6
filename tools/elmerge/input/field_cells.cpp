#include "input/field_cells.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "input/fields.h"
#include "output/cell_layout.h"
#include "utf8/utf8.h"

namespace elmerge {
namespace {

// A whole number of up to kDecimalDigits digits, an optional minus sign before them, as a decimal cell;
// nullopt for anything else and for zero (ParseInteger's, or a negative zero, left to ParseNumber).
std::optional<QUIL::Variant> WholeDecimalCell(std::string_view text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string_view digits = text.substr(negative ? 1 : 0);
    if (digits.empty() || digits.size() > kDecimalDigits ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    DecimalMagnitude magnitude = 0;
    for (const char c : digits) {
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
    }
    if (magnitude == 0) {
        return std::nullopt;
    }
    constexpr auto kLargestInteger = static_cast<DecimalMagnitude>(INT64_MAX);
    if (magnitude <= kLargestInteger + (negative ? 1 : 0)) {
        // Zeros in front made the text too long for ParseInteger: a 64-bit integer as any other.
        return IntegerCell(negative ? static_cast<std::int64_t>(0 - magnitude)
                                    : static_cast<std::int64_t>(magnitude));
    }
    QUIL::Variant cell;
    auto* bytes = reinterpret_cast<unsigned char*>(static_cast<VARIANT*>(&cell));
    const auto high = static_cast<std::uint32_t>(magnitude >> 64);
    const auto low = static_cast<std::uint64_t>(magnitude);
    bytes[kDecimalScale] = 0;
    bytes[kDecimalSign] = negative ? kDecimalNegative : 0;
    std::memcpy(bytes + kDecimalHigh, &high, sizeof high);
    std::memcpy(bytes + kDecimalLow, &low, sizeof low);
    cell.vt = VT_DECIMAL;
    return cell;
}

}  // namespace

QUIL::Variant TextCell(std::string_view utf8) {
    const std::wstring wide = QUIL::Platform::WidenUtf8(utf8);
    QUIL::Variant cell;
    cell.bstrVal = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    if (cell.bstrVal == nullptr) {
        throw QUIL::VariantError(E_OUTOFMEMORY);
    }
    cell.vt = VT_BSTR;
    return cell;
}

QUIL::Variant IntegerCell(std::int64_t value) {
    QUIL::Variant cell;
    cell.vt = VT_I8;
    cell.llVal = value;
    return cell;
}

QUIL::Variant ValueCell(std::string_view utf8) {
    if (utf8.empty()) {
        return QUIL::Variant();
    }
    // Most fields hold a decimal point: only a field of digits can be a whole number.
    const bool digitsOnly =
        std::all_of(utf8.begin(), utf8.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-'; });
    if (digitsOnly) {
        if (const std::optional<std::int64_t> integer = ParseInteger(utf8)) {
            return IntegerCell(*integer);
        }
        if (std::optional<QUIL::Variant> decimal = WholeDecimalCell(utf8)) {
            return std::move(*decimal);
        }
    }
    if (const std::optional<double> number = ParseNumber(utf8)) {
        return QUIL::Variant(*number);
    }
    return TextCell(utf8);
}

}  // namespace elmerge
