#!/usr/bin/python3
"""Reads the workbooks elmerge writes back with openpyxl and checks them against the CSV of the same merge.

  check_xlsx.py --elmerge BIN --fixture BIN --data DIR --work DIR [unittest arguments, e.g. a class name]

Each case of CASES merges files of DIR twice, once to merged.csv and once to a workbook, and checks every
cell of the workbook against its CSV field (dates as dates, numbers as numbers, #N/A as the error value,
texts as texts, empty cells empty), the bold header rows repeated on every sheet, the frozen panes, the
date format, the column widths and the sheet names, and then the cell types the case names. LibreOffice,
which shows what a workbook holds without computing it again, reads a copy with ISNA formulas added
(headless, with a profile of its own). Exits with 77 (skipped) when openpyxl is missing.
"""

import argparse
import csv
import datetime
import os
import pty
import re
import shutil
import subprocess
import sys
import unittest
import zipfile

try:
    import openpyxl
    from openpyxl.utils.datetime import WINDOWS_EPOCH
except ImportError:
    print("check_xlsx: openpyxl is missing (Debian: python3-openpyxl); the workbook checks are skipped")
    sys.exit(77)

ARGS = None  # the command line's paths, set in main()


class Case:
    def __init__(self, name, args, freeze="B2", header_rows=1, sheets=None, date_format="yyyy-mm-dd",
                 types=None, output="merged.xlsx", stderr=""):
        self.name = name
        self.args = args
        self.freeze = freeze
        self.header_rows = header_rows
        self.sheets = sheets or [os.path.splitext(output)[0]]
        self.date_format = date_format
        self.types = types or {}  # coordinate on the first sheet: openpyxl's data type, None for empty
        self.output = output
        self.stderr = stderr


CASES = [
    Case("cell_types", ["--fill", "na", "a.csv", "b.csv"],
         types={"A1": "s", "A2": "d", "B2": "n", "C2": "e", "D3": "s", "D4": None}),
    Case("zero_fill_is_text", ["--fill", "zero", "a.csv", "b.csv"], types={"B4": "s", "C2": "s"}),
    Case("no_data_is_text", ["--fill", "nodata", "a.csv", "b.csv"], types={"B4": "s"}),
    Case("intraday_no_header_rows", ["--header-rows", "0", "--date-column", "2", "no_header.csv"], freeze="C1",
         header_rows=0, date_format="yyyy-mm-dd hh:mm:ss", types={"A1": "s", "B1": "d", "B2": "d", "C2": "n"}),
    Case("two_header_rows", ["--header-rows", "2", "--blank-date-title", "two_headers.csv"], freeze="B3",
         header_rows=2, types={"A1": None, "B2": "s", "A3": "d"}),
    Case("no_date_column", ["--no-date-column", "a.csv", "b.csv"], freeze="A2", types={"A2": "n"}),
    # Whole numbers beyond 64 bits keep every digit as texts; one beyond 28 digits is a double.
    Case("whole_beyond_64_bits", ["whole_beyond_64_bits.csv"], types={"B2": "s", "B4": "s", "B5": "n", "B6": "n"}),
    Case("side_by_side", ["--mode", "side-by-side", "a.csv", "b.csv"], types={"C1": "s", "C2": "d"}),
    Case("error_columns", ["a.csv", "--errors", "notes.csv", "b.csv"], types={"C2": "s", "C3": None}),
    Case("continued_sheets", ["--xlsx-sheet-rows", "3", "a.csv", "b.csv"],
         sheets=["merged", "merged (2)", "merged (3)"],
         stderr="elmerge: 6 rows do not fit one sheet of 3: continued on the sheets 'merged (2)' to 'merged (3)', "
                "each under the header rows again\n"),
    Case("continued_two_header_rows", ["--xlsx-sheet-rows", "3", "--header-rows", "2", "two_headers.csv"],
         freeze="B3", header_rows=2, sheets=["merged", "merged (2)"],
         stderr="elmerge: 4 rows do not fit one sheet of 3: continued on the sheet 'merged (2)', each under the "
                "header rows again\n"),
    Case("sheet_name_from_file_name", ["a.csv"], output="a[1] prices: all *dates* for the year.xlsx",
         sheets=["a_1_ prices_ all _dates_ for th"]),
    Case("extension_in_capitals", ["a.csv"], output="MERGED.XLSX"),
]


def run(args, work, check_status=0, stdout=subprocess.PIPE):
    completed = subprocess.run([ARGS.elmerge] + args, cwd=work, stdout=stdout, stderr=subprocess.PIPE)
    if check_status is not None and completed.returncode != check_status:
        raise AssertionError("elmerge %s: exit %d\n%s" % (" ".join(args), completed.returncode,
                                                          completed.stderr.decode(errors="replace")))
    return completed


def fresh_work(name):
    work = os.path.join(ARGS.work, name)
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(ARGS.data, work)
    return work


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as text:
        return list(csv.reader(text))


def iso(when):
    text = when.strftime("%Y-%m-%d")
    if (when.hour, when.minute, when.second) != (0, 0, 0):
        text += when.strftime("T%H:%M")
        if when.second:
            text += when.strftime(":%S")
    return text


def cell_matches(cell, field):
    """True when the workbook cell holds what the CSV field shows, in the type it should have."""
    value = cell.value
    if field == "":
        return value is None
    if cell.data_type == "e":
        return value == "#N/A" and field == "#N/A"
    if isinstance(value, datetime.datetime):
        return iso(value) == field or datetime.datetime.fromisoformat(field) == value  # a column's one form
    if isinstance(value, (int, float)) and not isinstance(value, bool):
        return float(field) == value
    return isinstance(value, str) and value == field


def sheet_rows(sheet, width):
    """The sheet's rows as lists of width cells (openpyxl's empty cells where nothing was written)."""
    rows = []
    for row in sheet.iter_rows(min_col=1, max_col=max(width, 1)):
        rows.append(list(row))
    return rows


class WorkbookCheck(unittest.TestCase):
    def check_against_csv(self, workbook, table, case):
        self.assertEqual(workbook.sheetnames, case.sheets)
        self.assertEqual(workbook.epoch, WINDOWS_EPOCH)
        width = max(len(row) for row in table)
        header, data = table[:case.header_rows], table[case.header_rows:]
        written = []
        for sheet in workbook.worksheets:
            self.assertEqual(sheet.freeze_panes, case.freeze if case.freeze != "A1" else None)
            rows = sheet_rows(sheet, width)
            for r, row in enumerate(rows):
                for cell in row:
                    if cell.value is not None:
                        self.assertEqual(bool(cell.font.b), r < case.header_rows, cell.coordinate)
                    if isinstance(cell.value, datetime.datetime):
                        self.assertEqual(cell.number_format, case.date_format, cell.coordinate)
            self.assert_rows_match(rows[:case.header_rows], header, sheet.title)
            written.extend(rows[case.header_rows:])
        self.assert_rows_match(written, data, "the data rows")
        self.check_widths(workbook.worksheets[0], table[:case.header_rows + 20])

    def assert_rows_match(self, rows, fields, where):
        self.assertEqual(len(rows), len(fields), where)
        for row, line in zip(rows, fields):
            for cell, field in zip(row, line):
                if not cell_matches(cell, field):
                    self.fail("%s %s: %r (%s) for the CSV's %r" % (where, cell.coordinate, cell.value,
                                                                   cell.data_type, field))

    def check_widths(self, sheet, lines):
        for c in range(max(len(line) for line in lines)):
            longest = max(len(line[c]) for line in lines if c < len(line))
            if longest:
                letter = openpyxl.utils.get_column_letter(c + 1)
                self.assertGreaterEqual(sheet.column_dimensions[letter].width, min(longest, 11), letter)


class XlsxCasesTest(WorkbookCheck):
    def test_cases(self):
        for case in CASES:
            with self.subTest(case.name):
                work = fresh_work(case.name)
                run(case.args + ["-o", "merged.csv"], work)
                written = run(case.args + ["-o", case.output], work)
                self.assertEqual(written.stderr.decode(), case.stderr)
                workbook = openpyxl.load_workbook(os.path.join(work, case.output))
                self.check_against_csv(workbook, read_csv(os.path.join(work, "merged.csv")), case)
                first = workbook.worksheets[0]
                for coordinate, data_type in case.types.items():
                    cell = first[coordinate]
                    self.assertEqual(cell.data_type if cell.value is not None else None, data_type, coordinate)

    def test_na_is_the_error_value(self):
        work = fresh_work("na_value")
        run(["--fill", "na", "-o", "merged.xlsx", "a.csv", "b.csv"], work)
        cell = openpyxl.load_workbook(os.path.join(work, "merged.xlsx"))["merged"]["C2"]
        self.assertEqual((cell.value, cell.data_type), ("#N/A", "e"))

    def test_constructed_cells(self):
        work = fresh_work("constructed_cells")
        path = os.path.join(work, "cells.xlsx")
        subprocess.run([ARGS.fixture, path], check=True)
        sheet = openpyxl.load_workbook(path)["cells"]
        self.assertEqual(sheet.freeze_panes, "B2")
        day = datetime.datetime
        expected = [
            ["Date", "Number", "Integer", "Text"],
            [day(1900, 1, 1), 1.5, 42, "plain"],
            [day(1900, 2, 28), -0.25, 2**53, "caf\u00e9"],
            [day(1900, 3, 1), 1e20, str(2**53 + 1), "#N/A"],
            ["1899-12-30", 7, -2**53, "#N/A ND"],
            ["1899-12-29", None, str(-2**63), "0"],
            [day(2024, 3, 1, 12, 0, 15), 0.1, str(2**63 - 1), None],
            [day(9999, 12, 31, 23, 59, 59), 123456789.125, -1, "a\tb"],
            ["100000000", -1e-300, None, "=1+1"],
            # openpyxl leaves the workbook's _xHHHH_ escapes as they are: a literal one has its _ escaped.
            [day(2024, 3, 1, 9, 30, 1, 500000), None, None, "_x005F_x0041_ & <b> _x0001__x000D_\n"],
            [None, None, None, " padded\t"],
        ]
        rows = [[cell.value for cell in row] for row in sheet.iter_rows(max_col=4)]
        # The fraction of a second comes back from a double: to the millisecond.
        rows[9][0] = rows[9][0].replace(microsecond=round(rows[9][0].microsecond, -3))
        self.assertEqual(rows, expected)
        self.assertEqual(sheet["A8"].number_format, "yyyy-mm-dd hh:mm:ss.000")
        self.assertEqual(sheet["D9"].data_type, "s")  # a text that looks like a formula stays a text

    def test_standard_output(self):
        work = fresh_work("standard_output")
        with open(os.path.join(work, "out.xlsx"), "wb") as out:
            subprocess.run([ARGS.elmerge, "--format", "xlsx", "a.csv", "b.csv"], cwd=work, stdout=out, check=True)
        run(["-o", "merged.csv", "a.csv", "b.csv"], work)
        self.check_against_csv(openpyxl.load_workbook(os.path.join(work, "out.xlsx")),
                               read_csv(os.path.join(work, "merged.csv")), Case("stdout", [], sheets=["Sheet1"]))

    def test_refuses_a_terminal(self):
        work = fresh_work("terminal")
        controller, terminal = pty.openpty()
        try:
            completed = run(["--format", "xlsx", "a.csv"], work, check_status=2, stdout=terminal)
        finally:
            os.close(terminal)
        os.set_blocking(controller, False)
        try:
            shown = os.read(controller, 100)
        except (BlockingIOError, OSError):
            shown = b""
        os.close(controller)
        self.assertEqual(shown, b"")
        self.assertIn(b"a workbook is not written to a terminal", completed.stderr)

    def test_failures_leave_the_old_file(self):
        failures = [
            (["long.csv"], "merged.xlsx: row 3, column 2: a text longer than the 32,767 characters a cell holds"),
            (["--header-rows", "2", "--xlsx-sheet-rows", "2", "two_headers.csv"],
             "merged.xlsx: a sheet of 2 rows has no room below 2 header rows"),
        ]
        for args, message in failures:
            with self.subTest(message):
                work = fresh_work("failure")
                with open(os.path.join(work, "long.csv"), "w") as series:
                    series.write("Date,Note\n2024-01-01,short\n2024-01-02,%s\n" % ("x" * 40000))
                with open(os.path.join(work, "merged.xlsx"), "w") as old:
                    old.write("old")
                before = sorted(os.listdir(work))
                completed = run(["-o", "merged.xlsx"] + args, work, check_status=2)
                self.assertEqual(completed.stderr.decode(), "elmerge: %s\n" % message)
                self.assertEqual(sorted(os.listdir(work)), before)
                with open(os.path.join(work, "merged.xlsx")) as old:
                    self.assertEqual(old.read(), "old")
        work = fresh_work("no_directory")
        completed = run(["-o", "nodir/merged.xlsx", "a.csv"], work, check_status=2)
        self.assertEqual(completed.stderr.decode(),
                         "elmerge: nodir/merged.xlsx: cannot write: No such file or directory\n")

    def test_explicit_csv_format_wins_over_the_extension(self):
        work = fresh_work("csv_format")
        run(["--format", "csv", "-o", "merged.xlsx", "a.csv"], work)
        with open(os.path.join(work, "merged.xlsx"), encoding="utf-8") as written:
            self.assertTrue(written.read().startswith("Date,"))


class XlsxLargeTest(WorkbookCheck):
    ROWS = 100000

    def test_hundred_thousand_rows(self):
        work = fresh_work("large")
        # Two series on alternating calendars, so that the merge has gaps, with texts and empty fields.
        for name, step, offset in (("p.csv", 1, 0), ("q.csv", 2, 1)):
            with open(os.path.join(work, name), "w") as series:
                series.write("Date,%s_value,%s_note\n" % (name[0], name[0]))
                start = datetime.date(1990, 1, 1)
                for i in range(self.ROWS):
                    when = start + datetime.timedelta(days=offset + i * step)
                    note = "n%d" % i if i % 7 == 0 else ("" if i % 3 else "#N/A")
                    series.write("%s,%r,%s\n" % (when.isoformat(), i * 0.25 - 1000.5, note))
        args = ["--fill", "na", "p.csv", "q.csv"]
        run(args + ["-o", "merged.csv"], work)
        run(args + ["-o", "merged.xlsx"], work)
        table = read_csv(os.path.join(work, "merged.csv"))
        self.assertGreater(len(table), self.ROWS)
        workbook = openpyxl.load_workbook(os.path.join(work, "merged.xlsx"), read_only=True)
        sheet = workbook["merged"]
        count = 0
        for row, line in zip(sheet.iter_rows(max_col=len(table[0])), table):
            for cell, field in zip(row, line):
                if isinstance(cell, openpyxl.cell.read_only.EmptyCell):
                    self.assertEqual(field, "", "row %d" % (count + 1))
                    continue
                self.assertTrue(cell_matches(cell, field), "row %d: %r for %r" % (count + 1, cell.value, field))
            count += 1
        self.assertEqual(count, len(table))


class XlsxLibreOfficeTest(unittest.TestCase):
    """What a spreadsheet that does not compute on opening shows: LibreOffice converts the workbook to CSV."""

    def setUp(self):
        self.soffice = shutil.which("soffice")
        if self.soffice is None:
            self.skipTest("LibreOffice is missing (Debian: libreoffice-calc-nogui)")

    def convert(self, work, workbook):
        """The first sheet of workbook as LibreOffice shows it, as rows of texts."""
        profile = os.path.join(work, "libreoffice-profile")  # a fresh one: nothing of another run's
        shown = os.path.join(work, "shown")
        for folder in (profile, shown):
            shutil.rmtree(folder, ignore_errors=True)
        subprocess.run([self.soffice, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to",
                        "csv", "--outdir", shown, workbook], cwd=work, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        return read_csv(os.path.join(shown, os.path.splitext(os.path.basename(workbook))[0] + ".csv"))

    def test_cells_and_isna_over_them(self):
        merges = [
            ("na_fill", ["--fill", "na", "a.csv", "b.csv"]),
            ("gaps", ["a.csv", "--errors", "notes.csv", "b.csv"]),  # cells after empty ones
        ]
        seen = []
        for name, args in merges:
            with self.subTest(name):
                work = fresh_work("libreoffice_" + name)
                run(args + ["-o", "merged.csv"], work)
                run(args + ["-o", "merged.xlsx"], work)
                table = read_csv(os.path.join(work, "merged.csv"))
                width = len(table[0])
                self.add_isna(os.path.join(work, "merged.xlsx"), os.path.join(work, "isna.xlsx"), width)
                shown = self.convert(work, os.path.join(work, "isna.xlsx"))
                self.assertEqual([line[:width] for line in shown], table)
                isna = [["TRUE" if field == "#N/A" else "FALSE" for field in fields] for fields in table]
                self.assertEqual([line[width:] for line in shown], isna)
                seen.extend(field for fields in isna for field in fields)
        self.assertIn("TRUE", seen)  # the cases hold #N/A

    @staticmethod
    def add_isna(written, copy, width):
        """A copy of the workbook with =ISNA(...) right of every cell of the table, in the XML as written."""
        def with_isna(row):
            formulas = "".join('<c r="%s%s"><f>ISNA(%s%s)</f></c>' % (
                openpyxl.utils.get_column_letter(width + 1 + c), row[1], openpyxl.utils.get_column_letter(c + 1),
                row[1]) for c in range(width))
            return '<row r="%s">%s%s</row>' % (row[1], row[2], formulas)

        with zipfile.ZipFile(written) as source, zipfile.ZipFile(copy, "w", zipfile.ZIP_DEFLATED) as target:
            for item in source.infolist():
                data = source.read(item.filename)
                if item.filename == "xl/worksheets/sheet1.xml":
                    data = re.sub(r'<row r="(\d+)">(.*?)</row>', with_isna, data.decode(), flags=re.S).encode()
                target.writestr(item, data)

    def test_times_of_day_with_milliseconds(self):
        # LibreOffice's CSV shows a time's seconds whatever the format: only its milliseconds tell.
        cases = [
            ("seconds.csv", ["2024-01-02T09:30", "2024-01-02T09:30:01"],
             ["2024-01-02 09:30:00", "2024-01-02 09:30:01"]),
            ("milliseconds.csv", ["2024-01-02T09:30", "2024-01-02T09:30:01.250"],
             ["2024-01-02 09:30:00.000", "2024-01-02 09:30:01.250"]),
        ]
        work = fresh_work("libreoffice_times")
        for name, stamps, shown_dates in cases:
            with self.subTest(name):
                with open(os.path.join(work, name), "w") as series:
                    series.write("Date,Price\n" + "".join("%s,%d\n" % (when, i) for i, when in enumerate(stamps)))
                workbook = os.path.splitext(name)[0] + ".xlsx"
                run(["-o", workbook, name], work)
                shown = self.convert(work, os.path.join(work, workbook))
                self.assertEqual([line[0] for line in shown[1:]], shown_dates)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    for option in ("--elmerge", "--fixture", "--data", "--work"):
        parser.add_argument(option, required=True)
    ARGS, rest = parser.parse_known_args()
    os.makedirs(ARGS.work, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
