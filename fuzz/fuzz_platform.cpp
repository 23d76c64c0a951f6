// Fuzz target: the platform layer. Cells of any tag and payload are copied (through QUIL::Variant and
// VariantCopy) and changed to text with VariantChangeType; strings of any bytes are allocated as BSTRs,
// and read as UTF-8 into CSmartString. Each result is checked: a copy equals its source, an integer's
// text is its decimal form, a string keeps its length, characters and terminator, and a CSmartString
// equals the narrow text it was made from.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "documented_errors.h"
#include "fuzz_input.h"
#include "quil/element_merge.h"

namespace {

constexpr std::size_t kMaxInputBytes = 4096;

bool SameCell(const VARIANT& a, const VARIANT& b) {
    if (a.vt != b.vt) {
        return false;
    }
    if (a.vt == VT_BSTR) {
        return SysStringByteLen(a.bstrVal) == SysStringByteLen(b.bstrVal) &&
               std::memcmp(a.bstrVal == nullptr ? L"" : a.bstrVal, b.bstrVal == nullptr ? L"" : b.bstrVal,
                           SysStringByteLen(a.bstrVal)) == 0;
    }
    return a.llVal == b.llVal;
}

// The integer a cell of an integer tag holds, as the platform reads it; false for other tags.
bool IntegerOf(const VARIANT& v, std::wstring& text) {
    switch (v.vt) {
        case VT_I1:
            text = std::to_wstring(static_cast<std::int8_t>(v.iVal & 0xFF));
            return true;
        case VT_UI1:
            text = std::to_wstring(v.iVal & 0xFF);
            return true;
        case VT_I2:
            text = std::to_wstring(v.iVal);
            return true;
        case VT_UI2:
            text = std::to_wstring(static_cast<std::uint16_t>(v.iVal));
            return true;
        case VT_I4:
        case VT_INT:
            text = std::to_wstring(v.lVal);
            return true;
        case VT_UI4:
        case VT_UINT:
            text = std::to_wstring(static_cast<std::uint32_t>(v.lVal));
            return true;
        case VT_I8:
            text = std::to_wstring(v.llVal);
            return true;
        case VT_UI8:
            text = std::to_wstring(static_cast<std::uint64_t>(v.llVal));
            return true;
        default:
            return false;
    }
}

VARIANT DecodeCell(CFuzzInput& input) {
    static constexpr VARTYPE kTags[] = {VT_EMPTY, VT_NULL, VT_I2,    VT_I4,   VT_R4,   VT_R8,       VT_CY,
                                        VT_DATE,  VT_BSTR, VT_ERROR, VT_BOOL, VT_I1,   VT_UI1,      VT_UI2,
                                        VT_UI4,   VT_I8,   VT_UI8,   VT_INT,  VT_UINT, VT_DISPATCH, 0xFFFF};
    VARIANT v;
    VariantInit(&v);
    v.vt = input.Pick(kTags);
    if (v.vt == VT_BSTR) {
        const unsigned length = input.Below(8);
        std::vector<OLECHAR> text;
        for (unsigned i = 0; i < length; ++i) {
            text.push_back(static_cast<OLECHAR>(input.Int32()));
        }
        v.bstrVal = input.OneIn(8) ? nullptr : SysAllocStringLen(text.data(), length);
    } else {
        v.llVal = static_cast<LONGLONG>(
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(input.Int32())) << 32) |
            static_cast<std::uint32_t>(input.Int32()));
    }
    return v;
}

void CopyAndConvert(CFuzzInput& input) {
    VARIANT source = DecodeCell(input);
    const bool copyable = source.vt != VT_DISPATCH && source.vt != 0xFFFF;
    try {
        const QUIL::Variant copy(source);
        FuzzCheck(copyable, "an uncopyable cell was copied");
        FuzzCheck(SameCell(copy, source) || (source.vt == VT_BSTR && source.bstrVal == nullptr),
                  "a copy differs from its source");
    } catch (const QUIL::VariantError& error) {
        FuzzCheck(!copyable && error.Error() == DISP_E_BADVARTYPE, "a copy failed");
    }
    VARIANT text;
    VariantInit(&text);
    const HRESULT changed = VariantChangeType(&text, &source, 0, VT_BSTR);
    std::wstring expected;
    if (IntegerOf(source, expected)) {
        FuzzCheck(changed == S_OK && text.vt == VT_BSTR, "an integer was not turned into text");
        FuzzCheck(std::wstring(text.bstrVal, SysStringLen(text.bstrVal)) == expected,
                  "an integer's text is not its decimal form");
    } else if (source.vt == VT_EMPTY) {
        FuzzCheck(changed == S_OK && SysStringLen(text.bstrVal) == 0, "an empty cell's text is not empty");
    } else if (!copyable) {
        FuzzCheck(changed == DISP_E_BADVARTYPE, "an unsupported tag was converted");
    }
    VariantClear(&text);
    VariantClear(&source);
}

void Strings(CFuzzInput& input) {
    std::string bytes;
    const unsigned length = input.Below(64);
    for (unsigned i = 0; i < length; ++i) {
        bytes.push_back(static_cast<char>(input.Byte()));
    }
    BSTR byteString = SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
    FuzzCheck(byteString != nullptr, "a byte string was refused");
    FuzzCheck(SysStringByteLen(byteString) == bytes.size(), "a byte string lost its length");
    FuzzCheck(std::memcmp(byteString, bytes.data(), bytes.size()) == 0, "a byte string lost its bytes");
    const auto* raw = reinterpret_cast<const unsigned char*>(byteString);
    FuzzCheck(raw[bytes.size()] == 0 && raw[bytes.size() + 1] == 0, "a byte string is not terminated");
    SysFreeString(byteString);

    // Any bytes read as UTF-8: malformed sequences are replaced, never read past, and the same text
    // compares equal to the string made from it.
    const std::string narrow = bytes.substr(0, bytes.find('\0'));
    const CSmartString smart(narrow.c_str());
    FuzzCheck(smart == narrow.c_str(), "a CSmartString differs from the text it was made from");
    FuzzCheck(smart.Length() <= narrow.size(), "a CSmartString is longer than its UTF-8 text");
    const CSmartString again(smart.c_str());
    FuzzCheck(again == smart && !(again < smart) && !(smart < again), "a copy of a CSmartString differs");
    const std::size_t cut = input.Below(static_cast<unsigned>(smart.Length()) + 2);
    FuzzCheck(smart.Substr(cut).Length() == (cut < smart.Length() ? smart.Length() - cut : 0),
              "a substring has the wrong length");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > kMaxInputBytes) {
        return -1;
    }
    CFuzzInput input(data, size);
    for (int done = 0; input.More() && done < 64; ++done) {
        if (input.Bool()) {
            CopyAndConvert(input);
        } else {
            Strings(input);
        }
    }
    return 0;
}
