/*
 * Splits a CSV text into records in a single forward pass over a view of it. The constructor drops
 * a byte-order mark and checks all of the text as UTF-8 before a record is read; Next then hands
 * each field to the quoted or the unquoted reader and finishes with the line break. From then on
 * the position moves only through Consume, which keeps the line and column in error messages in
 * step with it.
 */
#include "csv_reader.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "utf8.h"

namespace elmerge {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The characters that end an unquoted field, or must not stand in one.
bool IsSpecial(char c) {
    return c == ',' || c == '"' || c == '\r' || c == '\n';
}

std::string DescribeChar(char c) {
    switch (c) {
        case '\r':
            return "a carriage return";
        case '\n':
            return "a line feed";
        default:
            return Quoted(std::string_view(&c, 1));
    }
}

}  // namespace

CCsvReader::CCsvReader(std::string_view text, std::string fileName)
    : m_text(text), m_fileName(std::move(fileName)) {
    if (m_text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        m_text.remove_prefix(kByteOrderMark.size());
    }
    const std::size_t malformed = QUIL::Platform::FindMalformedUtf8(m_text);
    if (malformed != std::string_view::npos) {
        // Moves to the bad byte first, because Fail reports the current line and column.
        Consume(malformed);
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(m_text[malformed]));
        Fail("UTF-8 text", std::string("the byte ") + byte);
    }
}

// A blank line gives a record with one empty field, while a line break at the very end of the text
// gives no further record.
bool CCsvReader::Next(CCsvRecord& record) {
    record.fields.clear();
    if (AtEnd()) {
        return false;
    }
    record.line = m_line;
    for (;;) {
        CCsvField& field = record.fields.emplace_back();
        field.line = m_line;
        field.column = m_column;
        // A comma at the very end leaves an empty last field, with nothing after it to read.
        if (!AtEnd() && m_text[m_pos] == '"') {
            ReadQuoted(field.text);
        } else {
            ReadUnquoted(field.text);
        }
        if (AtEnd() || m_text[m_pos] != ',') {
            EndRecord();
            return true;
        }
        Consume(1);
    }
}

void CCsvReader::ReadUnquoted(std::string& text) {
    std::size_t end = m_pos;
    while (end < m_text.size() && !IsSpecial(m_text[end])) {
        ++end;
    }
    text.assign(m_text.substr(m_pos, end - m_pos));
    Consume(end - m_pos);
    // Next sends a field that opens with a quote to ReadQuoted, so a quote met here follows other
    // text, as in ab"c.
    if (!AtEnd() && m_text[m_pos] == '"') {
        Fail("a quote only at the start of a field", "one inside " + Quoted(text));
    }
}

void CCsvReader::ReadQuoted(std::string& text) {
    // Taken before anything is consumed: the field may span lines, and a missing closing quote is
    // reported where it opened.
    const CSourcePosition opening = Where(m_line, m_column);
    Consume(1);
    text.clear();
    for (;;) {
        const std::size_t quote = m_text.find('"', m_pos);
        if (quote == std::string_view::npos) {
            throw CInputError(opening, "a closing quote for the field opened here", "the end of the file");
        }
        text.append(m_text.substr(m_pos, quote - m_pos));
        Consume(quote - m_pos + 1);
        // For "a""b" the first pass takes a and sees a second quote, so it adds one and goes on;
        // the next takes b and stops.
        if (AtEnd() || m_text[m_pos] != '"') {
            break;
        }
        text.push_back('"');  // a doubled quote stands for one
        Consume(1);
    }
    if (!AtEnd() && m_text[m_pos] != ',' && m_text[m_pos] != '\r' && m_text[m_pos] != '\n') {
        Fail("a comma or the end of the line after a closing quote", DescribeChar(m_text[m_pos]));
    }
}

// Both field readers stop only at a comma, a line break or the end, and Next has ruled out the
// comma, so what is not a carriage return here is a line feed.
void CCsvReader::EndRecord() {
    if (AtEnd()) {
        return;
    }
    if (m_text[m_pos] == '\r') {
        if (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != '\n') {
            Consume(1);
            Fail("a line feed after a carriage return",
                 AtEnd() ? std::string("the end of the file") : DescribeChar(m_text[m_pos]));
        }
        Consume(1);
    }
    Consume(1);  // the line feed
}

// Columns count characters, not bytes: continuation bytes add nothing, so a two-byte letter moves
// the column by one.
void CCsvReader::Consume(std::size_t n) {
    for (const char c : m_text.substr(m_pos, n)) {
        if (c == '\n') {
            ++m_line;
            m_column = 1;
        } else if (!QUIL::Platform::IsUtf8Continuation(static_cast<unsigned char>(c))) {
            ++m_column;
        }
    }
    m_pos += n;
}

void CCsvReader::Fail(std::string_view expected, std::string_view found) const {
    throw CInputError(Where(m_line, m_column), expected, found);
}

}  // namespace elmerge
