/*
 * Turns a position and a problem into the message a CInputError carries, and quotes input text for
 * use in it. The expected/found constructor words its problem first, then shares the position
 * prefix with the other one.
 */
#include "input/input_error.h"

#include <algorithm>
#include <cstdio>

#include "utf8/utf8.h"

namespace elmerge {
namespace {

std::string Describe(const CSourcePosition& where, std::string_view problem) {
    std::string message = where.file;
    if (where.line > 0) {
        message += ':' + std::to_string(where.line);
        if (where.column > 0) {
            message += ':' + std::to_string(where.column);
        }
    }
    message += ": ";
    message += problem;
    return message;
}

std::string Describe(const CSourcePosition& where, std::string_view expected, std::string_view found) {
    std::string problem = "expected ";
    problem += expected;
    problem += ", found ";
    problem += found;
    return Describe(where, problem);
}

}  // namespace

CInputError::CInputError(const CSourcePosition& where, std::string_view expected, std::string_view found)
    : std::runtime_error(Describe(where, expected, found)) {}

CInputError::CInputError(const CSourcePosition& where, std::string_view problem)
    : std::runtime_error(Describe(where, problem)) {}

std::string Quoted(std::string_view text) {
    constexpr std::size_t kShown = 40;
    std::size_t shown = std::min(text.size(), kShown);
    // The limit counts bytes, so a two-byte character at bytes 39 and 40 is dropped whole and 39
    // bytes are shown.
    while (shown < text.size() && shown > 0 &&
           QUIL::Platform::IsUtf8Continuation(static_cast<unsigned char>(text[shown]))) {
        --shown;  // never cut a character in two
    }
    std::string quoted = "'";
    for (const char c : text.substr(0, shown)) {
        const auto byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so a \x27 in the message can only stand for a quote. Bytes
        // from 0x80 up pass unchanged, keeping UTF-8 readable.
        if (byte < 0x20 || byte == 0x7F || byte == '\'' || byte == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            quoted += escaped;
        } else {
            quoted += c;
        }
    }
    if (shown < text.size()) {
        quoted += "...";
    }
    return quoted + "'";
}

}  // namespace elmerge
