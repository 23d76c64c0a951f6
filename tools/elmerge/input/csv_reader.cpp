/*
 * Splits a delimited text into records by moving one position, m_pos, through a view of the whole
 * text. Next skips blank and comment lines, then takes field after field, plain ones through
 * FindFieldEnd and quoted ones through ReadQuoted, until EndRecord steps over the line break.
 * Offsets count from after any byte-order mark and are turned into lines and columns only on
 * request or for an error. For reading in pieces, SplitPoints proposes the starts and Part makes
 * readers that share the text but have their own position and end.
 */
#include "input/csv_reader.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "utf8/utf8.h"

namespace elmerge {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Line break characters are named in words, since printed as they are they would break up the
// message.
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

std::string DescribeDelimiter(char delimiter) {
    switch (delimiter) {
        case ',':
            return "a comma";
        case '\t':
            return "a tab";
        case ';':
            return "a semicolon";
        default:
            return "the delimiter " + Quoted(std::string_view(&delimiter, 1));
    }
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;

// A byte of 0x80 wherever a byte of word equals the byte repeated in pattern: exact at the lowest such
// byte, which is all that is asked of it (a borrow may mark bytes above it too).
std::uint64_t BytesEqual(std::uint64_t word, std::uint64_t pattern) {
    const std::uint64_t zeroWhereEqual = word ^ pattern;
    // An equal byte becomes 0, and 0 - 1 sets its top bit. With a comma as pattern, '1' gives 0x1D
    // and no mark. In ",-" the '-' gives 0x01, which the borrow from the comma's byte turns into a
    // false mark above the true one.
    return (zeroWhereEqual - kEveryByte) & ~zeroWhereEqual & (kEveryByte * 0x80);
}

// Where the first delimiter, quote or line break stands in text[from, size), or size: eight bytes at a
// time, since most fields are a few digits.
std::size_t FindFieldEnd(const char* text, std::size_t from, std::size_t size, char delimiter) {
    std::size_t end = from;
    // The lowest byte of the word must be the first in the text for the lowest mark to be the
    // first stop; on other machines the loop below does all the work.
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t delimiters = kEveryByte * static_cast<unsigned char>(delimiter);
        for (; end + sizeof(std::uint64_t) <= size; end += sizeof(std::uint64_t)) {
            std::uint64_t word = 0;
            std::memcpy(&word, text + end, sizeof word);
            // The lowest mark in each mask is exact, so the lowest in the four combined is exact
            // too.
            const std::uint64_t stops = BytesEqual(word, delimiters) | BytesEqual(word, kEveryByte * '"') |
                                        BytesEqual(word, kEveryByte * '\n') |
                                        BytesEqual(word, kEveryByte * '\r');
            if (stops != 0) {
                // In "101.25,7" the comma is byte 6 and its mark is bit 55; 55 / 8 = 6.
                return end + static_cast<std::size_t>(std::countr_zero(stops)) / 8;
            }
        }
    }
    // Takes the last bytes, fewer than eight, which a whole word would overrun.
    for (; end < size; ++end) {
        const char c = text[end];
        if (c == delimiter || c == '\n' || c == '\r' || c == '"') {
            break;
        }
    }
    return end;
}

}  // namespace

CCsvReader::CCsvReader(std::string_view text, std::string fileName, CCsvDialect dialect)
    : m_text(text), m_fileName(std::move(fileName)), m_dialect(dialect) {
    // The mark goes before m_end is set and before any offset is taken, so offset 0 is the first
    // character after it.
    if (m_text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        m_text.remove_prefix(kByteOrderMark.size());
    }
    m_end = m_text.size();
    const std::size_t malformed = QUIL::Platform::FindMalformedUtf8(m_text);
    if (malformed != std::string_view::npos) {
        char byte[8];
        // Without the cast a negative char would be widened and print as eight hex digits.
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned char>(m_text[malformed]));
        Fail(malformed, "UTF-8 text", std::string("the byte ") + byte);
    }
}

// Keeps the whole text, not a slice, so that offsets and line numbers agree with those of the full
// reader. The text was checked as UTF-8 when the first reader was made.
CCsvReader::CCsvReader(const CCsvReader& whole, std::size_t begin, std::size_t end)
    : m_text(whole.m_text),
      m_fileName(whole.m_fileName),
      m_dialect(whole.m_dialect),
      m_pos(begin),
      m_end(std::min(end, whole.m_text.size())) {}

CCsvReader CCsvReader::Part(std::size_t begin, std::size_t end) const {
    return CCsvReader(*this, begin, end);
}

bool CCsvReader::SkipLines() {
    // m_end is tested only between lines and records. A record that starts before it is read to
    // its own end, which may leave Offset() beyond End().
    while (m_pos < m_end) {
        const char c = m_text[m_pos];
        const bool blank = m_dialect.skipBlankLines && (c == '\n' || c == '\r');
        const bool comment = m_dialect.comment != '\0' && c == m_dialect.comment;
        if (!blank && !comment) {
            return true;
        }
        // A comment runs to the line feed whatever it holds; quotes have no meaning in it.
        const std::size_t lineFeed = m_text.find('\n', m_pos);
        if (blank && c == '\r' && lineFeed != m_pos + 1) {
            return true;  // a carriage return alone, reported as the record is read
        }
        m_pos = lineFeed == std::string_view::npos ? m_text.size() : lineFeed + 1;
    }
    return false;
}

bool CCsvReader::Next(CCsvRecord& record) {
    record.fields.clear();
    record.unquoted.clear();
    if (!SkipLines()) {
        return false;
    }
    record.offset = m_pos;
    const char delimiter = m_dialect.delimiter;
    const char* const text = m_text.data();
    const std::size_t size = m_text.size();
    m_unquotedFields.clear();
    for (;;) {
        // The reference holds for this round only, as the next emplace_back may move the fields.
        CCsvField& field = record.fields.emplace_back();
        field.offset = m_pos;
        // A delimiter at the very end leaves an empty last field, with nothing after it to read.
        if (m_pos < size && text[m_pos] == '"') {
            ReadQuoted(record, field);
        } else {
            const std::size_t end = FindFieldEnd(text, m_pos, size, delimiter);
            field.text = m_text.substr(m_pos, end - m_pos);
            m_pos = end;
            // FindFieldEnd stops at quotes as well, so a stray one such as in ab"c is caught here.
            if (m_pos < size && text[m_pos] == '"') {
                Fail(m_pos, "a quote only at the start of a field", "one inside " + Quoted(field.text));
            }
        }
        // Both ways of reading a field stop at a delimiter, a line break or the end of the text,
        // so anything but a delimiter ends the record.
        if (m_pos >= size || text[m_pos] != delimiter) {
            EndRecord();
            // The views into record.unquoted are made once it has stopped growing.
            for (const auto& [index, start] : m_unquotedFields) {
                CCsvField& unquoted = record.fields[index];
                unquoted.text = std::string_view(record.unquoted).substr(start, unquoted.text.size());
            }
            return true;
        }
        // After the delimiter another field always follows, even an empty one: "a,b," has three
        // fields.
        ++m_pos;
    }
}

void CCsvReader::ReadQuoted(CCsvRecord& record, CCsvField& field) {
    const std::size_t opening = m_pos++;
    std::size_t quote = m_text.find('"', m_pos);
    if (quote == std::string_view::npos) {
        Fail(opening, "a closing quote for the field opened here", "the end of the file");
    }
    if (quote + 1 >= m_text.size() || m_text[quote + 1] != '"') {
        field.text = m_text.substr(m_pos, quote - m_pos);  // no doubled quote: a view of the text
        m_pos = quote + 1;
    } else {
        // Doubled quotes stand for one: the field's text is put together in record.unquoted.
        const std::size_t start = record.unquoted.size();
        // For "a""b" the rounds append a, then a single quote, then b, leaving a"b. A quote not
        // followed by another one closes the field.
        for (;;) {
            record.unquoted.append(m_text.substr(m_pos, quote - m_pos));
            m_pos = quote + 1;
            if (m_pos >= m_text.size() || m_text[m_pos] != '"') {
                break;
            }
            record.unquoted.push_back('"');
            quote = m_text.find('"', ++m_pos);
            if (quote == std::string_view::npos) {
                Fail(opening, "a closing quote for the field opened here", "the end of the file");
            }
        }
        field.text = std::string_view(record.unquoted).substr(start);  // its length; the view comes later
        // Only the start and the length are kept for now: a later field with doubled quotes may
        // make record.unquoted reallocate, and Next then builds the views anew.
        m_unquotedFields.emplace_back(record.fields.size() - 1, start);
    }
    if (m_pos < m_text.size()) {
        const char c = m_text[m_pos];
        if (c != m_dialect.delimiter && c != '\r' && c != '\n') {
            Fail(m_pos,
                 DescribeDelimiter(m_dialect.delimiter) + " or the end of the line after a closing quote",
                 DescribeChar(c));
        }
    }
}

void CCsvReader::EndRecord() {
    // Set before the line break is stepped over, so that RecordEnd() leaves it out.
    m_recordEnd = m_pos;
    if (m_pos >= m_text.size()) {
        return;
    }
    if (m_text[m_pos] == '\r') {
        // A carriage return must have its line feed; one left alone by SkipLines also ends up
        // here, after an empty field.
        if (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != '\n') {
            Fail(m_pos + 1, "a line feed after a carriage return",
                 m_pos + 1 >= m_text.size() ? std::string("the end of the file")
                                            : DescribeChar(m_text[m_pos + 1]));
        }
        ++m_pos;
    }
    ++m_pos;  // the line feed
}

CSourcePosition CCsvReader::WhereLine(std::size_t offset) const {
    const std::string_view before = m_text.substr(0, offset);
    // Column 0 stands for no column.
    return {m_fileName, 1 + static_cast<int>(std::count(before.begin(), before.end(), '\n')), 0};
}

CSourcePosition CCsvReader::Where(std::size_t offset) const {
    CSourcePosition where = WhereLine(offset);
    const std::string_view before = m_text.substr(0, offset);
    const std::size_t lineStart = before.rfind('\n') == std::string_view::npos ? 0 : before.rfind('\n') + 1;
    where.column = 1 + static_cast<int>(std::count_if(
                           before.begin() + static_cast<std::ptrdiff_t>(lineStart), before.end(), [](char c) {
                               return !QUIL::Platform::IsUtf8Continuation(static_cast<unsigned char>(c));
                           }));
    return where;
}

CSourcePosition CCsvReader::WhereFrom(CSourcePosition known, std::size_t knownOffset,
                                      std::size_t offset) const {
    // The byte at knownOffset is counted and the one at offset is not, so results can be chained.
    // Offsets must not go backwards, and known needs a real column, as Where gives.
    for (std::size_t at = knownOffset; at < offset; ++at) {
        if (m_text[at] == '\n') {
            ++known.line;
            known.column = 1;
        } else if (!QUIL::Platform::IsUtf8Continuation(static_cast<unsigned char>(m_text[at]))) {
            ++known.column;
        }
    }
    return known;
}

std::vector<CSourcePosition> CCsvReader::WhereEach(const std::vector<CCsvField>& fields) const {
    std::vector<CSourcePosition> positions;
    if (fields.empty()) {
        return positions;
    }
    positions.reserve(fields.size());
    positions.push_back(Where(fields.front().offset));
    for (std::size_t i = 1; i < fields.size(); ++i) {
        // Relies on the fields being in text order, as Next leaves them.
        positions.push_back(WhereFrom(positions.back(), fields[i - 1].offset, fields[i].offset));
    }
    return positions;
}

std::vector<std::size_t> CCsvReader::SplitPoints(std::size_t from, std::size_t parts) const {
    std::vector<std::size_t> points{from};
    const std::size_t size = m_text.size();
    // With 90 bytes left from offset 10 and 3 parts, the step is 30 and the targets are 40 and 70.
    // A step of 0 leaves one piece.
    const std::size_t step = parts > 1 ? (size - std::min(from, size)) / parts : 0;
    std::size_t quotes = static_cast<std::size_t>(
        std::count(m_text.begin(), m_text.begin() + static_cast<std::ptrdiff_t>(from), '"'));
    std::size_t scanned = from;
    for (std::size_t k = 1; k < parts && step > 0; ++k) {
        // Going past the last point keeps the points rising when a long record has already run
        // over this target.
        std::size_t target = std::max(from + k * step, points.back() + 1);
        // The next line break at or after the target outside quotes: quotes counted up to it.
        for (;;) {
            const std::size_t lineFeed = m_text.find('\n', target);
            // A line feed that ends the text starts no record, so the last piece runs to the end
            // and there may be fewer pieces than asked for.
            if (lineFeed == std::string_view::npos || lineFeed + 1 >= size) {
                points.push_back(size);
                return points;
            }
            // Counting goes on from the last line feed looked at, so no stretch is counted twice.
            // A doubled quote adds two and leaves the parity alone; an odd count puts this line
            // break inside a quoted field, and the search moves on.
            quotes += static_cast<std::size_t>(
                std::count(m_text.begin() + static_cast<std::ptrdiff_t>(scanned),
                           m_text.begin() + static_cast<std::ptrdiff_t>(lineFeed), '"'));
            scanned = lineFeed;
            if (quotes % 2 == 0) {
                points.push_back(lineFeed + 1);
                break;
            }
            target = lineFeed + 1;
        }
    }
    points.push_back(size);
    return points;
}

void CCsvReader::Fail(std::size_t offset, std::string_view expected, std::string_view found) const {
    throw CInputError(Where(offset), expected, found);
}

}  // namespace elmerge
