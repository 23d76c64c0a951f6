/*
 * Implements the cell operations that may allocate, release or fail. Each cell is the sole owner
 * of its string, so copies duplicate it and moves empty their source. Failed copies and
 * allocations meet in Fail, which leaves a valid VT_ERROR cell before throwing.
 */
#include "quil/variant.h"

#include <cstdio>

namespace QUIL {
namespace {

[[noreturn]] void Fail(VARIANT& cell, HRESULT error) {
    // Releases the payload first, because scode shares the union with the string pointer and would
    // overwrite it.
    VariantClear(&cell);
    cell.vt = VT_ERROR;
    cell.scode = error;
    throw VariantError(error);
}

}  // namespace

VariantError::VariantError(HRESULT error) noexcept : m_error(error), m_message{} {
    std::snprintf(m_message, sizeof(m_message), "variant operation failed: 0x%08X",
                  static_cast<unsigned>(error));
}

Variant::Variant(double value, VARTYPE tag) noexcept : Variant() {
    if (tag == VT_DATE) {
        vt = VT_DATE;
        date = value;
    } else {
        vt = VT_R8;
        dblVal = value;
    }
}

Variant::Variant(std::int32_t value) noexcept : Variant() {
    vt = VT_I4;
    lVal = value;
}

Variant::Variant(const wchar_t* text) : Variant() {
    *this = text;
}

Variant& Variant::operator=(const Variant& other) {
    // Self-assignment must stop here, as CopyFrom may hand both sides to memcpy, which forbids
    // overlap.
    if (this != &other) {
        CopyFrom(other);
    }
    return *this;
}

Variant& Variant::operator=(const VARIANT& other) {
    if (this != &other) {
        CopyFrom(other);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& other) noexcept {
    if (this != &other) {
        VariantClear(this);
        static_cast<VARIANT&>(*this) = other;
        // Resets the source without freeing: the string now belongs to this cell, and a second
        // owner would free it twice.
        VariantInit(&other);
    }
    return *this;
}

Variant& Variant::operator=(const wchar_t* text) {
    if (vt == VT_BSTR && text != nullptr && bstrVal == text) {
        return *this;
    }
    Clear();
    BSTR copy = SysAllocString(text);
    // A null result is a failure only for non-null text; null text legitimately gives the null
    // string.
    if (copy == nullptr && text != nullptr) {
        Fail(*this, E_OUTOFMEMORY);
    }
    vt = VT_BSTR;
    bstrVal = copy;
    return *this;
}

void Variant::Clear() {
    const HRESULT cleared = VariantClear(this);
    if (FAILED(cleared)) {
        throw VariantError(cleared);
    }
}

void Variant::CopyThroughPlatform(const VARIANT& other) {
    const HRESULT copied = VariantCopy(this, const_cast<VARIANT*>(&other));
    if (FAILED(copied)) {
        Fail(*this, copied);
    }
}

}  // namespace QUIL
