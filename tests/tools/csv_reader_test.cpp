/*
 * Runs CCsvReader over small texts and compares records, source positions and error messages.
 * Records renders what a reader returns as one string, with the line and column of each field, and
 * checks along the way that the three ways of finding a position agree. ErrorOf runs the same
 * reading and returns the message of the failure, so malformed input is tested through the same
 * calls as good input. A separate test cuts a text into parts and requires the same records as one
 * pass over it.
 */
#include "input/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace elmerge {
namespace {

bool SamePlace(const CSourcePosition& a, const CSourcePosition& b) {
    return a.file == b.file && a.line == b.line && a.column == b.column;
}

// The records of text, each field as "line:column=text", fields joined by ',' and records by " | ". The
// positions found in one pass over a record (WhereEach) and counted on from the previous field, across
// records (WhereFrom), are those found one by one.
std::string Records(std::string_view text, CCsvDialect dialect = {}) {
    CCsvReader reader(text, "t.csv", dialect);
    CCsvRecord record;
    std::string rendered;
    // This position and its offset form a pair: WhereFrom counts on from them, so both must be
    // moved together after each field. They start at the beginning of the text and are not reset
    // between records.
    CSourcePosition placed = reader.Where(0);
    std::size_t placedOffset = 0;
    while (reader.Next(record)) {
        rendered += rendered.empty() ? "" : " | ";
        const std::vector<CSourcePosition> each = reader.WhereEach(record.fields);
        EXPECT_EQ(each.size(), record.fields.size());
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            const CCsvField& field = record.fields[i];
            const CSourcePosition where = reader.Where(field.offset);
            // The size check above does not stop the test when it fails, so the index is tested
            // before each[i] is touched.
            EXPECT_TRUE(i < each.size() && SamePlace(each[i], where))
                << "field " << i << " of the record at " << record.offset;
            placed = reader.WhereFrom(placed, placedOffset, field.offset);
            placedOffset = field.offset;
            EXPECT_TRUE(SamePlace(placed, where)) << "field " << i << " of the record at " << record.offset;
            rendered += (i > 0 ? "," : "") + std::to_string(where.line) + ":" + std::to_string(where.column) +
                        "=" + std::string(field.text);
        }
    }
    return rendered;
}

// Only input errors are turned into text. A reading that succeeds gives "no error", which then
// shows up as a mismatch against the expected message.
std::string ErrorOf(std::string_view text, CCsvDialect dialect = {}) {
    try {
        Records(text, dialect);
    } catch (const CInputError& error) {
        return error.what();
    }
    return "no error";
}

// Lines and columns start at 1, and a line break inside quotes counts as a line: the w after the
// quoted field is at 2:4. Columns count characters, not bytes, so the b after a three-character
// word of five bytes is at column 5. A byte-order mark takes up no column.
TEST(CsvReaderTest, ReadsFieldsAndWhereEachStarts) {
    const struct {
        const char* name;
        std::string_view text;
        const char* records;
    } kCases[] = {
        {"empty text", "", ""},
        {"LF", "a,b\nc,d\n", "1:1=a,1:3=b | 2:1=c,2:3=d"},
        {"CRLF, last line break missing", "a,b\r\nc,d", "1:1=a,1:3=b | 2:1=c,2:3=d"},
        {"empty fields", ",\n,x", "1:1=,1:2= | 2:1=,2:2=x"},
        {"quoted comma, quote and line break", "\"x,\"\"y\"\"\r\nz\",w\n", "1:1=x,\"y\"\r\nz,2:4=w"},
        {"empty quoted field", "\"\",a\n", "1:1=,1:4=a"},
        {"byte-order mark skipped",
         "\xEF\xBB\xBF"
         "a,b\n",
         "1:1=a,1:3=b"},
        {"columns count characters", "\xC3\xA9t\xC3\xA9,b\n", "1:1=\xC3\xA9t\xC3\xA9,1:5=b"},
        {"blank lines skipped", "a\n\nb\r\n\r\n\nc", "1:1=a | 3:1=b | 6:1=c"},
        {"spaces belong to the field", " a , b \n", "1:1= a ,1:5= b "},
        // The view ends at the comma: the quote after it is not part of the text.
        {"a comma at the very end", std::string_view("a,\"", 2), "1:1=a,1:3="},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Records(c.text), c.records);
    }
}

// With another delimiter the comma is ordinary text. A quoted # does not start a comment, and a
// kept blank line is a record with one empty field. The error message names the delimiter in use.
TEST(CsvReaderTest, FollowsTheDialect) {
    const struct {
        const char* name;
        std::string_view text;
        CCsvDialect dialect;
        const char* records;
    } kCases[] = {
        {"tabs", "a\tb,c\n\"x\ty\"\tz\n", {'\t'}, "1:1=a,1:3=b,c | 2:1=x\ty,2:7=z"},
        {"semicolons", "a;b\n", {';'}, "1:1=a,1:3=b"},
        {"comment lines", "# one\na,b\n#two\n\"#\",c\n", {',', '#'}, "2:1=a,2:3=b | 4:1=#,4:5=c"},
        {"blank lines kept", "a\n\nb\n", {',', '\0', false}, "1:1=a | 2:1= | 3:1=b"},
        {"doubled quotes in two fields", "\"a\"\"\",\"\"\"b\"\n", {}, "1:1=a\",1:7=\"b"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Records(c.text, c.dialect), c.records);
    }
    EXPECT_EQ(ErrorOf("\"a\"b\n", {';'}),
              "t.csv:1:4: expected a semicolon or the end of the line after a closing quote, found 'b'");
}

// Split points start records, so the parts read side by side give the records read in one.
TEST(CsvReaderTest, PartsReadLikeTheWhole) {
    std::string text = "h1,h2\n";
    for (int i = 0; i < 2000; ++i) {
        // Every seventh record has a line break inside quotes, so a split at just any line break
        // would sometimes cut a record in two. The doubled quotes add escaped text to the same
        // records.
        text += i % 7 == 0 ? "\"quoted\nline " + std::to_string(i) + "\",\"\"\"x\"\"\"\n"
                           : std::to_string(i) + ",y\n";
    }
    const CCsvReader whole(text, "t.csv");
    for (const std::size_t parts : {1, 2, 3, 7, 64}) {
        SCOPED_TRACE(parts);
        // The header "h1,h2" and its line break take 6 bytes, so the splitting starts at the first
        // data record.
        const std::vector<std::size_t> points = whole.SplitPoints(6, parts);
        ASSERT_EQ(points.front(), 6u);
        ASSERT_EQ(points.back(), text.size());
        std::string joined;
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            CCsvReader part = whole.Part(points[k], points[k + 1]);
            CCsvRecord record;
            while (part.Next(record)) {
                joined +=
                    std::string(record.fields[0].text) + "|" + std::string(record.fields[1].text) + "\n";
            }
            // A part must stop exactly where the next one starts; otherwise a record would be read
            // twice or lost.
            EXPECT_EQ(part.Offset(), points[k + 1]);
        }
        // The reference is one part that covers everything after the header.
        CCsvReader all = whole.Part(6, text.size());
        std::string expected;
        CCsvRecord record;
        while (all.Next(record)) {
            expected += std::string(record.fields[0].text) + "|" + std::string(record.fields[1].text) + "\n";
        }
        EXPECT_EQ(joined, expected);
    }
}

// Positions name the offending character, with two exceptions: an unclosed quote is reported where
// it opens, and a text that ends too early just past its last character. For invalid UTF-8 the
// first byte of the bad sequence is named, also when the sequence is cut short.
TEST(CsvReaderTest, ReportsMalformedTextWhereItIs) {
    const struct {
        const char* name;
        std::string_view text;
        const char* message;
    } kCases[] = {
        {"quote inside a field", "x\nab\"c\n",
         "t.csv:2:3: expected a quote only at the start of a field, found one inside 'ab'"},
        {"text after a closing quote", "\"ab\"c\n",
         "t.csv:1:5: expected a comma or the end of the line after a closing quote, found 'c'"},
        {"unclosed quote", "a\n\"bc\nd\n",
         "t.csv:2:1: expected a closing quote for the field opened here, found the end of the file"},
        {"carriage return alone", "a\rb\n",
         "t.csv:1:3: expected a line feed after a carriage return, found 'b'"},
        {"carriage return at the end", "a\r",
         "t.csv:1:3: expected a line feed after a carriage return, found the end of the file"},
        {"Latin-1 byte", "ok\nx\xE9y\n", "t.csv:2:2: expected UTF-8 text, found the byte 0xE9"},
        {"overlong form", "\xC0\xAF", "t.csv:1:1: expected UTF-8 text, found the byte 0xC0"},
        {"surrogate", "a\xED\xA0\x80", "t.csv:1:2: expected UTF-8 text, found the byte 0xED"},
        {"cut sequence", "a\xE2\x82", "t.csv:1:2: expected UTF-8 text, found the byte 0xE2"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.text), c.message);
    }
}

TEST(CsvReaderTest, QuotedEscapesControlCharactersAndCutsLongTexts) {
    // The quote is escaped because it would look like the end of the quoted text, and the escape
    // character because a terminal would act on it.
    EXPECT_EQ(Quoted("a'b\x1B[2J"), "'a\\x27b\\x1B[2J'");
    // The two-byte character after 39 letters is dropped whole; keeping just its first byte would
    // leave invalid UTF-8 in the message.
    EXPECT_EQ(Quoted(std::string(39, 'x') + "\xC3\xA9tail"), "'" + std::string(39, 'x') + "...'");
}

}  // namespace
}  // namespace elmerge
