/*
 * Converts between UTF-8 and wide strings and locates the first malformed byte. ReadUtf8Sequence
 * holds the rules for what is well-formed, and both the checker and the widening path rely on it,
 * so they agree on where a bad sequence starts. Each conversion loop decodes one code point, which
 * moves the shared position forward, then appends it in the other encoding. Malformed input does
 * not stop a conversion: it becomes U+FFFD.
 */
#include "utf8/utf8.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace QUIL::Platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The caller must ensure that pos + 8 is within text. memcpy permits any alignment, and byte order
// is irrelevant because the caller tests the same bit in each byte.
std::uint64_t Load8(std::string_view text, std::size_t pos) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + pos, sizeof word);
    return word;
}

// Decodes one code point at utf8[pos] and advances pos past it.
char32_t DecodeOne(std::string_view utf8, std::size_t& pos) {
    const CUtf8Sequence sequence = ReadUtf8Sequence(utf8, pos);
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    if (!sequence.wellFormed) {
        pos += sequence.length;
        return kReplacement;
    }
    constexpr unsigned char kLeadBits[] = {0x7Fu, 0x1Fu, 0x0Fu, 0x07u};  // by length - 1
    // The mask strips the length marker from the lead, then each later byte adds six bits: E2 82
    // AC gives 0x2, 0x82, then 0x20AC.
    char32_t cp = lead & kLeadBits[sequence.length - 1];
    for (std::size_t i = 1; i < sequence.length; ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[pos + i]) & 0x3Fu);
    }
    pos += sequence.length;
    return cp;
}

void AppendWide(std::wstring& out, char32_t cp) {
    if (sizeof(wchar_t) >= 4 || cp < 0x10000) {
        out.push_back(static_cast<wchar_t>(cp));
    } else {
        // U+1F600 leaves 0xF600 here, whose upper bits 0x3D give D83D and lower ten bits 0x200
        // give DE00.
        cp -= 0x10000;
        out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// Reads one code point from wide[pos] (a surrogate pair where wchar_t has 2 bytes) and advances pos.
char32_t ReadWide(std::wstring_view wide, std::size_t& pos) {
    // Going through the unsigned type first keeps a signed wchar_t from being sign-extended.
    auto unit = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wide[pos++]));
    if (unit >= 0xD800 && unit <= 0xDBFF && pos < wide.size()) {
        const auto low = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(wide[pos]));
        // If the next unit is not a low surrogate, it stays unread for the next call, and only the
        // lone high one is replaced.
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

CUtf8Sequence ReadUtf8Sequence(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80u) {
        return {1, true};
    }
    std::size_t length = 0;
    unsigned char low = 0x80u;  // the range of the second byte, narrower after some leads
    unsigned char high = 0xBFu;
    // C0 and C1 could only begin overlong forms, so they fall through to the malformed case, as do
    // stray continuation bytes.
    if (lead >= 0xC2u && lead <= 0xDFu) {
        length = 2;
    } else if (lead >= 0xE0u && lead <= 0xEFu) {
        length = 3;
        low = lead == 0xE0u ? 0xA0u : 0x80u;   // no overlong forms
        high = lead == 0xEDu ? 0x9Fu : 0xBFu;  // no surrogates
    } else if (lead >= 0xF0u && lead <= 0xF4u) {
        length = 4;
        low = lead == 0xF0u ? 0x90u : 0x80u;   // no overlong forms
        high = lead == 0xF4u ? 0x8Fu : 0xBFu;  // nothing past U+10FFFF
    } else {
        return {1, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (pos + i >= text.size()) {
            return {i, false};
        }
        const auto byte = static_cast<unsigned char>(text[pos + i]);
        const bool inRange = i == 1 ? byte >= low && byte <= high : IsUtf8Continuation(byte);
        if (!inRange) {
            // The offending byte is not counted, so it gets read afresh: E2 82 41 yields length 2,
            // and 41 still decodes as a letter.
            return {i, false};
        }
    }
    return {length, true};
}

std::size_t FindMalformedUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        // ASCII runs are the common case: eight bytes at a time.
        while (pos + 8 <= text.size() && (Load8(text, pos) & 0x8080808080808080ull) == 0) {
            pos += 8;
        }
        // The fast loop can end exactly at the end of text, where ReadUtf8Sequence must not be
        // called.
        if (pos >= text.size()) {
            break;
        }
        const CUtf8Sequence sequence = ReadUtf8Sequence(text, pos);
        if (!sequence.wellFormed) {
            return pos;
        }
        pos += sequence.length;
    }
    return std::string_view::npos;
}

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
    // Only a starting size: one wide unit can need several bytes, and the string then grows.
    out.reserve(wide.size());
    for (std::size_t pos = 0; pos < wide.size();) {
        AppendUtf8(out, ReadWide(wide, pos));
    }
    return out;
}

}  // namespace QUIL::Platform
