// UTF-8: telling well-formed text from malformed, and converting it to and from the platform's wide
// characters (UTF-32 where wchar_t has 4 bytes, UTF-16 where it has 2).
//
//   std::size_t bad = FindMalformedUtf8(text);   // npos when all of text is well-formed
//   std::wstring wide = WidenUtf8(text);          // malformed bytes become U+FFFD
//
// An internal target (elementmerge_utf8) shared by the library and the command-line tool; not installed.
#ifndef QUIL_UTF8_H
#define QUIL_UTF8_H

#include <cstddef>
#include <string>
#include <string_view>

namespace QUIL::Platform {

// True for a byte 10xxxxxx, which continues a character begun by an earlier byte.
constexpr bool IsUtf8Continuation(unsigned char byte) {
    return (byte & 0xC0u) == 0x80u;
}

// The character starting at text[pos] (pos < text.size()): its length when well-formed; when not (a
// byte that cannot start a character, an overlong form, a surrogate, a code point past U+10FFFF, a
// sequence cut short), the length of the malformed part, at least 1, which stands for one U+FFFD.
struct CUtf8Sequence {
    std::size_t length;
    bool wellFormed;
};
CUtf8Sequence ReadUtf8Sequence(std::string_view text, std::size_t pos);

// The offset of the first byte that is not part of well-formed UTF-8, or npos.
std::size_t FindMalformedUtf8(std::string_view text);

std::wstring WidenUtf8(std::string_view utf8);
std::string NarrowToUtf8(std::wstring_view wide);

}  // namespace QUIL::Platform

#endif  // QUIL_UTF8_H
