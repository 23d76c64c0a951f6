#include "cells.h"
#include "fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "tables.h"

namespace elmerge {
namespace {

using QUIL::Testing::Date;
using QUIL::Testing::Render;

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
        {"0001-01-01", -693593},
        {"9999-12-31", 2958465},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(ParseIsoDate(c.text), c.day);
        EXPECT_EQ(FormatIsoDate(c.day), std::string(c.text).substr(0, 16));
    }
    EXPECT_EQ(FormatIsoDate(45352 + 37230.0 / 86400), "2024-03-01T10:20:30");
    EXPECT_EQ(FormatIsoDate(45352 + 0.4999 / 86400), "2024-03-01");  // rounded to the second
    EXPECT_EQ(FormatIsoDate(45352 - 0.4999 / 86400), "2024-03-01");  // ... also from below
    EXPECT_EQ(FormatIsoDate(3e6), "3e+06");                          // past year 9999
    EXPECT_EQ(FormatIsoDate(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(CellsTest, RejectsWhatIsNotAnIsoDate) {
    for (const char* text :
         {"", "2023-02-29", "2024-13-01", "2024-00-10", "2024-3-01", "20240301", "2024/03/01", "+024-03-01",
          "2024-03-01T24:00", "2024-03-01T12:60", "2024-03-01T12:00:60", "2024-03-01 12:00", "2024-03-01T12",
          "2024-03-01T12:00:0", "2024-03-01Z"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseIsoDate(text));
    }
}

TEST(CellsTest, NumbersReadBackFromTheirShortestForm) {
    const struct {
        double value;
        const char* text;
    } kCases[] = {
        {0.1, "0.1"},
        {101.25, "101.25"},
        {-0.0, "-0"},
        {1e21, "1e+21"},
        {123456789012, "123456789012"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatNumber(c.value), c.text);
        const std::optional<double> back = ParseNumber(c.text);
        ASSERT_TRUE(back);
        EXPECT_EQ(std::signbit(*back), std::signbit(c.value));
        EXPECT_EQ(*back, c.value);
    }
    for (const char* text : {"", "inf", "nan", "1e999", "+1", " 1", "1 ", "1,5", "0x10", "1.2.3"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseNumber(text));
    }
}

TEST(CellsTest, FieldsBecomeNumbersBlanksOrTextsAndReadBack) {
    const struct {
        const char* field;
        const char* cell;
    } kCases[] = {
        {"12.5", "12.5"},
        {"-3e2", "-300"},
        {"", "_"},
        {"n/a", "'n/a'"},
        {"2024-03-01", "'2024-03-01'"},  // only the date column holds dates
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(Render(ValueCell(c.field)), c.cell);
    }
    for (const std::string& text : {std::string("\xE2\x82\xAC 5 \xF0\x9F\x93\x88"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(text);  // beyond one UTF-16 unit; an embedded NUL
        EXPECT_EQ(CellText(TextCell(text)), text);
    }
    EXPECT_EQ(CellText(Date(45352)), "2024-03-01");
    EXPECT_EQ(CellText(QUIL::Variant(std::int32_t{-7})), "-7");
}

}  // namespace
}  // namespace elmerge
