/*
 * Pins down, with fixed examples, how text turns into dates, numbers and cells and how these are
 * written back. Dates pass through CDateFormat into day counts and return through FormatIsoDate;
 * numbers pass through ParseNumber or ValueCell and return through FormatNumber or CellText. Many
 * cases go both ways, because a value must keep its type as well as its amount when its text is
 * read again. The tests share no state and can run in any order.
 */
#include "input/field_cells.h"
#include "input/fields.h"
#include "output/cell_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tables.h"

namespace elmerge {
namespace {

using QUIL::Testing::Date;
using QUIL::Testing::Render;

// Day 0 is 1899-12-30, earlier days are negative, and the time is a fraction of a day. The
// accepted dates run from year 100 to year 9999.
TEST(CellsTest, IsoDatesAreDayCountsFromTheLastDayOf1899) {
    const struct {
        const char* text;
        double day;
    } kCases[] = {
        {"1899-12-30", 0},
        {"1900-01-01", 2},
        {"1899-12-29", -1},
        {"2024-02-29", 45351},
        {"2024-03-01", 45352},
        {"2024-03-01T12:00", 45352.5},
        {"2024-03-01T06:00:00", 45352.25},
        {"0100-01-01", -657434},
        {"9999-12-31", 2958465},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(CDateFormat().Parse(c.text), c.day);
        // The writer leaves out seconds that are zero, so the expected text is cut to 16
        // characters: "2024-03-01T06:00:00" is written back as "2024-03-01T06:00".
        EXPECT_EQ(FormatIsoDate(c.day), std::string(c.text).substr(0, 16));
    }
    // The second of these is the day just before the lowest accepted date, day -657434.
    for (const char* outside : {"0000-01-01", "0099-12-31"}) {
        EXPECT_FALSE(CDateFormat().Parse(outside)) << outside;
    }
    // 37230 seconds are 10 hours, 20 minutes and 30 seconds.
    EXPECT_EQ(FormatIsoDate(45352 + 37230.0 / 86400), "2024-03-01T10:20:30");
    EXPECT_EQ(FormatIsoDate(10 + 0.0000004 / 86400), "1900-01-09");  // rounded to the microsecond
    EXPECT_EQ(FormatIsoDate(10 - 0.0000004 / 86400), "1900-01-09");  // ... also from below
    // A fraction of a second is written with three digits when whole milliseconds are enough.
    EXPECT_EQ(FormatIsoDate(45352 + 1.5 / 86400), "2024-03-01T00:00:01.500");
    EXPECT_EQ(FormatIsoDate(3e6), "3000000");  // past year 9999
    EXPECT_EQ(FormatIsoDate(std::numeric_limits<double>::quiet_NaN()), "nan");
}

// Covers dates that do not exist, parts of the wrong width, wrong separators and times out of
// range. A Z needs a time before it, and a fraction needs seconds before it and one to six digits.
TEST(CellsTest, RejectsWhatIsNotAnIsoDate) {
    for (const char* text : {"",
                             "2023-02-29",
                             "2024-13-01",
                             "2024-00-10",
                             "2024-3-01",
                             "20240301",
                             "2024/03/01",
                             "+024-03-01",
                             "2024-03-01T24:00",
                             "2024-03-01T12:60",
                             "2024-03-01T12:00:60",
                             "2024-03-01T12",
                             "2024-03-01T12:00:0",
                             "2024-03-01Z",
                             "2024-03-01 12:00:00.",
                             "2024-03-01 12:00:00.1234567",
                             "2024-03-01 12:00.5",
                             "2024-03-01 12:00ZZ",
                             "2024-03-01  12:00",
                             "2024-03-01\t12:00"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CDateFormat().Parse(text));
    }
}

// A pattern must match the whole text, so a trailing space is refused. %d and %m accept a single
// digit, a two-digit year does not satisfy %Y, and a date such as 31 February is rejected even
// though its digits fit.
TEST(CellsTest, DatesWithASpaceFractionsOrZAndInOtherLayouts) {
    const double day = 45352;  // 2024-03-01
    const struct {
        const char* pattern;  // empty: the default format
        const char* text;
        std::optional<double> date;
    } kCases[] = {
        {"", "2024-03-01 12:00", day + 0.5},
        {"", "2024-03-01 06:00:00Z", day + 0.25},
        {"", "2024-03-01T00:00:00.5", day + 500.0 / 86400000},
        {"", "2024-03-01T00:00:00.250Z", day + 250.0 / 86400000},
        {"%d/%m/%Y", "01/03/2024", day},
        {"%d/%m/%Y", "1/3/2024", day},
        {"%d/%m/%Y %H:%M", "01/03/2024 12:00", day + 0.5},
        {"%m/%d/%Y", "03/01/2024", day},
        {"%Y%m%d", "20240301", day},
        {"%Y-%m-%dT%H:%M:%S.%f", "2024-03-01T06:00:00.5", day + 0.25 + 500.0 / 86400000},
        {"100%% %Y.%m.%d", "100% 2024.03.01", day},
        {"%d/%m/%Y", "31/02/2024", std::nullopt},
        {"%d/%m/%Y", "01/03/24", std::nullopt},
        {"%d/%m/%Y", "01/03/2024 ", std::nullopt},
        {"%d/%m/%Y %H:%M", "01/03/2024 24:00", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.text);
        // An empty pattern selects the default constructor, whose format allows a space, a
        // fraction and a Z; FromPattern follows just the given pattern.
        const CDateFormat format = *c.pattern == '\0' ? CDateFormat() : CDateFormat::FromPattern(c.pattern);
        EXPECT_EQ(format.Parse(c.text), c.date);
    }
    // In turn: no year, an unknown letter, the year given twice, and a percent sign with nothing
    // after it. They fail when the format is built, before a text is read.
    for (const char* pattern : {"%d/%m", "%Y-%m-%d %q", "%Y%Y%m%d", "%Y-%m-%d%"}) {
        SCOPED_TRACE(pattern);
        EXPECT_THROW(CDateFormat::FromPattern(pattern), std::invalid_argument);
    }
}

TEST(CellsTest, NumbersReadBackFromTheirShortestForm) {
    const struct {
        double value;
        const char* text;
    } kCases[] = {
        {0.1, "0.1"},
        {101.25, "101.25"},
        {-101.05, "-101.05"},
        {29.5, "29.5"},
        {-0.0, "-0"},
        {0.0, "0.0"},  // whole: a decimal point, so that it reads back as a double
        {100000, "100000.0"},
        {0.0001, "0.0001"},
        {0.00001, "0.00001"},
        {0.000001, "1e-06"},
        {1.5e15, "1500000000000000.0"},
        {1e16, "1e+16"},
        {1e21, "1e+21"},
        {-1.2345678901234567e19, "-1.2345678901234567e+19"},
        {123456789012, "123456789012.0"},
        {0.123456789, "0.123456789"},
        {-9999999999999.99, "-9999999999999.99"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatNumber(c.value), c.text);
        const std::optional<double> back = ParseNumber(c.text);
        ASSERT_TRUE(back);
        // The equality below holds between 0.0 and -0.0, so the sign is compared separately.
        EXPECT_EQ(std::signbit(*back), std::signbit(c.value));
        EXPECT_EQ(*back, c.value);
    }
    // A number must fill the whole text, without spaces or a plus sign in front. Values too large
    // or too small for a double are refused rather than turned into infinity or zero, and so are
    // the names of infinity and NaN.
    for (const char* text : {"", "inf", "nan", "infinity", "1e999", "1e-400", "+1", " 1", "1 ", "1,5", "0x10",
                             "1.2.3", "1e", "-"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseNumber(text));
    }
}

// Follows ValueCell through its choices: 64-bit integer, decimal, double, blank or text. CellText
// must then write each cell so that nothing is lost.
TEST(CellsTest, FieldsBecomeNumbersBlanksOrTextsAndReadBack) {
    const struct {
        const char* field;
        const char* cell;
    } kCases[] = {
        {"12.5", "12.5"}, {"-3e2", "-300"},
        {"0e-400", "0"},  {"", "_"},
        {"n/a", "'n/a'"}, {"2024-03-01", "'2024-03-01'"},  // only the date column holds dates
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(Render(ValueCell(c.field)), c.cell);
    }
    // The length 3 is given because a string built from the literal alone would end at the NUL.
    for (const std::string& text : {std::string("\xE2\x82\xAC 5 \xF0\x9F\x93\x88"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(text);  // beyond one UTF-16 unit; an embedded NUL
        EXPECT_EQ(CellText(TextCell(text)), text);
    }
    EXPECT_EQ(CellText(Date(45352)), "2024-03-01");
    // Whole numbers that fit in 64 bits are kept exactly, past 2^53 too; a negative zero stays a double.
    for (const char* text :
         {"0", "-7", "12000", "9007199254740993", "-9223372036854775808", "9223372036854775807", "007"}) {
        SCOPED_TRACE(text);
        const QUIL::Variant cell = ValueCell(text);
        EXPECT_EQ(cell.vt, VT_I8);
        // Going through an integer removes leading zeros from the expected text: "007" is written
        // back as "7".
        EXPECT_EQ(CellText(cell), std::to_string(std::stoll(text)));
        EXPECT_TRUE(IsNumberCell(cell));
    }
    // Beyond 64 bits, decimal cells up to 28 digits; a double beyond.
    for (const char* text : {"9223372036854775808", "-12345678901234567890", "9999999999999999999999999999",
                             "-7922816251426433759354395033"}) {
        SCOPED_TRACE(text);
        const QUIL::Variant cell = ValueCell(text);
        EXPECT_EQ(cell.vt, VT_DECIMAL);
        EXPECT_EQ(CellText(cell), text);
        EXPECT_EQ(CellText(QUIL::Variant(cell)), text);  // copied as the merge copies it
        EXPECT_TRUE(IsNumberCell(cell));
    }
    // Leading zeros do not count towards the digits; the value decides.
    EXPECT_EQ(CellText(ValueCell("-00000000000000000000012")), "-12");
    // 29 digits are one too many for a decimal cell.
    EXPECT_EQ(ValueCell("99999999999999999999999999999").vt, VT_R8);
    EXPECT_EQ(ValueCell("-0000000000000000000000").vt, VT_R8);  // a negative zero
    // A whole double, read with a point or an exponent, is written back so that it reads as a double.
    for (const char* text : {"2.", "2.0", "2e0", "0.0"}) {
        SCOPED_TRACE(text);
        const QUIL::Variant cell = ValueCell(text);
        EXPECT_EQ(cell.vt, VT_R8);
        // Written as "2", the cell would come back as an integer. The ".0" keeps it a double.
        EXPECT_EQ(ValueCell(CellText(cell)).vt, VT_R8);
    }
    EXPECT_EQ(ValueCell("-0").vt, VT_R8);
    EXPECT_EQ(CellText(ValueCell("-0")), "-0");
    // A 32-bit integer cell is written without a decimal point, unlike a whole double.
    EXPECT_EQ(CellText(QUIL::Variant(std::int32_t{-7})), "-7");
}

}  // namespace
}  // namespace elmerge
