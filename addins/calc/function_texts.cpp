/*
 * Keeps one table with the names, descriptions and arguments of the spreadsheet functions, and
 * finds an entry by either of its two names. The table is built once and never changes, so the
 * lookups hand out pointers into it that stay valid and that callers must not free. The argument
 * lists follow the parameter order of the methods, because the add-in looks texts up by parameter
 * index.
 */
#include "function_texts.h"

#include <algorithm>

namespace elementmerge::calc {
namespace {

constexpr CArgumentText kDocument = {"document", "the document's properties, given by the spreadsheet"};
constexpr CArgumentText kOptions = {
    "options",
    "elmerge's options as words, e.g. \"fill=previous order=newest-first limit=100 keep=oldest "
    "max-age=2b skip-weekends fill.2=next\", and rows=N to pad the result with empty rows; empty: the "
    "defaults"};
// Must stay the last entry in each list: the series after the first have no text of their own and
// take this one.
constexpr CArgumentText kSeries = {
    "series", "ranges of time series: header rows, then one row per date, the date in the date column"};

}  // namespace

const std::vector<CFunctionText>& FunctionTexts() {
    static const std::vector<CFunctionText> kTexts = {
        {"mergeByDate",
         "MERGEBYDATE",
         "Merges time series by date: one row per date, the series' columns side by side, header rows on "
         "top",
         {kDocument, kOptions, kSeries}},
        {"mergeSideBySide",
         "MERGESIDEBYSIDE",
         "Places the rows of time series next to each other, header rows on top",
         {kDocument, kOptions, kSeries}},
        {"mergeLive",
         "MERGELIVE",
         "Merges time series by date and keeps the table current as lines SERIES,DATE,VALUE... are appended "
         "to a live file",
         {kDocument,
          kOptions,
          {"livefile", "the file a feed appends live points to, lines SERIES,DATE,VALUE... (SERIES from 1)"},
          kSeries}},
    };
    return kTexts;
}

// The match is exact, case included: "mergeLive" finds the third entry, "MERGELIVE" gives nullptr
// here.
const CFunctionText* FindByMethod(std::string_view method) {
    const std::vector<CFunctionText>& texts = FunctionTexts();
    const auto found = std::find_if(texts.begin(), texts.end(),
                                    [method](const CFunctionText& text) { return text.method == method; });
    return found == texts.end() ? nullptr : &*found;
}

const CFunctionText* FindByDisplayName(std::string_view displayName) {
    const std::vector<CFunctionText>& texts = FunctionTexts();
    const auto found = std::find_if(texts.begin(), texts.end(), [displayName](const CFunctionText& text) {
        return text.displayName == displayName;
    });
    return found == texts.end() ? nullptr : &*found;
}

}  // namespace elementmerge::calc
