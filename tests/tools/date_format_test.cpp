// The date layouts of exports from spreadsheets, R, pandas and market-data terminals: month names,
// two-digit years, 12-hour clocks, offsets from UTC and microseconds, read and written back.
#include "input/fields.h"
#include "output/cell_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

namespace elmerge {
namespace {

TEST(DateFormatTest, ReadsTheLayoutsOfCommonExports) {
    const struct {
        const char* pattern;  // empty: the default format
        const char* text;
        const char* written;  // how the date is written back; null: not a date in this format
    } kCases[] = {
        // Month names and their three letters, any case; two-digit years as POSIX reads them.
        {"%d-%b-%y", "19-Sep-03", "2003-09-19"},
        {"%d-%b-%y", "9-sep-03", "2003-09-09"},
        {"%d-%b-%y", "01-JAN-69", "1969-01-01"},
        {"%d-%b-%y", "31-Dec-68", "2068-12-31"},
        {"%d-%b-%y", "19-Sept-03", nullptr},
        {"%d-%b-%y", "19-Sep-2003", nullptr},
        {"%d %B %Y", "1 March 2024", "2024-03-01"},
        {"%d %B %Y", "1 mar 2024", "2024-03-01"},
        {"%d %B %Y", "1 May 2024", "2024-05-01"},
        {"%d %B %Y", "1 Marc 2024", nullptr},
        {"%d %B %Y", "30 February 2024", nullptr},
        // 12-hour clocks: 12 AM is midnight, 12 PM noon.
        {"%b %d %Y %I:%M %p", "Sep 19 2003 3:45 PM", "2003-09-19T15:45"},
        {"%b %d %Y %I:%M %p", "Sep 19 2003 3:45 am", "2003-09-19T03:45"},
        {"%b %d %Y %I:%M %p", "Sep 19 2003 12:05 AM", "2003-09-19T00:05"},
        {"%b %d %Y %I:%M %p", "Sep 19 2003 12:05 PM", "2003-09-19T12:05"},
        {"%b %d %Y %I:%M %p", "Sep 19 2003 0:05 PM", nullptr},
        {"%b %d %Y %I:%M %p", "Sep 19 2003 13:05 PM", nullptr},
        {"%b %d %Y %I:%M %p", "Sep 19 2003 3:45 XM", nullptr},
        // Offsets from UTC: the time read is the UTC time, across midnight and the year's end too.
        {"", "2024-03-01T09:30:00+01:00", "2024-03-01T08:30"},
        {"", "2024-03-01T09:30-05:30", "2024-03-01T15:00"},
        {"", "2024-03-01T00:30:00+01:00", "2024-02-29T23:30"},
        {"", "2023-12-31T23:00:00-02:00", "2024-01-01T01:00"},
        {"", "2024-03-01T09:30:00Z", "2024-03-01T09:30"},
        {"", "2024-03-01T09:30:00+0100", nullptr},
        {"", "2024-03-01T09:30:00+24:00", nullptr},
        {"", "2024-03-01+01:00", nullptr},
        {"%Y-%m-%d %H:%M %z", "2024-03-01 09:30 +0100", "2024-03-01T08:30"},
        {"%Y-%m-%d %H:%M %z", "2024-03-01 09:30 -01", "2024-03-01T10:30"},
        {"%Y-%m-%d %H:%M %z", "2024-03-01 09:30 Z", "2024-03-01T09:30"},
        {"%Y-%m-%d %H:%M %z", "2024-03-01 09:30 +01:60", nullptr},
        // Fractions of a second to the microsecond, written to the millisecond when that is all.
        {"", "2024-03-01 09:30:00.123456", "2024-03-01T09:30:00.123456"},
        {"", "2024-03-01 09:30:00.000001", "2024-03-01T09:30:00.000001"},
        {"", "2024-03-01 09:30:00.12", "2024-03-01T09:30:00.120"},
        {"", "2024-03-01 09:30:00.999999+01:00", "2024-03-01T08:30:00.999999"},
        {"", "2024-03-01 09:30:00.1234567", nullptr},
        {"%d/%m/%Y %H:%M:%S.%f", "01/03/2024 23:59:59.999999", "2024-03-01T23:59:59.999999"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + c.text);
        const CDateFormat format = *c.pattern == '\0' ? CDateFormat() : CDateFormat::FromPattern(c.pattern);
        const std::optional<double> date = format.Parse(c.text);
        if (c.written == nullptr) {
            EXPECT_FALSE(date);
        } else {
            ASSERT_TRUE(date);
            EXPECT_EQ(FormatIsoDate(*date), c.written);
        }
    }
}

TEST(DateFormatTest, RefusesPatternsThatCannotTellADate) {
    for (const char* pattern : {"%d-%b", "%b %Y", "%y-%Y-%m-%d", "%d %b %B %Y", "%Y-%m-%d %I:%M",
                                "%Y-%m-%d %H:%M %p", "%Y-%m-%d %H %I:%M %p", "%Y-%m-%d %z %z"}) {
        SCOPED_TRACE(pattern);
        EXPECT_THROW(CDateFormat::FromPattern(pattern), std::invalid_argument);
    }
}

// Microseconds survive the day count in a double for the dates a merge meets: every microsecond of a
// day, here with a step that visits many of them, reads back as written.
TEST(DateFormatTest, MicrosecondsReadBackThroughTheDayCount) {
    const CDateFormat iso;
    for (const char* day : {"1970-01-01", "2024-03-01", "2078-12-31"}) {
        for (long long micro = 0; micro < 86400LL * 1000000; micro += 7777777) {
            char text[40];
            std::snprintf(text, sizeof text, "%sT%02lld:%02lld:%02lld.%06lld", day, micro / 3600000000,
                          micro / 60000000 % 60, micro / 1000000 % 60, micro % 1000000);
            const std::optional<double> date = iso.Parse(text);
            ASSERT_TRUE(date) << text;
            std::string written = FormatIsoDate(*date);
            ASSERT_EQ(written.substr(0, 10), day) << text;
            ASSERT_EQ(iso.Parse(written), date) << text;
            if (micro % 1000 != 0) {
                ASSERT_EQ(written, std::string(text)) << text;  // every digit written as read
            }
        }
    }
}

}  // namespace
}  // namespace elmerge
