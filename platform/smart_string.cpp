/*
 * Holds text as wide characters; UTF-8 input is widened before it is stored or compared.
 */
#include "quil/smart_string.h"

#include "utf8/utf8.h"

CSmartString::CSmartString(const wchar_t* text) : m_text(text != nullptr ? text : L"") {}

CSmartString::CSmartString(const char* utf8)
    : m_text(utf8 != nullptr ? QUIL::Platform::WidenUtf8(utf8) : std::wstring()) {}

CSmartString CSmartString::Substr(std::size_t pos, std::size_t n) const {
    CSmartString part;
    // std::wstring::substr throws when pos exceeds the size; this check gives an empty string
    // instead.
    if (pos < m_text.size()) {
        part.m_text = m_text.substr(pos, n);
    }
    return part;
}

bool CSmartString::operator==(const char* utf8) const {
    return *this == CSmartString(utf8);
}
