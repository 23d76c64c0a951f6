// The quick paths of reading and writing cells against the general ones they stand in for, over many
// random values: the same cell from every field, the same text from every cell.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "input/csv_reader.h"
#include "input/field_cells.h"
#include "input/fields.h"
#include "output/cell_layout.h"
#include "output/cell_text.h"

namespace elmerge {
namespace {

using std::chrono::year_month_day;

// The standard library's calendar serves as the reference here: CivilDayOf is held against it
// below, and GeneralIsoDate takes its dates from it. Day 45352, for example, is 2024-03-01.
year_month_day ChronoDay(long long dayCount) {
    return year_month_day{kDayZero + std::chrono::days{dayCount}};
}

// Walks about 3.7 million consecutive days, from year -100 to year 10100, so negative day counts
// and both ends of the four-digit years are crossed. The first mismatch ends the test and prints
// its day count.
TEST(CellPathsTest, CivilDaysAgreeWithTheStandardCalendar) {
    const long long first = DayCountOf({-100, 1, 1});
    const long long last = DayCountOf({10100, 12, 31});
    for (long long n = first; n <= last; ++n) {
        const year_month_day expected = ChronoDay(n);
        const CCivilDay civil = CivilDayOf(n);
        ASSERT_EQ(civil.year, static_cast<int>(expected.year())) << n;
        ASSERT_EQ(civil.month, static_cast<unsigned>(expected.month())) << n;
        ASSERT_EQ(civil.day, static_cast<unsigned>(expected.day())) << n;
        // Converting back must give the same count, which ties the two directions together and not
        // just CivilDayOf to the reference.
        ASSERT_EQ(DayCountOf(civil), n);
        // A month's length need be compared once per month, so the first day stands for the rest.
        if (civil.day == 1) {
            // The standard calendar resolves the "last" day itself, which brings in leap years: 29
            // for February 2000, 28 for February 1900.
            const auto lastDay = std::chrono::year_month_day_last(
                expected.year(), std::chrono::month_day_last(expected.month()));
            ASSERT_EQ(DaysInMonth(civil.year, civil.month), static_cast<unsigned>(lastDay.day())) << n;
        }
    }
}

// Random dates in the layouts most files have, some with a character changed.
std::string RandomIsoText(std::mt19937_64& random) {
    // Both bounds are inclusive, and successive calls advance the caller's generator.
    const auto pick = [&random](int from, int to) {
        return std::uniform_int_distribution<int>(from, to)(random);
    };
    char text[32];
    // The ranges reach one step outside the valid values at both ends of month and day (0 and 13,
    // 0 and 32) and at the top of the time (hour 24, minute 60, second 60), so rejections are
    // compared as well as readings.
    std::snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", pick(0, 9999), pick(0, 13),
                  pick(0, 32), pick(0, 3) == 0 ? ' ' : 'T', pick(0, 24), pick(0, 60), pick(0, 60));
    // The full text has 19 characters. Cutting it at 10 leaves the date, at 16 the time to the
    // minute: "2024-03-01T12:30:45" becomes "2024-03-01T12:30".
    std::string date(text, std::vector<std::size_t>{10, 16, 19}[static_cast<std::size_t>(pick(0, 2))]);
    // One text in four has a character replaced. The new character may equal the old one or be
    // another fitting digit, so a changed text is not necessarily an invalid one.
    if (pick(0, 3) == 0) {
        date[static_cast<std::size_t>(pick(0, static_cast<int>(date.size()) - 1))] =
            "0123459-:T Z.a/"[pick(0, 14)];
    }
    return date;
}

// Each text is read twice, as it stands and with a zero offset added, and an accepted one is then
// computed a third time from the standard calendar. The seed is fixed, so the generator yields the
// same sequence on each run.
TEST(CellPathsTest, CommonDateLayoutsReadAsEveryLayoutReads) {
    std::mt19937_64 random(7);
    const CDateFormat iso;
    for (int i = 0; i < 200000; ++i) {
        const std::string text = RandomIsoText(random);
        // With a zero offset from UTC the same time is read by the reading of every layout.
        const std::string general = text + (text.size() == 10 ? "T00:00Z" : "Z");
        // Two empty optionals compare equal, so the readings must agree on what they reject, too.
        // A bare date gets a midnight time before the Z because a Z directly after the date is not
        // accepted.
        const std::optional<double> day = iso.Parse(text);
        ASSERT_EQ(day, iso.Parse(general)) << text;
        if (!day) {
            continue;
        }
        // The time parts start at zero because sscanf leaves a variable alone when the text ends
        // before it; a date without a time then counts as midnight.
        int year = 0;
        int month = 0;
        int dayOfMonth = 0;
        int hours = 0;
        int minutes = 0;
        int seconds = 0;
        // "%*c" reads the T or the space between date and time without storing it.
        std::sscanf(text.c_str(), "%d-%d-%d%*c%d:%d:%d", &year, &month, &dayOfMonth, &hours, &minutes,
                    &seconds);
        const std::chrono::sys_days date = std::chrono::year{year} / month / dayOfMonth;
        // The 60LL makes the arithmetic 64-bit: 06:00:00 is 21600000000 microseconds, too many for
        // a 32-bit int. Divided by 86400000000 that is 0.25 of a day. The comparison below is
        // exact, so the fraction has to come from one division and be added to the whole days
        // last.
        const long long microseconds = ((hours * 60LL + minutes) * 60 + seconds) * 1000000;
        ASSERT_EQ(*day, static_cast<double>((date - kDayZero).count()) +
                            static_cast<double>(microseconds) / (86400.0 * 1000000))
            << text;
    }
}

// What a number reads as by the general routines: a 64-bit integer, else a double.
void ExpectGeneralReading(const std::string& text, const VARIANT& cell) {
    // The integer reading goes first, since an integer's text would also parse as a double and
    // lose digits past 2^53.
    if (const std::optional<std::int64_t> integer = ParseInteger(text)) {
        ASSERT_EQ(cell.vt, VT_I8) << text;
        ASSERT_EQ(cell.llVal, *integer) << text;
        return;
    }
    const std::optional<double> number = ParseNumber(text);
    ASSERT_TRUE(number) << text;
    ASSERT_EQ(cell.vt, VT_R8) << text;
    // Comparing with == would take 0.0 and -0.0 for the same value; their bits differ in the sign.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(cell.dblVal), std::bit_cast<std::uint64_t>(*number))  // -0 too
        << text << " " << cell.dblVal;
}

// The quick reader may decline a text, but a cell it does produce must match the general routines.
// ValueCell is checked on the same texts, whichever path it takes inside.
TEST(CellPathsTest, PlainNumbersReadAsTheGeneralReadingReadsThem) {
    std::mt19937_64 random(11);
    // Hand-picked edges: leading zeros, negative zeros, 18 digits against 19, and forms that lack
    // digits or have too many points or signs. 9007199254740993 is 2^53 + 1, which a detour
    // through a double would change.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "007",
                                      "-0.0",
                                      "00.5",
                                      "999999999999999999",
                                      "-999999999999999999",
                                      "1000000000000000000",
                                      "999999999999.999",
                                      "9007199254740993",
                                      "0.000000000000001",
                                      "1.",
                                      ".5",
                                      "-",
                                      "-.5",
                                      "1.2.3",
                                      "1e5",
                                      "--1"};
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        switch (i % 3) {
            case 0: {  // digits, a minus sign and points anywhere
                const auto length = std::uniform_int_distribution<int>(1, 22)(random);
                for (int k = 0; k < length; ++k) {
                    // The 9 is listed twice and so comes up twice as often as another digit.
                    // Lengths up to 22 go past what a 64-bit integer can hold.
                    text += "0123456789-.9"[std::uniform_int_distribution<int>(0, 12)(random)];
                }
                break;
            }
            case 1: {  // prices: hundredths, with a point when not whole
                const auto hundredths = std::uniform_int_distribution<long long>(-10000000, 10000000)(random);
                char buffer[32];
                // to_chars writes no terminating NUL, so the text is taken from the buffer up to
                // the returned end pointer.
                text.assign(
                    buffer,
                    std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(hundredths) / 100).ptr);
                break;
            }
            default: {  // any double, as much of it as a fixed width of decimals shows
                // Magnitudes stay below 2^60, about 1.15e18, so up to 19 digits stand before the
                // point. Small values shown with few decimals round to texts such as "0.00" or
                // "-0.00".
                const double value = std::ldexp(std::uniform_real_distribution<double>(-1, 1)(random),
                                                std::uniform_int_distribution<int>(-30, 60)(random));
                char buffer[400];
                const auto end =
                    std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                  std::uniform_int_distribution<int>(0, 17)(random));
                text.assign(buffer, end.ptr);
            }
        }
        texts.push_back(text);
    }
    int quick = 0;
    for (const std::string& text : texts) {
        QUIL::Variant cell;
        if (ReadPlainNumberCell(text, cell)) {
            ++quick;
            ExpectGeneralReading(text, cell);
            // A failed ASSERT inside the helper returns from the helper alone. Without this check
            // the loop would go on and report failures for the remaining texts.
            if (HasFatalFailure()) {
                return;
            }
        }
        // Texts that become cells of other types, such as decimals or plain text, are passed over,
        // because the helper knows just the 64-bit integer and the double.
        const QUIL::Variant value = ValueCell(text);
        if (value.vt == VT_I8 || value.vt == VT_R8) {
            ExpectGeneralReading(text, value);
            if (HasFatalFailure()) {
                return;
            }
        }
    }
    // Guards against a test that passes because the quick path declines nearly everything. With 18
    // fixed and 200000 random texts, more than 66672 must be taken.
    EXPECT_GT(quick,
              static_cast<int>(texts.size() /
                               3));  // the random fields reach the quick path, not only the general one
}

// A row built in one call must hold what ValueCell gives for each field, apart from the date
// column, which takes the day count passed in.
TEST(CellPathsTest, DatedRowsHoldTheCellsOfTheirFields) {
    const std::vector<std::string> texts = {"101.25", "2024-03-01",          "", "n/a", "-0", "12", "1e3",
                                            "\"q\"",  "99999999999999999999"};
    std::vector<CCsvField> fields;
    fields.reserve(texts.size());
    for (const std::string& text : texts) {
        fields.push_back({text, 0});
    }
    // The text in column 1 would read as 45352. Passing 45352.5 shows that the cell holds the
    // argument and not a second reading of the text.
    const QUIL::Row row = DatedValueRow(fields, 1, 45352.5);
    ASSERT_EQ(row->size(), texts.size());
    EXPECT_EQ((*row)[1].vt, VT_DATE);
    EXPECT_EQ((*row)[1].date, 45352.5);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i != 1) {
            SCOPED_TRACE(texts[i]);
            const QUIL::Variant expected = ValueCell(texts[i]);
            EXPECT_EQ((*row)[i].vt, expected.vt);
            // The type alone would not reveal a wrong value, so the written texts are compared as
            // well.
            EXPECT_EQ(CellText((*row)[i]), CellText(expected));
        }
    }
}

// The shortest text of a double by std::to_chars alone: plain from 10^-5 up to 10^16, else with an exponent.
std::string GeneralShortest(double value) {
    char buffer[400];
    const double magnitude = std::fabs(value);
    // Zero lies below 1e-5 and would come out as "0e+00" in scientific form, so it has a branch of
    // its own that gives "0" or "-0". A NaN fails both range comparisons and the test for zero,
    // and the last branch writes it as "nan".
    const std::to_chars_result end =
        magnitude >= 1e-5 && magnitude < 1e16
            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
        : value == 0 ? std::to_chars(buffer, buffer + sizeof buffer, value)
                     : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    return std::string(buffer, end.ptr);
}

// AppendShortestNumber must match the reference exactly; FormatNumber must match it too, except
// that it adds ".0" to whole numbers.
TEST(CellPathsTest, NumbersAreWrittenAsTheGeneralShortestForm) {
    std::mt19937_64 random(13);
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1e-5,
                                  1e16,
                                  0.01,
                                  -0.01,
                                  9999999999999.99,
                                  1e13,
                                  0.005,
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int i = 0; i < 300000; ++i) {
        std::uint64_t bits = random();
        double value = 0;
        switch (i % 5) {
            case 0:  // any bit pattern: subnormals, negatives, every exponent, NaNs
                std::memcpy(&value, &bits, sizeof value);
                break;
            case 1:  // hundredths, prices first of all, up to where they stop being exact
                // Values run from -10000000000000.00 to 9999999999999.99. The cast to a signed
                // type comes before the subtraction, which would wrap around in unsigned
                // arithmetic.
                value = static_cast<double>(static_cast<long long>(bits % 2000000000000000ULL) -
                                            1000000000000000LL) /
                        100;
                break;
            case 2:  // whole numbers near 2^53 and beyond
                // Above 2^53 neighbouring doubles are 2 apart, so odd sums there are rounded to a
                // representable neighbour.
                value = std::ldexp(1.0, 53) + static_cast<double>(static_cast<long long>(bits % 2001) - 1000);
                value *= i % 2 == 0 ? 1 : -1;
                break;
            case 3:  // near a hundredth, a step or two of a double away
                // The low bit picks the direction. It is also the parity of the hundredths, as
                // 100000000 is even: 123.45 moves up and 123.46 moves down. Zero moves down to the
                // smallest negative subnormal.
                value = std::nextafter(static_cast<double>(bits % 100000000) / 100,
                                       (bits & 1) != 0 ? 1e300 : -1e300);
                break;
            default:  // values of every size around the edges of the plain form
                // From 2^-21, about 4.8e-7, up to 2^56, about 7.2e16, so both switches of
                // notation, at 1e-5 and at 1e16, lie inside the range.
                value = std::ldexp(std::uniform_real_distribution<double>(0.5, 1)(random),
                                   std::uniform_int_distribution<int>(-20, 56)(random));
        }
        values.push_back(value);
    }
    for (const double value : values) {
        const std::string expected = GeneralShortest(value);
        std::string text;
        AppendShortestNumber(text, value);
        ASSERT_EQ(text, expected);
        // Whole is judged by the characters: "1e+16", "inf" and "nan" contain others and get no
        // ".0". "-0" passes this check, hence the separate exception for negative zero below.
        const bool whole = expected.find_first_not_of("-0123456789") == std::string::npos;
        ASSERT_EQ(FormatNumber(value),
                  whole && !(value == 0 && std::signbit(value)) ? expected + ".0" : expected);
    }
}

// A day count as the general routines write it: floor, rounding and the standard calendar.
std::string GeneralIsoDate(double dayCount, DatePrecision least) {
    // Written as a negated comparison so that a NaN is caught too. Huge values must leave here,
    // before the casts to integers, which could not hold them.
    if (!(std::fabs(dayCount) < 1e7)) {
        return GeneralShortest(dayCount);
    }
    // Rounding down rather than towards zero keeps the time of day positive before day 0: -0.25
    // becomes day -1 with 0.75 of a day, 1899-12-29T18:00.
    double whole = std::floor(dayCount);
    long long microseconds = std::llround((dayCount - whole) * 86400e6);
    // A fraction just short of a full day can round up to all 86400000000 microseconds. It is
    // carried into the next day, as 24:00 is not a time that may be written. The year is taken
    // after this, so a carry into year 10000 gives a number.
    if (microseconds == 86400000000LL) {
        whole += 1;
        microseconds = 0;
    }
    const year_month_day date = ChronoDay(static_cast<long long>(whole));
    const int year = static_cast<int>(date.year());
    if (year < 0 || year > 9999) {
        return GeneralShortest(dayCount);
    }
    // Checks run from coarse to fine and stop at the first unit that loses nothing: 1500000
    // microseconds are no whole number of seconds but are whole milliseconds.
    const DatePrecision own = microseconds == 0              ? DatePrecision::Day
                              : microseconds % 60000000 == 0 ? DatePrecision::Minutes
                              : microseconds % 1000000 == 0  ? DatePrecision::Seconds
                              : microseconds % 1000 == 0     ? DatePrecision::Milliseconds
                                                             : DatePrecision::Microseconds;
    // Relies on the enumerators rising from Day to Microseconds. The caller's least precision can
    // add zeros, such as T00:00 on a whole day, but never drops digits.
    const DatePrecision precision = std::max(own, least);
    char text[64];
    int length = std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, static_cast<unsigned>(date.month()),
                               static_cast<unsigned>(date.day()));
    const long long seconds = microseconds / 1000000;
    if (precision >= DatePrecision::Minutes) {
        length += std::snprintf(text + length, sizeof text - length, "T%02lld:%02lld", seconds / 3600,
                                seconds / 60 % 60);
    }
    if (precision >= DatePrecision::Seconds) {
        length += std::snprintf(text + length, sizeof text - length, ":%02lld", seconds % 60);
    }
    // Tested for equality, unlike the steps above, because the two fractions are alternatives:
    // 1500000 microseconds end in ".500" or, at the finest precision, ".500000".
    if (precision == DatePrecision::Milliseconds) {
        length +=
            std::snprintf(text + length, sizeof text - length, ".%03lld", microseconds % 1000000 / 1000);
    } else if (precision == DatePrecision::Microseconds) {
        length += std::snprintf(text + length, sizeof text - length, ".%06lld", microseconds % 1000000);
    }
    return std::string(text, static_cast<std::size_t>(length));
}

// Compares the writer with the reference for random days, fractions and minimum precisions.
TEST(CellPathsTest, DatesAreWrittenAsTheGeneralCalendarWritesThem) {
    std::mt19937_64 random(17);
    const DatePrecision kPrecisions[] = {DatePrecision::Day, DatePrecision::Minutes, DatePrecision::Seconds,
                                         DatePrecision::Milliseconds, DatePrecision::Microseconds};
    for (int i = 0; i < 300000; ++i) {
        // The lower end falls before year 0 and the upper end after year 9999 (day 2958465), so
        // the fallback to a plain number is reached on both sides.
        const double day =
            static_cast<double>(std::uniform_int_distribution<long long>(-700000, 3000000)(random));
        double dayCount = day;
        switch (i % 5) {
            case 0:
                break;
            case 1:  // minutes
                // The sum is rounded to a double and is rarely an exact minute; rounding to
                // microseconds has to bring the whole minute back.
                dayCount += static_cast<double>(random() % 1440) / 1440;
                break;
            case 2:  // seconds
                dayCount += static_cast<double>(random() % 86400) / 86400;
                break;
            case 3:  // any fraction, within a microsecond of the next day too
                dayCount += std::uniform_real_distribution<double>(0, 1)(random);
                break;
            default:  // any double
                // Tiny negative values reach the carry: for -1e-300 the floor is -1, the fraction
                // rounds to a full day, and the result is day 0.
                std::uint64_t bits = random();
                std::memcpy(&dayCount, &bits, sizeof dayCount);
        }
        const DatePrecision least = kPrecisions[i % 5 == 4 ? 0 : random() % 5];
        std::string text;
        AppendIsoDate(text, dayCount, least);
        ASSERT_EQ(text, GeneralIsoDate(dayCount, least)) << dayCount;
    }
}

// Builds the expected fields and the text side by side, then reads the text back. Varying lengths
// put delimiters and line ends at many different offsets.
TEST(CellPathsTest, FieldsEndAtTheirDelimiterWhereverItStands) {
    std::mt19937_64 random(19);
    for (int i = 0; i < 3000; ++i) {
        const char delimiter = ",;\t|"[i % 4];
        std::vector<std::vector<std::string>> expected;
        std::string text;
        const auto lines = std::uniform_int_distribution<int>(1, 6)(random);
        for (int line = 0; line < lines; ++line) {
            expected.emplace_back();
            const auto fields = std::uniform_int_distribution<int>(1, 5)(random);
            for (int f = 0; f < fields; ++f) {
                std::string field;
                const auto length = std::uniform_int_distribution<int>(0, 19)(random);
                for (int k = 0; k < length; ++k) {
                    // Index 9 is the terminating NUL of the literal, so fields can contain NUL
                    // characters as well.
                    const char c = "ab1.,;\t| "[std::uniform_int_distribution<int>(0, 9)(random)];
                    // The delimiter in use becomes an x, as it would split the field; the other
                    // three delimiters stay and must be read as ordinary text.
                    field += c == delimiter ? 'x' : c;
                }
                text += (f > 0 ? std::string(1, delimiter) : std::string()) + field;
                expected.back().push_back(field);
            }
            text += random() % 2 == 0 ? "\n" : "\r\n";
        }
        // The false keeps blank lines. A line made of a single empty field is blank, and skipping
        // it would put the records out of step with the expected ones.
        CCsvReader reader(text, "random.csv", {delimiter, '\0', false});
        CCsvRecord record;
        for (const std::vector<std::string>& fields : expected) {
            ASSERT_TRUE(reader.Next(record)) << text;
            ASSERT_EQ(record.fields.size(), fields.size()) << text;
            for (std::size_t f = 0; f < fields.size(); ++f) {
                ASSERT_EQ(record.fields[f].text, fields[f]) << text;
            }
        }
        // The final line break ends the last record and must not start an empty one.
        ASSERT_FALSE(reader.Next(record)) << text;
    }
}

}  // namespace
}  // namespace elmerge
