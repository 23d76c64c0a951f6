// VARIANT operations of the stand-in platform. Plain values copy bitwise and strings are duplicated (the
// null string too: its copy is an empty string, as on Windows); the stand-in holds no interfaces, arrays or
// references, so every other tag fails with DISP_E_BADVARTYPE.
#include "quil/platform.h"

#include <cstdint>
#include <string>

namespace {

// The tags whose payload owns nothing, so a bitwise copy duplicates it (VT_DECIMAL included, as on the
// platform).
bool IsBitwiseValue(VARTYPE tag) {
    switch (tag) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_ERROR:
        case VT_BOOL:
        case VT_DECIMAL:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

bool IsSupported(VARTYPE tag) {
    return tag == VT_BSTR || IsBitwiseValue(tag);
}

// The integer a VARIANT of an integer tag holds; false for every other tag.
bool ReadInteger(const VARIANT& v, long long& value) {
    switch (v.vt) {
        case VT_I1:
            value = static_cast<std::int8_t>(v.iVal & 0xFF);  // NOLINT(bugprone-signed-char-misuse): signed
            return true;
        case VT_UI1:
            value = static_cast<std::uint8_t>(v.iVal & 0xFF);
            return true;
        case VT_I2:
            value = v.iVal;
            return true;
        case VT_UI2:
            value = static_cast<std::uint16_t>(v.iVal);
            return true;
        case VT_I4:
        case VT_INT:
            value = v.lVal;
            return true;
        case VT_UI4:
        case VT_UINT:
            value = static_cast<std::uint32_t>(v.lVal);
            return true;
        case VT_I8:
            value = v.llVal;
            return true;
        default:
            return false;
    }
}

// Builds the VT_BSTR form of source into result.
HRESULT ConvertToText(const VARIANT& source, VARIANT& result) {
    long long value = 0;
    std::wstring text;
    if (source.vt == VT_EMPTY) {
        // the empty text
    } else if (source.vt == VT_UI8) {
        text = std::to_wstring(static_cast<unsigned long long>(source.llVal));
    } else if (ReadInteger(source, value)) {
        text = std::to_wstring(value);
    } else {
        return DISP_E_TYPEMISMATCH;
    }
    result.vt = VT_BSTR;
    result.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return result.bstrVal == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace

extern "C" {

void VariantInit(VARIANT* pvarg) {
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
    pvarg->llVal = 0;
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (pvarg == nullptr) {
        return E_INVALIDARG;
    }
    if (!IsSupported(pvarg->vt)) {
        return DISP_E_BADVARTYPE;
    }
    if (pvarg->vt == VT_BSTR) {
        SysFreeString(pvarg->bstrVal);
    }
    VariantInit(pvarg);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
    if (pvargDest == nullptr || pvargSrc == nullptr) {
        return E_INVALIDARG;
    }
    if (!IsSupported(pvargSrc->vt)) {
        return DISP_E_BADVARTYPE;
    }
    if (pvargDest == pvargSrc) {
        return S_OK;
    }
    const HRESULT cleared = VariantClear(pvargDest);
    if (FAILED(cleared)) {
        return cleared;
    }
    if (pvargSrc->vt != VT_BSTR) {
        *pvargDest = *pvargSrc;
        return S_OK;
    }
    BSTR copy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                      SysStringByteLen(pvargSrc->bstrVal));
    if (copy == nullptr) {
        return E_OUTOFMEMORY;  // the target stays VT_EMPTY
    }
    *pvargDest = *pvargSrc;
    pvargDest->bstrVal = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT /*wFlags*/, VARTYPE vt) {
    if (pvargDest == nullptr || pvarSrc == nullptr) {
        return E_INVALIDARG;
    }
    if (!IsSupported(pvarSrc->vt) || !IsSupported(vt)) {
        return DISP_E_BADVARTYPE;
    }
    if (pvarSrc->vt == vt) {
        return VariantCopy(pvargDest, pvarSrc);
    }
    if (vt != VT_BSTR) {
        return DISP_E_TYPEMISMATCH;
    }
    // Converted into a temporary first, so that the source and the target may be the same variant.
    VARIANT result;
    VariantInit(&result);
    const HRESULT converted = ConvertToText(*pvarSrc, result);
    if (FAILED(converted)) {
        return converted;
    }
    const HRESULT cleared = VariantClear(pvargDest);
    if (FAILED(cleared)) {
        VariantClear(&result);
        return cleared;
    }
    *pvargDest = result;
    return S_OK;
}

}  // extern "C"
