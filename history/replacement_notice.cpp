#include "replacement_notice.h"

#include <new>

#include "quil/variant.h"

namespace QUIL::DataProvider::Instrument {
namespace {

// Each piece of the line fits a buffer of this many wide characters, the terminator included.
constexpr std::size_t kBufferChars = 256;

std::wstring Truncated(std::wstring text) {
    if (text.size() >= kBufferChars) {
        text.resize(kBufferChars - 1);
    }
    return text;
}

std::wstring IdText(int id) {
    Variant number(static_cast<std::int32_t>(id));
    const HRESULT changed = VariantChangeType(&number, &number, 0, VT_BSTR);
    if (FAILED(changed)) {
        throw VariantError(changed);
    }
    return std::wstring(number.bstrVal, SysStringLen(number.bstrVal));
}

}  // namespace

// The pieces are joined as plain text: the id never acts as a format.
std::wstring ReplacementNotice(int id) {
    const std::wstring message =
        Truncated(L"[Lumvar]AddArray array(Id=" + IdText(id) + L") already exist and will be delete");
    return Truncated(L"1-32-6 QUIL::DataProvider::Instrument::CLumvarElementMerger::AddArray - " + message);
}

void WriteReplacementNotice(int id) {
    try {
        OutputDebugStringW(ReplacementNotice(id).c_str());
    } catch (const std::bad_alloc&) {
        // A diagnostic only: the line is dropped and the registration goes on.
    } catch (const VariantError&) {
        // The id's text could not be allocated: dropped the same way.
    }
}

}  // namespace QUIL::DataProvider::Instrument
