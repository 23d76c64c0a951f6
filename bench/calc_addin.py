"""The spreadsheet add-in's costs, each measured beside its baseline in one run:

- conversion: a document merging 2 series x ROWS rows with MERGEBYDATE, converted headless to CSV, against
  the same document without the formula (median of 5 runs each, the two alternating);
- live: the time from a line appended to the live file to the cells showing it, with MERGELIVE over 2
  series of a few sizes (median and slowest of 20 points).

    /usr/bin/python3 bench/calc_addin.py --oxt build/calc/addins/calc/elementmerge.oxt [--rows 100000]

Started as root, it runs as the tests' unprivileged user (see addins/calc/tests/office.py)."""

import argparse
import datetime
import os
import pathlib
import statistics
import sys
import tempfile
import time

# The tests' office helpers: beside the repository's copy of this script, or beside the copy run as the
# unprivileged user.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "addins" / "calc" / "tests"))
import office  # noqa: E402

DAY_ZERO = datetime.date(1899, 12, 30)


def series_text(title, rows, start, step, value):
    first = datetime.date(2000, 1, 3)
    lines = [f"Date,{title}"]
    for i in range(rows):
        day = first + datetime.timedelta(days=start + i * step)
        lines.append(f"{day.isoformat()},{value + (i % 997) * 0.25}")
    return "\n".join(lines) + "\n"


def documents(work, rows):
    series = [series_text("Close", rows, 0, 1, 100), series_text("Volume", rows, 1, 1, 5000)]
    data, ranges = office.data_sheet(series)
    height = rows + 2  # the header row and one date the second series adds
    with_formula = office.table("Result", [[office.formula_cell(office.call("MERGEBYDATE", "fill=previous", ranges),
                                                                height, 3)]])
    without = office.table("Result", [[office.text_cell("no formula")]])
    paths = {}
    for name, result in (("with", with_formula), ("without", without)):
        paths[name] = work / f"{name}.fods"
        paths[name].write_text(office.document([result, data]))
    return paths


def conversion(running_office, work, rows, runs):
    paths = documents(work, rows)
    times = {"with": [], "without": []}
    for run in range(runs):
        for name in (("with", "without") if run % 2 == 0 else ("without", "with")):
            start = time.monotonic()
            running_office.convert_to_csv([paths[name]], work / "csv")
            times[name].append(time.monotonic() - start)
    lines = (work / "csv" / "with.csv").read_text().count("\n")
    return statistics.median(times["with"]), statistics.median(times["without"]), lines


def live(profile, work, rows, points):
    series = [series_text("Close", rows, 0, 1, 100), series_text("Volume", rows, 1, 1, 5000)]
    data, ranges = office.data_sheet(series)
    live_file = work / f"live-{rows}.csv"
    live_file.write_text("")
    height = rows + 2 + points
    result = [[office.formula_cell(office.call("MERGELIVE", "fill=previous", ranges, str(live_file)), height, 3)]]
    path = work / f"live-{rows}.fods"
    path.write_text(office.document([office.table("Result", result), data]))
    running = office.Listening(profile, f"bench{rows}")
    latencies = []
    try:
        sheet = running.load(path).Sheets.getByIndex(0)
        last_day = datetime.date(2000, 1, 3) + datetime.timedelta(days=rows)
        for point in range(1, points + 1):
            day = last_day + datetime.timedelta(days=point)
            cell = sheet.getCellByPosition(0, rows + 1 + point)  # the row the point adds
            with live_file.open("a") as feed:
                feed.write(f"1,{day.isoformat()},{point}\n")
            start = time.monotonic()
            while cell.getValue() != (day - DAY_ZERO).days:
                if time.monotonic() - start > 10:
                    raise RuntimeError(f"point {point} did not reach the cells within 10 s")
                time.sleep(0.002)
            latencies.append(time.monotonic() - start)
    finally:
        running.terminate(30)
    return statistics.median(latencies), max(latencies)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--oxt", required=True)
    parser.add_argument("--rows", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--live-rows", default="1000,10000,100000")
    parser.add_argument("--work")
    args = parser.parse_args()
    if os.geteuid() == 0:
        return office.run_unprivileged(__file__, {"oxt": args.oxt},
                                       ["--oxt", "{oxt}", "--rows", str(args.rows), "--runs", str(args.runs),
                                        "--live-rows", args.live_rows, "--work", "{work}"])
    work = pathlib.Path(args.work or tempfile.mkdtemp(prefix="calc-bench-"))
    profile = office.Office(work, args.oxt)
    with_formula, without, lines = conversion(profile, work, args.rows, args.runs)
    print(f"conversion of 2 x {args.rows} rows to CSV ({lines} lines), median of {args.runs}: "
          f"{with_formula:.2f} s with MERGEBYDATE, {without:.2f} s without: ratio {with_formula / without:.2f} "
          f"(goal <= 1.3)")
    for rows in (int(r) for r in args.live_rows.split(",")):
        median, slowest = live(profile, work, rows, 20)
        print(f"live points over 2 x {rows} rows: median {median * 1000:.0f} ms, slowest {slowest * 1000:.0f} ms "
              f"(goal <= 250 ms)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
