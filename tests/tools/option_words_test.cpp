/*
 * Checks how a line of words such as "limit=100" becomes the options of a merge. Each test hands
 * ParseOptionWords the words, the series names, whether to merge by date, a live file name and the
 * names of words the caller keeps for itself. It then looks at the options returned or at the
 * COptionWordsError thrown. Words left out keep their defaults, and the caller's own words come
 * back apart from the options, in callerWords.
 */
#include "option_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace elmerge {
namespace {

// Two names make fill.1 and fill.2 valid and fill.3 out of range.
const std::vector<std::string> kTwoSeries = {"series 1", "series 2"};

TEST(OptionWordsTest, WordsSetWhatTheirCommandLineOptionsSet) {
    // Leading blanks and a tab between words are part of the test. The word rows is accepted only
    // because the last argument names it.
    const COptionWords words = ParseOptionWords(
        "  fill=previous fill.2=next\torder=newest-first limit=100 keep=oldest header-rows=2 date-column=2 "
        "max-age=2b beyond-max-age=na skip-weekends rows=40",
        kTwoSeries, true, "", {"rows"});
    const COptions& options = words.options;
    ASSERT_EQ(options.inputs.size(), 2U);
    EXPECT_EQ(options.inputs[1].path, "series 2");
    EXPECT_TRUE(options.mergeByDate);
    EXPECT_EQ(options.fill, QUIL::Tools::NullPreviousValue);
    ASSERT_EQ(options.seriesFills.size(), 1U);
    // Words count series and columns from one, the options from zero: fill.2 gives id 1, and
    // date-column=2 gives dateColumn 1 below.
    EXPECT_EQ(options.seriesFills[0].id, 1);
    EXPECT_EQ(options.seriesFills[0].rule, QUIL::Tools::NullNextValue);
    EXPECT_FALSE(options.ascending);
    EXPECT_EQ(options.rowLimit, 100);
    EXPECT_TRUE(options.keepOldest);
    EXPECT_EQ(options.headerRows, 2);
    EXPECT_EQ(options.dateColumn, 1);
    ASSERT_TRUE(options.maxAge.has_value());
    // The b of max-age=2b is what makes the age count in business days.
    EXPECT_TRUE(options.maxAge->businessDays);
    EXPECT_EQ(options.beyondMaxAge, QUIL::Tools::NullNA);
    EXPECT_TRUE(options.skipWeekends);
    // No word asks for this; parsing from words sets it by itself.
    EXPECT_TRUE(options.quiet);
    // The caller's value stays text, unread by the parser.
    EXPECT_EQ(words.callerWords.at("rows"), "40");
}

TEST(OptionWordsTest, NoWordsAreTheToolsDefaults) {
    const COptions defaults = ParseOptionWords("", {"series 1"}, true, "", {}).options;
    EXPECT_EQ(defaults.fill, QUIL::Tools::NullBlank);
    EXPECT_TRUE(defaults.ascending);
    EXPECT_EQ(defaults.rowLimit, 0);
    EXPECT_EQ(defaults.headerRows, 1);
    EXPECT_EQ(defaults.dateColumn, 0);
    // The merge mode and the live file come from the arguments, not from words.
    const COptions sideBySide = ParseOptionWords("", kTwoSeries, false, "live.csv", {}).options;
    EXPECT_FALSE(sideBySide.mergeByDate);
    EXPECT_EQ(sideBySide.liveFile, "live.csv");
}

TEST(OptionWordsTest, WordsThatDoNotReadAsOptionsAreRefusedWithTheToolsMessage) {
    const struct {
        const char* words;
        const char* message;
    } kCases[] = {
        {"fil=previous", "unknown word 'fil=previous'"},
        {"--fill=previous", "unknown word '--fill=previous'"},
        {"output=merged.csv", "unknown word 'output=merged.csv'"},
        {"format=xlsx", "unknown word 'format=xlsx'"},
        {"rows", "unknown word 'rows'"},  // a word of the caller's takes a value
        {"fill.x", "unknown word 'fill.x'"},
        {"fill=previus", "--fill: previus not in {blank,zero,na,nodata,common,previous,next}"},
        {"limit=-1", "--limit: expected a whole number from 0 to 2147483647, found '-1'"},
        {"keep=oldest", "--keep applies with a --limit"},
        {"fill-gaps", "--fill-gaps requires --live"},
    };
    // Messages are compared whole. A word that is not known is quoted as typed, while a known word
    // with a bad value or without its companion is reported under its command-line name, as with
    // --fill.
    for (const auto& c : kCases) {
        try {
            (void)ParseOptionWords(c.words, kTwoSeries, true, "", {"rows"});
            // Without this, a word wrongly accepted would let the case pass in silence.
            ADD_FAILURE() << c.words << " was accepted";
        } catch (const COptionWordsError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.words;
        }
    }
}

TEST(OptionWordsTest, ASeriesRuleNamesASeriesByItsPosition) {
    // at(0) throws if no rule was recorded, so a lost rule fails the test instead of reading past
    // the end.
    EXPECT_EQ(ParseOptionWords("fill.1=zero", kTwoSeries, true, "", {}).options.seriesFills.at(0).id, 0);
    EXPECT_THROW((void)ParseOptionWords("fill.3=zero", kTwoSeries, true, "", {}), COptionWordsError);
}

}  // namespace
}  // namespace elmerge
