// The OLE Automation types and functions the library's cells are made of.
//
// On Windows this header includes the platform's own <windows.h> and <oleauto.h>. Elsewhere the library
// ships a small stand-in with the same public names, signatures and semantics, so that the same source
// builds on both:
//
//   VARIANT v;
//   VariantInit(&v);
//   v.vt = VT_BSTR;
//   v.bstrVal = SysAllocString(L"text");  // length-prefixed, terminated, owned by the cell
//   VariantClear(&v);                      // frees the string, leaves VT_EMPTY
//
// The stand-in also offers two hooks that exist only there (QUIL_STANDIN_PLATFORM is 1): a replaceable
// sink for OutputDebugStringW, and an armed failure of the nth string allocation for tests.
#ifndef QUIL_PLATFORM_H
#define QUIL_PLATFORM_H

#if defined(_WIN32)

#define QUIL_STANDIN_PLATFORM 0
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// oleauto.h needs the declarations of windows.h.
#include <oleauto.h>

#else  // the stand-in platform

#define QUIL_STANDIN_PLATFORM 1
#include <cstdint>
#include <functional>

#include "quil/export.h"

using HRESULT = std::int32_t;
using SCODE = std::int32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using LONGLONG = std::int64_t;
using WORD = std::uint16_t;
using UINT = unsigned int;
using USHORT = std::uint16_t;
using VARTYPE = std::uint16_t;
using DOUBLE = double;
using DATE = double;
using VARIANT_BOOL = std::int16_t;
using OLECHAR = wchar_t;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using LPCSTR = const char*;
using LPCWSTR = const wchar_t*;
using LCID = std::uint32_t;

struct SIZE {
    LONG cx;
    LONG cy;
};

// Only pointers to a safe array pass through the library.
struct SAFEARRAY;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DISP_E_BADVARTYPE = static_cast<HRESULT>(0x80020008u);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005u);

constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
};

// 16 bytes: a tag, three reserved words and an 8-byte payload.
struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        std::int16_t iVal;
        float fltVal;
        DOUBLE dblVal;
        DATE date;
        BSTR bstrVal;
        SCODE scode;
        VARIANT_BOOL boolVal;
        void* byref;
    };
};
static_assert(sizeof(VARIANT) == 16, "a stand-in VARIANT is 16 bytes");

using VARIANTARG = VARIANT;

extern "C" {
QUIL_API void VariantInit(VARIANT* pvarg);
QUIL_API HRESULT VariantClear(VARIANT* pvarg);
QUIL_API HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);
QUIL_API HRESULT VariantChangeType(VARIANT* pvargDest, const VARIANT* pvarSrc, USHORT wFlags, VARTYPE vt);

QUIL_API BSTR SysAllocString(const OLECHAR* psz);
QUIL_API BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui);
QUIL_API BSTR SysAllocStringByteLen(LPCSTR psz, UINT len);
QUIL_API void SysFreeString(BSTR bstrString);
QUIL_API UINT SysStringLen(BSTR pbstr);
QUIL_API UINT SysStringByteLen(BSTR bstr);

QUIL_API void OutputDebugStringW(LPCWSTR lpOutputString);
}

// Receives every line written with OutputDebugStringW.
using DebugOutputSink = std::function<void(const wchar_t*)>;

// Replaces the sink of OutputDebugStringW and returns the previous one. An empty sink restores the
// default, which writes each line to standard error. Global and safe from any thread: one lock orders
// the lines and the replacements, so the sink gets one line at a time, and once this returns the previous
// sink is not running and is never called again. The lock is held while the sink runs, so a sink must not
// call OutputDebugStringW or SetOutputDebugStringSink itself.
QUIL_API DebugOutputSink SetOutputDebugStringSink(DebugOutputSink sink);

// Test hook: the nth SysAlloc* call from now on fails once and returns null; 0 disarms. Inert unless
// armed.
QUIL_API void ArmStringAllocationFailure(unsigned nth);

#endif  // _WIN32

#endif  // QUIL_PLATFORM_H
