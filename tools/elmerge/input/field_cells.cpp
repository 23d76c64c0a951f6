#include "input/field_cells.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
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

// The powers of ten up to 10^15, each held exactly by a double too.
constexpr auto kPowersOfTen = [] {
    std::array<std::uint64_t, 16> powers{};
    std::uint64_t power = 1;
    for (std::uint64_t& each : powers) {
        each = power;
        power *= 10;
    }
    return powers;
}();

// Up to this many digits make a whole number below 2^53, held exactly by a double.
constexpr std::size_t kExactDigits = 15;
// Up to this many digits make a whole number that fits in 64 bits.
constexpr std::size_t kIntegerDigits = 18;

// The digits at text[pos] on, as a whole number; pos moves past them.
std::uint64_t ReadDigitRun(std::string_view text, std::size_t& pos) {
    std::uint64_t value = 0;
    for (; pos < text.size(); ++pos) {
        const unsigned digit = static_cast<unsigned char>(text[pos]) - unsigned{'0'};
        if (digit > 9) {
            break;
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

bool ReadPlainNumberCell(std::string_view text, VARIANT& cell) {
    const bool negative = !text.empty() && text[0] == '-';
    std::size_t pos = negative ? 1 : 0;
    const std::size_t start = pos;
    const std::uint64_t whole = ReadDigitRun(text, pos);
    const std::size_t wholeDigits = pos - start;
    if (wholeDigits == 0) {
        return false;
    }
    if (pos == text.size()) {
        if (wholeDigits > kIntegerDigits || (negative && whole == 0)) {
            return false;  // beyond 18 digits, or a negative zero: a decimal cell or a double
        }
        cell.vt = VT_I8;
        cell.llVal = negative ? -static_cast<std::int64_t>(whole) : static_cast<std::int64_t>(whole);
        return true;
    }
    if (text[pos] != '.') {
        return false;
    }
    const std::size_t point = ++pos;
    const std::uint64_t fraction = ReadDigitRun(text, pos);
    const std::size_t fractionDigits = pos - point;
    if (pos != text.size() || fractionDigits == 0 || wholeDigits + fractionDigits > kExactDigits) {
        return false;
    }
    // The digits and the power of ten are exact doubles, so their quotient is the double nearest the
    // number, as any correct reading gives it.
    const std::uint64_t power = kPowersOfTen[fractionDigits];
    const double value = static_cast<double>(whole * power + fraction) / static_cast<double>(power);
    cell.vt = VT_R8;
    cell.dblVal = negative ? -value : value;
    return true;
}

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
    QUIL::Variant cell;
    if (utf8.empty() || ReadPlainNumberCell(utf8, cell)) {
        return cell;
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

QUIL::Row DatedValueRow(const std::vector<CCsvField>& fields, std::size_t dateColumn, double date) {
    auto row = std::make_shared<std::vector<QUIL::Variant>>(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        QUIL::Variant& cell = (*row)[i];
        const std::string_view text = fields[i].text;
        if (i == dateColumn) {
            cell.vt = VT_DATE;
            cell.date = date;
        } else if (!text.empty() && !ReadPlainNumberCell(text, cell)) {
            cell = ValueCell(text);
        }
    }
    return row;
}

}  // namespace elmerge
