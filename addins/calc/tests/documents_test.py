"""Each function's result in a document equals elmerge's output for the same series and options.

Every case becomes a flat document whose first sheet holds the formula over ranges of a Data sheet; the
office converts all of them to CSV at once, and each is compared with what elmerge writes for the same
series, given as files named as the add-in names its ranges ("series 1", ...), so that messages match
too. Dates compare as the sheet's serial numbers on the document's null date."""

import argparse
import csv
import datetime
import os
import pathlib
import re
import subprocess
import sys

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import office  # noqa: E402

PRICES = """Date,Close
2024-03-01,101.5
2024-03-04,102
2024-03-05,101
2024-03-08,104.5
2024-03-11,103.5
2024-03-12,
"""
VOLUMES = """Date,Volume
2024-03-01,1200
2024-03-02,300
2024-03-05,900
2024-03-06,1500
2024-03-07,800
2024-03-08,700
2024-03-11,1000
"""
TWO_HEADERS = """Date,Close
day,USD
2024-03-04,7.25
2024-03-06,7.5
2024-03-07,n/a
"""
TWO_HEADERS_B = """Date,Bid
day,EUR
2024-03-05,6.5
2024-03-07,6.75
"""
DATE_SECOND = """Close,Date
101.5,2024-03-01
102,2024-03-04
"""
NOT_A_DATE = """Date,Close
2024-03-01,101.5
soon,102
"""

# name: (function, options words, elmerge's arguments, series, extra settings)
CASES = {
    "blank": ("MERGEBYDATE", "", [], [PRICES, VOLUMES]),
    "zero": ("MERGEBYDATE", "fill=zero", ["--fill", "zero"], [PRICES, VOLUMES]),
    "na": ("MERGEBYDATE", "fill=na", ["--fill", "na"], [PRICES, VOLUMES]),
    "nodata": ("MERGEBYDATE", "fill=nodata", ["--fill", "nodata"], [PRICES, VOLUMES]),
    "common": ("MERGEBYDATE", "fill=common", ["--fill", "common"], [PRICES, VOLUMES]),
    "previous": ("MERGEBYDATE", "fill=previous", ["--fill", "previous"], [PRICES, VOLUMES]),
    "next": ("MERGEBYDATE", "fill=next", ["--fill", "next"], [PRICES, VOLUMES]),
    "newest_first": ("MERGEBYDATE", "fill=previous order=newest-first",
                     ["--fill", "previous", "--order", "newest-first"], [PRICES, VOLUMES]),
    "limit_newest": ("MERGEBYDATE", "limit=3", ["--limit", "3"], [PRICES, VOLUMES]),
    "limit_keep_oldest": ("MERGEBYDATE", "limit=3 keep=oldest order=newest-first",
                          ["--limit", "3", "--keep", "oldest", "--order", "newest-first"], [PRICES, VOLUMES]),
    "header_rows": ("MERGEBYDATE", "header-rows=2 fill=previous", ["--header-rows", "2", "--fill", "previous"],
                    [TWO_HEADERS, TWO_HEADERS_B], {"header_rows": 2}),
    "date_column": ("MERGEBYDATE", "date-column=2", ["--date-column", "2"], [DATE_SECOND]),
    "side_by_side": ("MERGESIDEBYSIDE", "", ["--mode", "side-by-side"], [PRICES, VOLUMES]),
    "side_by_side_newest_first": ("MERGESIDEBYSIDE", "order=newest-first",
                                  ["--mode", "side-by-side", "--order", "newest-first"], [PRICES, VOLUMES]),
    "max_age_business_days": ("MERGEBYDATE", "fill=previous max-age=2b skip-weekends beyond-max-age=na",
                              ["--fill", "previous", "--max-age", "2b", "--skip-weekends",
                               "--beyond-max-age", "na"], [PRICES, VOLUMES]),
    "per_series_rules": ("MERGEBYDATE", "fill=na fill.1=previous fill.2=next max-age=1d beyond-max-age=nd",
                         ["--fill", "na", "--fill", "1=previous", "--fill", "2=next", "--max-age", "1d",
                          "--beyond-max-age", "nd"], [PRICES, VOLUMES]),
    "rows_padding": ("MERGEBYDATE", "fill=na rows=14", ["--fill", "na"], [PRICES, VOLUMES], {"rows": 14}),
    "null_date_1904": ("MERGEBYDATE", "fill=previous", ["--fill", "previous"], [PRICES, VOLUMES],
                       {"null_date": "1904-01-01"}),
    "three_series": ("MERGEBYDATE", "fill=next", ["--fill", "next"], [PRICES, VOLUMES, DATE_SECOND.replace(
        "Close,Date\n101.5,2024-03-01\n102,2024-03-04", "Date,Open\n2024-03-04,99\n2024-03-09,98")]),
    # Bad input: one cell with the tool's message.
    "unknown_word": ("MERGEBYDATE", "fil=previous", None, [PRICES]),
    "bad_fill_rule": ("MERGEBYDATE", "fill=previus", ["--fill", "previus"], [PRICES]),
    "bad_rows": ("MERGEBYDATE", "rows=many", None, [PRICES]),
    "no_date_column": ("MERGEBYDATE", "date-column=3", ["--date-column", "3"], [PRICES]),
    "not_a_date": ("MERGESIDEBYSIDE", "", ["--mode", "side-by-side"], [NOT_A_DATE]),
    "too_many_header_rows": ("MERGEBYDATE", "header-rows=9", ["--header-rows", "9"], [VOLUMES]),
    "live_word_without_live": ("MERGEBYDATE", "fill-gaps", ["--fill-gaps"], [PRICES]),
}
LITERAL_MESSAGES = {
    "unknown_word": "mergeByDate: options: unknown word 'fil=previous'",
    "bad_rows": "mergeByDate: options: rows: expected a whole number from 0 to 1048576, found 'many'",
}


def elmerge_output(elmerge, work, case, function, arguments, series):
    """elmerge's table as rows of fields, or its message as the add-in words it."""
    folder = work / "series" / case
    folder.mkdir(parents=True)
    names = []
    for number, text in enumerate(series, 1):
        names.append(f"series {number}")
        (folder / names[-1]).write_text(text)
    run = subprocess.run([elmerge] + arguments + ["--"] + names, cwd=folder, capture_output=True, text=True)
    if run.returncode == 0:
        return office.read_csv(run.stdout)
    line = run.stderr.splitlines()[0].removeprefix("elmerge: ")
    method = "mergeByDate" if function == "MERGEBYDATE" else "mergeSideBySide"
    if "Run 'elmerge --help'" in run.stderr:
        return [[f"{method}: options: {line}"]]
    return [[f"{method}: {in_cells(line, folder)}"]]


def in_cells(message, folder):
    """FILE:LINE:COLUMN with the column counted in cells of the file's line rather than in characters."""
    match = re.match(r"(series \d+):(\d+):(\d+):(.*)", message)
    if not match:
        return message
    name, line, column, rest = match.groups()
    text = (folder / name).read_text().split("\n")[int(line) - 1]
    fields = next(csv.reader([text[:int(column) - 1]]), [""])
    cell = len(fields) + (1 if text[:int(column) - 1].endswith(",") else 0)
    return f"{name}:{line}:{max(cell, 1)}:{rest}"


def as_sheet_shows(rows, null_date):
    """ISO dates as serial numbers on the null date, the way a cell without a format shows them."""
    day_zero = datetime.date.fromisoformat(null_date)
    return [[str((datetime.date.fromisoformat(f) - day_zero).days) if office.is_iso_date(f) else f for f in row]
            for row in rows]


def error_cells_document(elmerge, work, path):
    """A document whose first sheet counts, with the sheet's own functions, the #N/A errors of merges on
    a second sheet, the texts below the titles (#N/A ND) and the #N/A errors and characters in the rows a
    rows=N merge pads; and the counts the same merges by elmerge give."""
    na = elmerge_output(elmerge, work, "checks_na", "MERGEBYDATE", ["--fill", "na"], [PRICES, VOLUMES])
    nd = elmerge_output(elmerge, work, "checks_nd", "MERGEBYDATE", ["--fill", "nodata"], [PRICES, VOLUMES])
    height = len(na)
    data, ranges = office.data_sheet([PRICES, VOLUMES])
    empty = ["<table:table-cell/>"] * 3  # the rest of a merge three columns wide, and one between
    merged = [[office.formula_cell(office.call("MERGEBYDATE", "fill=na", ranges), height, 3), *empty,
               office.formula_cell(office.call("MERGEBYDATE", "fill=nodata", ranges), height, 3), *empty,
               office.formula_cell(office.call("MERGEBYDATE", "fill=na rows=20", ranges), 20, 3)]]
    checks = [f"SUMPRODUCT(ISNA([Merged.A1:C{height}]))",
              f"SUMPRODUCT(ISTEXT([Merged.E2:G{height}]))",
              f"SUMPRODUCT(ISNA([Merged.E1:G{height}]))",
              "SUMPRODUCT(ISNA([Merged.I1:K20]))",
              f"SUMPRODUCT(LEN([Merged.I{height + 1}:K20]))"]
    sheet = [[office.formula_cell(check)] for check in checks]
    path.write_text(office.document([office.table("Checks", sheet), office.table("Merged", merged), data]))
    count = lambda rows, text: str(sum(row.count(text) for row in rows))  # noqa: E731
    return [[count(na, "#N/A")], [count(nd, "#N/A ND")], ["0"], [count(na, "#N/A")], ["0"]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--oxt", required=True)
    parser.add_argument("--elmerge", required=True)
    parser.add_argument("--library", required=True, help="the library elmerge loads")
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    if os.geteuid() == 0:
        return office.run_unprivileged(__file__, {"oxt": args.oxt, "elmerge": args.elmerge, "library": args.library},
                                       ["--oxt", "{oxt}", "--elmerge", "{elmerge}", "--library", "{library}",
                                        "--work", "{work}"])
    work = pathlib.Path(args.work)
    os.environ["LD_LIBRARY_PATH"] = str(pathlib.Path(args.library).parent)
    documents, expected = [], {}
    (work / "documents").mkdir(parents=True, exist_ok=True)
    for name, (function, words, arguments, series, *extra) in CASES.items():
        settings = extra[0] if extra else {}
        null_date = settings.get("null_date", "1899-12-30")
        if arguments is None:
            rows = [[LITERAL_MESSAGES[name]]]
        else:
            rows = as_sheet_shows(elmerge_output(args.elmerge, work, name, function, arguments, series), null_date)
        height = settings.get("rows", len(rows))
        width = max(len(row) for row in rows)
        data, ranges = office.data_sheet(series, settings.get("header_rows", 1))
        result = [[office.formula_cell(office.call(function, words, ranges), height, width)]]
        result += [[] for _ in range(height - 1)] + [[office.text_cell("end")]]
        path = work / "documents" / f"{name}.fods"
        path.write_text(office.document([office.table("Result", result), data], settings.get("null_date")))
        documents.append(path)
        expected[name] = rows + [[] for _ in range(height - len(rows))] + [["end"]]
    documents.append(work / "documents" / "error_cells.fods")
    expected["error_cells"] = error_cells_document(args.elmerge, work, documents[-1])
    sheets = office.Office(work, args.oxt).convert_to_csv(documents, work / "csv")
    failures = [name for name in expected if sheets[name] != expected[name]]
    for name in failures:
        print(f"{name}: the sheet shows\n  {sheets[name]}\nelmerge gives\n  {expected[name]}")
    print(f"{len(expected) - len(failures)} of {len(expected)} documents as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
