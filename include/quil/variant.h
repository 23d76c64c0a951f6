// QUIL::Variant: one table cell, an OLE Automation VARIANT that owns its payload.
//
//   QUIL::Variant price(101.25);            // VT_R8
//   QUIL::Variant day(45000.0, VT_DATE);    // a day count, one day being 1.0
//   QUIL::Variant note(L"#N/A");            // VT_BSTR, a new copy of the text
//   QUIL::Variant again = note;             // deep copy: the string is duplicated
//
// Copies are deep. A copy that fails leaves the target VT_ERROR holding the failure code and throws
// QUIL::VariantError with that code; a string allocation that fails leaves VT_ERROR with E_OUTOFMEMORY and
// throws it. Moves steal the payload and never throw.
#ifndef QUIL_VARIANT_H
#define QUIL_VARIANT_H

#include <cstdint>
#include <cstring>
#include <exception>

#include "quil/export.h"
#include "quil/platform.h"

namespace QUIL {

// The failure of a cell operation, carrying its HRESULT.
class QUIL_API VariantError : public std::exception {
public:
    explicit VariantError(HRESULT error) noexcept;
    HRESULT Error() const noexcept { return m_error; }
    const char* what() const noexcept override { return m_message; }

private:
    HRESULT m_error;
    char m_message[48];  // no allocation: the failure may be an exhausted heap
};

class QUIL_API Variant : public VARIANT {
public:
    // Every byte zero, as VariantInit leaves a cell: VT_EMPTY. Inline, like the copy of a plain value and
    // the destruction of one, because a merge makes and drops cells by the million.
    Variant() noexcept : VARIANT() {}
    Variant(const Variant& other) : Variant(static_cast<const VARIANT&>(other)) {}
    // A plain value is taken byte for byte; any other starts from VT_EMPTY and goes through VariantCopy.
    Variant(const VARIANT& other) : VARIANT(other) {  // NOLINT(google-explicit-constructor)
        if (!IsInlineValue(vt)) {
            static_cast<VARIANT&>(*this) = VARIANT();
            CopyThroughPlatform(other);
        }
    }
    Variant(Variant&& other) noexcept : VARIANT(other) { static_cast<VARIANT&>(other) = VARIANT(); }
    // A VT_DATE cell when vt is VT_DATE, else a VT_R8 cell.
    Variant(double value, VARTYPE vt = VT_R8) noexcept;  // NOLINT(google-explicit-constructor)
    Variant(std::int32_t value) noexcept;                // NOLINT(google-explicit-constructor)
    // A VT_BSTR cell holding a new copy of text (a null text is the null string).
    Variant(const wchar_t* text);  // NOLINT(google-explicit-constructor)
    // A plain value owns nothing: only the other tags need VariantClear to release their payload.
    ~Variant() {
        if (!IsInlineValue(vt)) {
            VariantClear(this);
        }
    }

    Variant& operator=(const Variant& other);
    Variant& operator=(const VARIANT& other);
    Variant& operator=(Variant&& other) noexcept;
    // Clears the cell and makes it a VT_BSTR holding a new copy of text, unless the cell already holds
    // that very string (the same pointer), which leaves it as it is.
    Variant& operator=(const wchar_t* text);

    // Releases the payload and leaves VT_EMPTY; throws VariantError when the clear fails.
    void Clear();

private:
    // The tags whose payload is a plain value held in the union: the cell copies and drops them inline, on
    // every platform. VT_DECIMAL is plain too, but its payload overlays the tag and the reserved words, so it
    // is left to the platform's own VariantCopy and VariantClear.
    static bool IsInlineValue(VARTYPE tag) noexcept {
        constexpr std::uint32_t kPlain = (1u << VT_EMPTY) | (1u << VT_NULL) | (1u << VT_I2) | (1u << VT_I4) |
                                         (1u << VT_R4) | (1u << VT_R8) | (1u << VT_CY) | (1u << VT_DATE) |
                                         (1u << VT_ERROR) | (1u << VT_BOOL) | (1u << VT_I1) | (1u << VT_UI1) |
                                         (1u << VT_UI2) | (1u << VT_UI4) | (1u << VT_I8) | (1u << VT_UI8) |
                                         (1u << VT_INT) | (1u << VT_UINT);
        return tag < 32 && ((kPlain >> tag) & 1u) != 0;
    }

    // Copies a plain value in place (the hot path of every merge); anything else goes through VariantCopy.
    void CopyFrom(const VARIANT& other) {
        if (IsInlineValue(vt) && IsInlineValue(other.vt)) {
            std::memcpy(static_cast<VARIANT*>(this), &other, sizeof(VARIANT));
        } else {
            CopyThroughPlatform(other);
        }
    }
    void CopyThroughPlatform(const VARIANT& other);
};

}  // namespace QUIL

#endif  // QUIL_VARIANT_H
