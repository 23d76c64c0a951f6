/*
 * Turns the spreadsheet's calls into merges and answers its questions about the functions' names
 * and texts. A merging call drops the unused trailing series and takes the document's null date
 * along; the two plain functions then merge anew and return the cells, while mergeLive looks for a
 * stored live result under a key made from its arguments. Only mergeLive adds to that store or
 * removes from it, under the mutex. The lookups of names and descriptions go through the table of
 * function texts and give an empty string for what it does not have.
 */
#include "merge_functions.h"

#include <algorithm>
#include <cppuhelper/supportsservice.hxx>
#include <initializer_list>
#include <memory>
#include <vector>

#include "function_texts.h"
#include "sheet_merge.h"

namespace elementmerge::calc {
namespace {

using css::uno::Reference;
using css::uno::Sequence;

// The text of an argument; the series' arguments share the last one. Null past the last series.
const CArgumentText* ArgumentOf(const OUString& method, sal_Int32 argument) {
    const CFunctionText* function = FindByMethod(Utf8(method));
    // For mergeByDate, which has three texts, firstSeries is 2: arguments 0 and 1 have texts of
    // their own, 2 to 17 share the series' text, and 18 gives nullptr. For mergeLive the series
    // start at 3.
    const auto firstSeries = function == nullptr ? 0 : static_cast<sal_Int32>(function->arguments.size()) - 1;
    if (function == nullptr || argument < 0 || argument >= firstSeries + kMostSeries) {
        return nullptr;
    }
    return &function->arguments[static_cast<std::size_t>(std::min(argument, firstSeries))];
}

// series1, series2, ... for the series' arguments.
OUString ArgumentName(const OUString& method, sal_Int32 argument) {
    const CArgumentText* text = ArgumentOf(method, argument);
    if (text == nullptr) {
        return OUString();
    }
    // ArgumentOf found a text, so the function is known and this pointer is not null.
    const CFunctionText* function = FindByMethod(Utf8(method));
    const auto firstSeries = static_cast<sal_Int32>(function->arguments.size()) - 1;
    const std::string name(text->name);
    // For mergeByDate, argument 4 becomes 4 - 2 + 1 = 3, so "series3"; argument 1 stays "options".
    return FromUtf8(argument < firstSeries ? name : name + std::to_string(argument - firstSeries + 1));
}

// The series given, up to the last that is not void.
std::vector<css::uno::Any> SeriesGiven(std::initializer_list<const css::uno::Any*> arguments) {
    std::vector<css::uno::Any> series;
    for (const css::uno::Any* argument : arguments) {
        series.push_back(*argument);
    }
    // Only the tail is cut: with series1 and series3 given, the void second one stays, so that
    // series3 keeps its place and its number.
    while (!series.empty() && !series.back().hasValue()) {
        series.pop_back();
    }
    return series;
}

// Appends the bytes of a value to a key.
template <typename T>
void AppendBytes(std::string& key, const T& value) {
    // Takes the value as it lies in memory, so T must hold no pointers or padding, and the key has
    // a meaning only within this process.
    key.append(reinterpret_cast<const char*>(&value), sizeof value);  // NOLINT(*-reinterpret-cast)
}

void AppendCell(std::string& key, const css::uno::Any& cell) {
    double number = 0;
    OUString text;
    // The letter in front keeps the kinds apart: the number 5 and the text "5" give different
    // keys. Numbers count by their bits, so a NaN, which is unequal to itself by ==, still gives
    // the same key each time.
    if (cell >>= number) {
        key += 'n';
        AppendBytes(key, number);
    } else if (cell >>= text) {
        key += 't';
        // The length, in UTF-16 units, marks where the text ends, so that its characters cannot be
        // taken for the next cell.
        AppendBytes(key, text.getLength());
        key.append(reinterpret_cast<const char*>(text.getStr()),  // NOLINT(*-reinterpret-cast)
                   static_cast<std::size_t>(text.getLength()) * sizeof(sal_Unicode));
    } else {
        key += 'v';
    }
}

// What tells one call from another: the same for the same arguments, cell for cell, the same null date.
std::string CallKey(const CMergeCall& call, const std::vector<css::uno::Any>& series) {
    // The function's name and byDate are not part of the key; that is enough only while mergeLive
    // is the sole caller.
    std::string key = call.options + '\n' + call.liveFile + '\n';
    // With another null date the same cell numbers mean other days, so the stored table would no
    // longer fit.
    AppendBytes(key, call.offset);
    for (const css::uno::Any& argument : series) {
        CCellArray range;
        // An argument that is not an array of rows goes in as a single cell, as does a void one
        // between two series.
        if (!(argument >>= range)) {
            key += 's';
            AppendCell(key, argument);
            continue;
        }
        key += 'r';
        AppendBytes(key, range.getLength());
        for (const css::uno::Sequence<css::uno::Any>& row : range) {
            // With the counts in the key, one row of two cells (1, 2) differs from two rows of one
            // cell (2, 1, 1), even when the cells hold the same values.
            AppendBytes(key, row.getLength());
            for (const css::uno::Any& cell : row) {
                AppendCell(key, cell);
            }
        }
    }
    return key;
}

// The merge lives only for this call: nothing is kept, and the next recalculation reads the ranges
// again. The kind of empty cell is left to CMergeCall's default, whereas mergeLive names one.
CCellArray Merge(const char* function, bool byDate, const Reference<css::beans::XPropertySet>& document,
                 const OUString& options, const std::vector<css::uno::Any>& series) {
    return CSheetMerge({function, byDate, Utf8(options), "", NullDateOffset(document)}, series).Cells();
}

}  // namespace

CMergeFunctions::CMergeFunctions(const Reference<css::uno::XComponentContext>& context)
    : m_context(context) {}

// The spreadsheet may still hold a result, and then emptying the map would not destroy it.
// Stopping it here ends its watcher thread in that case too.
CMergeFunctions::~CMergeFunctions() {
    for (auto& [key, result] : m_liveResults) {
        result->Stop();
    }
}

CCellArray CMergeFunctions::mergeByDate(const Reference<css::beans::XPropertySet>& document,
                                        const OUString& options, const css::uno::Any& series1,
                                        const css::uno::Any& series2, const css::uno::Any& series3,
                                        const css::uno::Any& series4, const css::uno::Any& series5,
                                        const css::uno::Any& series6, const css::uno::Any& series7,
                                        const css::uno::Any& series8, const css::uno::Any& series9,
                                        const css::uno::Any& series10, const css::uno::Any& series11,
                                        const css::uno::Any& series12, const css::uno::Any& series13,
                                        const css::uno::Any& series14, const css::uno::Any& series15,
                                        const css::uno::Any& series16) {
    // The order of the pointers gives the series their positions, so it must follow the
    // parameters.
    return Merge(
        "mergeByDate", true, document, options,
        SeriesGiven({&series1, &series2, &series3, &series4, &series5, &series6, &series7, &series8, &series9,
                     &series10, &series11, &series12, &series13, &series14, &series15, &series16}));
}

CCellArray CMergeFunctions::mergeSideBySide(const Reference<css::beans::XPropertySet>& document,
                                            const OUString& options, const css::uno::Any& series1,
                                            const css::uno::Any& series2, const css::uno::Any& series3,
                                            const css::uno::Any& series4, const css::uno::Any& series5,
                                            const css::uno::Any& series6, const css::uno::Any& series7,
                                            const css::uno::Any& series8, const css::uno::Any& series9,
                                            const css::uno::Any& series10, const css::uno::Any& series11,
                                            const css::uno::Any& series12, const css::uno::Any& series13,
                                            const css::uno::Any& series14, const css::uno::Any& series15,
                                            const css::uno::Any& series16) {
    // Apart from the name, byDate being false is the one difference from mergeByDate.
    return Merge(
        "mergeSideBySide", false, document, options,
        SeriesGiven({&series1, &series2, &series3, &series4, &series5, &series6, &series7, &series8, &series9,
                     &series10, &series11, &series12, &series13, &series14, &series15, &series16}));
}

// Returns an object instead of cells: the spreadsheet adds itself as a listener and hears the
// current table, then each new one. The same arguments have to lead to the same object, or every
// recalculation would start another merge and another watcher.
Reference<css::sheet::XVolatileResult> CMergeFunctions::mergeLive(
    const Reference<css::beans::XPropertySet>& document, const OUString& options, const OUString& liveFile,
    const css::uno::Any& series1, const css::uno::Any& series2, const css::uno::Any& series3,
    const css::uno::Any& series4, const css::uno::Any& series5, const css::uno::Any& series6,
    const css::uno::Any& series7, const css::uno::Any& series8, const css::uno::Any& series9,
    const css::uno::Any& series10, const css::uno::Any& series11, const css::uno::Any& series12,
    const css::uno::Any& series13, const css::uno::Any& series14, const css::uno::Any& series15,
    const css::uno::Any& series16) {
    const CMergeCall call{"mergeLive",         true, Utf8(options), Utf8(liveFile), NullDateOffset(document),
                          EmptyCell::EmptyText};
    const std::vector<css::uno::Any> series =
        SeriesGiven({&series1, &series2, &series3, &series4, &series5, &series6, &series7, &series8, &series9,
                     &series10, &series11, &series12, &series13, &series14, &series15, &series16});
    // Calc calls again at every recalculation, each live point's included: the cache is looked up before
    // the ranges are read.
    const std::string key = CallKey(call, series);
    // Held to the end, through the first reading of the live file, so that two calls cannot both
    // create a result for one key. Dropping a result may join its watcher under this lock; the
    // watcher does not take this mutex, so the two cannot block each other.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Results nobody listens to any longer belong to formulas that changed or went.
    for (auto entry = m_liveResults.begin(); entry != m_liveResults.end();) {
        // The entry of the current key stays even without listeners, since this call is about to
        // hand it out. Erasing gives up only the map's reference, and erase returns the next entry
        // to go on from.
        entry = entry->first != key && !entry->second->IsListened() ? m_liveResults.erase(entry)
                                                                    : std::next(entry);
    }
    rtl::Reference<CLiveResult>& result = m_liveResults[key];
    if (!result.is()) {
        result = new CLiveResult(m_context, std::make_shared<const CSheetMerge>(call, series));
    }
    // The returned reference counts for itself, so a result later dropped from the map lives on
    // while the spreadsheet holds it.
    return result.get();
}

// The odd spelling is that of the XAddIn interface, and override holds the method to it. For
// "MERGELIVE" the answer is "mergeLive".
OUString CMergeFunctions::getProgrammaticFuntionName(const OUString& displayName) {
    const CFunctionText* function = FindByDisplayName(Utf8(displayName));
    return function == nullptr ? OUString() : FromUtf8(function->method);
}

OUString CMergeFunctions::getDisplayFunctionName(const OUString& method) {
    const CFunctionText* function = FindByMethod(Utf8(method));
    return function == nullptr ? OUString() : FromUtf8(function->displayName);
}

OUString CMergeFunctions::getFunctionDescription(const OUString& method) {
    const CFunctionText* function = FindByMethod(Utf8(method));
    return function == nullptr ? OUString() : FromUtf8(function->description);
}

OUString CMergeFunctions::getDisplayArgumentName(const OUString& method, sal_Int32 argument) {
    return ArgumentName(method, argument);
}

// Shared by all the series: unlike the name, the description carries no number.
OUString CMergeFunctions::getArgumentDescription(const OUString& method, sal_Int32 argument) {
    const CArgumentText* text = ArgumentOf(method, argument);
    return text == nullptr ? OUString() : FromUtf8(text->description);
}

// The method is ignored, so an unknown name gets the same category.
OUString CMergeFunctions::getProgrammaticCategoryName(const OUString& /*method*/) {
    return "Add-In";
}

OUString CMergeFunctions::getDisplayCategoryName(const OUString& /*method*/) {
    return "Add-In";
}

// Kept only to be given back by getLocale; no text is chosen by it.
void CMergeFunctions::setLocale(const css::lang::Locale& locale) {
    m_locale = locale;
}

css::lang::Locale CMergeFunctions::getLocale() {
    return m_locale;
}

OUString CMergeFunctions::getServiceName() {
    return OUString::createFromAscii(kServiceName);
}

OUString CMergeFunctions::getImplementationName() {
    return OUString::createFromAscii(kImplementationName);
}

sal_Bool CMergeFunctions::supportsService(const OUString& name) {
    return cppu::supportsService(this, name) ? sal_True : sal_False;
}

Sequence<OUString> CMergeFunctions::getSupportedServiceNames() {
    return SupportedServiceNames();
}

Sequence<OUString> SupportedServiceNames() {
    // The first name marks the component as a Calc add-in, the second is its own; the count below
    // must match the array.
    const OUString names[] = {"com.sun.star.sheet.AddIn", OUString::createFromAscii(kServiceName)};
    return Sequence<OUString>(names, 2);
}

}  // namespace elementmerge::calc
