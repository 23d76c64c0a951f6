// CSmartString and CSmartStringList: the wide string and the string list that symbols and fields are
// named with.
//
//   CSmartString symbol("ACME@XEX1");         // a narrow text is read as UTF-8
//   if (symbol[0] == L'A' && symbol == "ACME@XEX1") { ... }
//   CSmartString root = symbol.Substr(0, 4);  // "ACME"
//
//   CSmartStringList symbols;
//   symbols.push_back(root);
//   for (const CSmartString& s : symbols) { ... }
//
// operator< orders texts by their wide characters, so equal texts are equivalent keys in ordered maps.
#ifndef QUIL_SMART_STRING_H
#define QUIL_SMART_STRING_H

#include <cstddef>
#include <string>
#include <vector>

#include "quil/export.h"

class QUIL_API CSmartString {
public:
    CSmartString() = default;
    CSmartString(const wchar_t* text);  // NOLINT(google-explicit-constructor): texts convert freely
    CSmartString(const char* utf8);     // NOLINT(google-explicit-constructor)

    // The number of wide characters.
    std::size_t Length() const noexcept { return m_text.size(); }
    // REQUIRES: index < Length().
    wchar_t operator[](std::size_t index) const noexcept { return m_text[index]; }
    // The characters from pos on, at most n of them; empty when pos is past the end.
    CSmartString Substr(std::size_t pos, std::size_t n = npos) const;
    // The characters, terminated.
    const wchar_t* c_str() const noexcept { return m_text.c_str(); }

    bool operator==(const CSmartString& other) const noexcept { return m_text == other.m_text; }
    bool operator!=(const CSmartString& other) const noexcept { return m_text != other.m_text; }
    // Compares with a narrow (UTF-8) text.
    bool operator==(const char* utf8) const;
    bool operator!=(const char* utf8) const { return !(*this == utf8); }

    friend bool operator<(const CSmartString& lhs, const CSmartString& rhs) noexcept {
        return lhs.m_text < rhs.m_text;
    }

    static constexpr std::size_t npos = std::wstring::npos;

private:
    std::wstring m_text;
};

// A sequence of strings kept in the order they were added.
class QUIL_API CSmartStringList {
public:
    using iterator = std::vector<CSmartString>::iterator;
    using const_iterator = std::vector<CSmartString>::const_iterator;

    void push_back(const CSmartString& text) { m_items.push_back(text); }
    iterator begin() noexcept { return m_items.begin(); }
    iterator end() noexcept { return m_items.end(); }
    const_iterator begin() const noexcept { return m_items.begin(); }
    const_iterator end() const noexcept { return m_items.end(); }
    std::size_t size() const noexcept { return m_items.size(); }
    bool empty() const noexcept { return m_items.empty(); }
    void clear() noexcept { m_items.clear(); }

private:
    std::vector<CSmartString> m_items;
};

#endif  // QUIL_SMART_STRING_H
