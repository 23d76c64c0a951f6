/*
 * Converts text one code point at a time, each direction pairing a reader that advances a shared
 * position with a writer that appends to the output. The readers turn malformed input into U+FFFD
 * rather than failing, so the writers receive only valid code points and need no checks. Each read
 * consumes at least one unit, which guarantees that the loops end.
 */
#include "utf8.h"

#include <cstdint>
#include <type_traits>

namespace QUIL::Platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0u) == 0x80u;
}

// Decodes one code point at utf8[pos] and advances pos past it.
char32_t DecodeOne(std::string_view utf8, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(utf8[pos++]);
    if (lead < 0x80u) {
        return lead;
    }
    std::size_t extra = 0;
    char32_t cp = 0;
    // The smallest value that needs this sequence length; a lower result is an overlong form. C0
    // 80 decodes to 0, below 0x80, and so becomes U+FFFD.
    char32_t minimum = 0;
    if ((lead & 0xE0u) == 0xC0u) {
        extra = 1, cp = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0u) == 0xE0u) {
        extra = 2, cp = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8u) == 0xF0u) {
        extra = 3, cp = lead & 0x07u, minimum = 0x10000;
    } else {
        return kReplacement;
    }
    for (std::size_t i = 0; i < extra; ++i) {
        // The offending byte is left unread, because it may start the next code point: C3 41 gives
        // U+FFFD and then 'A'.
        if (pos >= utf8.size() || !IsContinuation(static_cast<unsigned char>(utf8[pos]))) {
            return kReplacement;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[pos++]) & 0x3Fu);
    }
    const bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    return (cp < minimum || cp > 0x10FFFF || surrogate) ? kReplacement : cp;
}

void AppendWide(std::wstring& out, char32_t cp) {
    if (sizeof(wchar_t) >= 4 || cp < 0x10000) {
        out.push_back(static_cast<wchar_t>(cp));
    } else {
        // The 20 bits left are split into two halves of ten: U+1F600 leaves 0xF600, giving D83D
        // and DE00.
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Reads one code point from wide[pos] (a surrogate pair where wchar_t has 2 bytes) and advances pos.
char32_t ReadWide(std::wstring_view wide, std::size_t& pos) {
    // Going through the unsigned type keeps a signed 16-bit wchar_t from being sign-extended.
    auto unit = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wide[pos++]));
    if (unit >= 0xD800 && unit <= 0xDBFF && pos < wide.size()) {
        const auto low = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wide[pos]));
        if (low >= 0xDC00 && low <= 0xDFFF) {
            ++pos;
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    const bool invalid = (unit >= 0xD800 && unit <= 0xDFFF) || unit > 0x10FFFF;
    return invalid ? kReplacement : unit;
}

void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

std::wstring WidenUtf8(std::string_view utf8) {
    std::wstring out;
    // Enough for any input, since no sequence yields more wide units than it has bytes.
    out.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        AppendWide(out, DecodeOne(utf8, pos));
    }
    return out;
}

std::string NarrowToUtf8(std::wstring_view wide) {
    std::string out;
    // Exact for ASCII only; other characters take more bytes and may make the string grow.
    out.reserve(wide.size());
    for (std::size_t pos = 0; pos < wide.size();) {
        AppendUtf8(out, ReadWide(wide, pos));
    }
    return out;
}

}  // namespace QUIL::Platform
