// Cells between the spreadsheet and the tool's merge: ranges become the CSV text the tool reads, the merged
// table becomes the array a formula returns.
//
//   const double offset = NullDateOffset(document);      // 0 for 1899-12-30, 1462 for 1904-01-01
//   std::string csv = RangeAsCsv(range, options, offset);  // the date column's numbers as ISO dates
//   CCellArray cells = TableAsCells(merged, offset, rows);  // #N/A as the sheet's own error
//
// The sheet counts dates from the document's null date, the library from 1899-12-30.
#ifndef ELEMENTMERGE_CALC_SHEET_CELLS_H
#define ELEMENTMERGE_CALC_SHEET_CELLS_H

#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/uno/Any.hxx>
#include <com/sun/star/uno/Sequence.hxx>
#include <cstddef>
#include <rtl/ustring.hxx>
#include <string>
#include <string_view>

#include "options.h"
#include "quil/table.h"

namespace elementmerge::calc {

using rtl::OString;
using rtl::OUString;
using CCellArray = css::uno::Sequence<css::uno::Sequence<css::uno::Any>>;

// The days from 1899-12-30 to the document's null date (negative before it); 0 without a document.
double NullDateOffset(const css::uno::Reference<css::beans::XPropertySet>& document);

// The range as CSV: header rows as texts; below them, numbers in the date column as dates, other numbers
// as numbers, empty texts as empty fields. Empty rows at the bottom are left out, so that a range may be
// larger than its series.
std::string RangeAsCsv(const CCellArray& range, const elmerge::COptions& options, double offset);

// How an empty cell is handed over. A formula's array takes a void as an empty cell; a volatile result's
// table turns a void into 0, so there an empty text stands for it.
enum class EmptyCell { Void, EmptyText };

// The table as cells, every row as wide as the widest, padded with empty cells to rows rows.
CCellArray TableAsCells(const QUIL::RowTable& table, double offset, std::size_t rows, EmptyCell empty);

std::string Utf8(const OUString& text);
OUString FromUtf8(std::string_view text);

// One cell holding the text.
CCellArray MessageCell(const std::string& message);

// The sheet's #N/A: a NaN that carries the spreadsheet's error code for a value not available.
double NotAvailableError();

}  // namespace elementmerge::calc

#endif  // ELEMENTMERGE_CALC_SHEET_CELLS_H
