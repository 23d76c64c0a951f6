/*
 * Converts between the spreadsheet's cells and the merge tool's data. On the way in, a range
 * becomes CSV text, with header cells as text and numbers in the date column shifted to the tool's
 * day count; on the way out, a table becomes a rectangular array with its dates shifted back. Both
 * directions must use the same offset, the one NullDateOffset reads from the document. The text
 * helpers convert between the office's UTF-16 and the tool's UTF-8.
 */
#include "sheet_cells.h"

#include <algorithm>
#include <chrono>
#include <com/sun/star/util/Date.hpp>
#include <cstdint>
#include <cstring>

#include "input/field_cells.h"
#include "input/fields.h"
#include "output/cell_text.h"
#include "output/csv_writer.h"

namespace elementmerge::calc {
namespace {

using css::uno::Any;
using css::uno::Sequence;

bool IsEmptyCell(const Any& cell) {
    OUString text;
    return !cell.hasValue() || ((cell >>= text) && text.isEmpty());
}

// A header cell: its text, a number as the tool writes numbers.
QUIL::Variant TitleCell(const Any& cell) {
    double number = 0;
    OUString text;
    if (cell >>= number) {
        return elmerge::TextCell(elmerge::FormatNumber(number));
    }
    return (cell >>= text) && !text.isEmpty() ? elmerge::TextCell(Utf8(text)) : QUIL::Variant();
}

// Only numbers in the date column are shifted: with an offset of 2, 10 becomes the date 12, and
// SheetCell turns it back into 10. Text stays text, even in the date column.
QUIL::Variant ValueCell(const Any& cell, bool isDate, double offset) {
    double number = 0;
    OUString text;
    if (cell >>= number) {
        return isDate ? QUIL::Variant(number + offset, VT_DATE) : QUIL::Variant(number);
    }
    return (cell >>= text) && !text.isEmpty() ? elmerge::TextCell(Utf8(text)) : QUIL::Variant();
}

Any SheetCell(const VARIANT& cell, double offset, const Any& empty) {
    switch (cell.vt) {
        case VT_EMPTY:
            return empty;
        case VT_DATE:
            return Any(cell.date - offset);
        case VT_R8:
            return Any(cell.dblVal);
        case VT_I4:
            // Integers go out as double, the type of a Calc number; beyond 2^53 a 64-bit one may
            // be rounded.
            return Any(static_cast<double>(cell.lVal));
        case VT_I8:
            return Any(static_cast<double>(cell.llVal));
        default:
            break;
    }
    const std::string text = elmerge::CellText(cell);
    // The text is swapped for the error value, so that formulas reading the cell see an error and
    // not a string.
    return text == "#N/A" ? Any(NotAvailableError()) : Any(FromUtf8(text));
}

}  // namespace

// The days from the tool's day zero to the document's null date, negative if the null date is
// earlier. Without a document or the property's date it is 0, which leaves dates unshifted.
double NullDateOffset(const css::uno::Reference<css::beans::XPropertySet>& document) {
    css::util::Date nullDate;
    if (!document.is() || !(document->getPropertyValue("NullDate") >>= nullDate)) {
        return 0;
    }
    const std::chrono::sys_days day = std::chrono::year{nullDate.Year} / std::chrono::month{nullDate.Month} /
                                      std::chrono::day{nullDate.Day};
    return static_cast<double>((day - elmerge::kDayZero).count());
}

std::string RangeAsCsv(const CCellArray& range, const elmerge::COptions& options, double offset) {
    sal_Int32 used = range.getLength();
    // Cuts only the empty rows at the end, as when a range reaches past its data; empty rows
    // between others stay. A range with no filled cell gives an empty table.
    while (used > 0 && std::all_of(range[used - 1].begin(), range[used - 1].end(), IsEmptyCell)) {
        --used;
    }
    auto table = std::make_shared<std::deque<QUIL::Row>>();
    for (sal_Int32 r = 0; r < used; ++r) {
        const Sequence<Any>& cells = range[r];
        auto row = std::make_shared<std::vector<QUIL::Variant>>();
        row->reserve(static_cast<std::size_t>(cells.getLength()));
        for (sal_Int32 c = 0; c < cells.getLength(); ++c) {
            // Row and column both count from 0: with two header rows, rows 0 and 1 are titles.
            row->push_back(r < options.headerRows ? TitleCell(cells[c])
                                                  : ValueCell(cells[c], c == options.dateColumn, offset));
        }
        table->push_back(std::move(row));
    }
    return elmerge::WriteCsv(table);
}

CCellArray TableAsCells(const QUIL::RowTable& table, double offset, std::size_t rows, EmptyCell empty) {
    const Any emptyCell = empty == EmptyCell::Void ? Any() : Any(OUString());
    std::size_t width = 0;
    for (const QUIL::Row& row : *table) {
        width = std::max(width, row->size());
    }
    // Rows can pad the table but not shorten it: 3 rows with at most 4 cells and rows = 5 give 5
    // rows of 4, while rows = 2 still gives 3.
    const std::size_t height = std::max(rows, table->size());
    CCellArray cells(static_cast<sal_Int32>(height));
    Sequence<Any>* out = cells.getArray();
    for (std::size_t r = 0; r < height; ++r) {
        out[r].realloc(static_cast<sal_Int32>(width));
        Any* cell = out[r].getArray();
        // Cells past the end of a short row, and all cells of a padding row, are filled with the
        // empty cell.
        const std::size_t given = r < table->size() ? (*table)[r]->size() : 0;
        for (std::size_t c = 0; c < width; ++c) {
            cell[c] = c < given ? SheetCell((*(*table)[r])[c], offset, emptyCell) : emptyCell;
        }
    }
    return cells;
}

std::string Utf8(const OUString& text) {
    const OString bytes = OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(bytes.getStr(), static_cast<std::size_t>(bytes.getLength()));
}

// The length is passed along, so the text need not end in a null character.
OUString FromUtf8(std::string_view text) {
    return OStringToOUString(OString(text.data(), static_cast<sal_Int32>(text.size())),
                             RTL_TEXTENCODING_UTF8);
}

CCellArray MessageCell(const std::string& message) {
    const Any cell(FromUtf8(message));
    const Sequence<Any> row(&cell, 1);
    return CCellArray(&row, 1);
}

double NotAvailableError() {
    // A quiet NaN whose low payload bits hold the error code 32767.
    const std::uint64_t bits = 0x7FF8000000007FFFULL;
    double value = 0;
    // Copies the bits unchanged; a plain assignment would convert the integer to a large ordinary
    // number.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace elementmerge::calc
