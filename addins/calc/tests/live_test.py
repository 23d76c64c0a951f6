"""The live function in a running office: points appended to the live file reach the table and a cell
that depends on it, the table after each point equals elmerge's with the same live file, a bad line shows
its message until the next line, the function wizard's texts, and the document closes and the office ends without a hang, five runs
in a row, each in a fresh office."""

import argparse
import os
import pathlib
import sys
import threading
import time

sys.path.insert(0, str(pathlib.Path(__file__).parent))
import documents_test  # noqa: E402
import office  # noqa: E402

OPTIONS = "fill=previous"
ROWS = 15
# A point for its series' newest date replaces that row (the second), the others add rows.
POINTS = ["1,2024-03-13,105.25", "1,2024-03-13,105.5", "2,2024-03-13,1100", "1,2024-03-14,106",
          "2,2024-03-15,1300"]
# A line of no series shows its message until the next line, which is taken as if it had not come.
BAD_LINE = "3,2024-03-18,1"
AFTER_BAD_LINE = "2,2024-03-18,1400"


def shown(cells):
    """Sheet cells as the CSV fields elmerge writes: whole numbers without a fraction."""
    def field(value):
        if isinstance(value, float):
            return str(int(value)) if value.is_integer() else repr(value)
        return value
    return office.read_csv_rows([[field(value) for value in row] for row in cells])


def wait_for(read, wanted, seconds=10):
    """Reads until read() gives wanted; returns the seconds it took, or None."""
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        if read() == wanted:
            return time.monotonic() - start
        time.sleep(0.005)
    return None


def wizard_texts(running):
    """What the function wizard shows: each function's display name, a description and its arguments,
    the document's properties left out and the series optional."""
    descriptions = running.context.ServiceManager.createInstanceWithContext(
        "com.sun.star.sheet.FunctionDescriptions", running.context)
    shown = {}
    for index in range(descriptions.getCount()):
        entry = {value.Name: value.Value for value in descriptions.getByIndex(index)}
        shown[entry["Name"]] = entry
    series = [f"series{n}" for n in range(1, 17)]
    wanted = {"MERGEBYDATE": ["options"] + series, "MERGESIDEBYSIDE": ["options"] + series,
              "MERGELIVE": ["options", "livefile"] + series}
    problems = []
    for name, arguments in wanted.items():
        entry = shown.get(name)
        if entry is None or not entry["Description"]:
            problems.append(f"the wizard shows no {name} with a description")
            continue
        names = [argument.Name for argument in entry["Arguments"]]
        optional = [argument.Name for argument in entry["Arguments"] if argument.IsOptional]
        if names != arguments or optional != series or not all(a.Description for a in entry["Arguments"]):
            problems.append(f"{name}'s arguments in the wizard: {names}, optional {optional}")
    return problems


def one_run(args, work, run, expected_tables, latencies):
    live_file = work / f"live-{run}.csv"
    live_file.write_text("")
    data, ranges = office.data_sheet([documents_test.PRICES, documents_test.VOLUMES])
    result = [[office.formula_cell(office.call("MERGELIVE", f"{OPTIONS} rows={ROWS}", ranges, str(live_file)),
                                   ROWS, 3), "<table:table-cell/>" * 2, "<table:table-cell/>",
               office.formula_cell(f"COUNT([.A2:.A{ROWS}])")]]
    path = work / f"live-{run}.fods"
    path.write_text(office.document([office.table("Result", result), data]))

    running = office.Listening(office.Office(work / f"run-{run}", args.oxt), f"live{run}")
    problems = wizard_texts(running) if run == 1 else []
    try:
        document = running.load(path)
        sheet = document.Sheets.getByIndex(0)
        table = lambda: shown(sheet.getCellRangeByName(f"A1:C{ROWS}").getDataArray())  # noqa: E731
        dates = lambda: int(sheet.getCellRangeByName("E1").getValue())  # noqa: E731
        if table() != expected_tables[0]:
            problems.append(f"before the live points: {table()} instead of {expected_tables[0]}")
        for count, point in enumerate(POINTS, 1):
            with live_file.open("a") as feed:
                feed.write(point + "\n")
            took = wait_for(table, expected_tables[count])
            if took is None:
                problems.append(f"after {point}: {table()} instead of {expected_tables[count]}")
                break
            latencies.append(took)
            if dates() != len(expected_tables[count]) - 1:
                problems.append(f"after {point}: the dependent cell shows {dates()} dates")
        with live_file.open("a") as feed:
            feed.write(BAD_LINE + "\n")
        message = lambda: sheet.getCellRangeByName("A1").getString()  # noqa: E731
        wanted = f"mergeLive: {live_file}:{len(POINTS) + 1}:1: expected a series number from 1 to 2, found '3'"
        if wait_for(message, wanted) is None:
            problems.append(f"after the bad line: {message()!r} instead of {wanted!r}")
        with live_file.open("a") as feed:
            feed.write(AFTER_BAD_LINE + "\n")
        if wait_for(table, expected_tables[-1]) is None:
            problems.append(f"after the line after the bad line: {table()} instead of {expected_tables[-1]}")
        closing = threading.Thread(target=document.close, args=(True,), daemon=True)
        closing.start()
        closing.join(30)
        if closing.is_alive():
            problems.append("the document did not close within 30 s")
    finally:
        if not running.terminate(30):
            problems.append("the office did not end within 30 s")
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--oxt", required=True)
    parser.add_argument("--elmerge", required=True)
    parser.add_argument("--library", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    if os.geteuid() == 0:
        return office.run_unprivileged(__file__, {"oxt": args.oxt, "elmerge": args.elmerge, "library": args.library},
                                       ["--oxt", "{oxt}", "--elmerge", "{elmerge}", "--library", "{library}",
                                        "--work", "{work}", "--runs", str(args.runs)])
    work = pathlib.Path(args.work)
    work.mkdir(parents=True, exist_ok=True)
    os.environ["LD_LIBRARY_PATH"] = str(pathlib.Path(args.library).parent)
    # The table after each number of points, by elmerge, padded as rows=N pads it.
    expected_tables = []
    lines = POINTS + [AFTER_BAD_LINE]
    for count in range(len(lines) + 1):
        folder = work / f"expected-{count}"
        (folder / "live.csv").parent.mkdir(parents=True)
        (folder / "live.csv").write_text("".join(p + "\n" for p in lines[:count]))
        live = ["--live", str(folder / "live.csv"), "--update-same-date"] if count else []
        rows = documents_test.elmerge_output(args.elmerge, work, f"expected-{count}/series", "MERGEBYDATE",
                                             ["--fill", "previous"] + live,
                                             [documents_test.PRICES, documents_test.VOLUMES])
        expected_tables.append(documents_test.as_sheet_shows(rows, "1899-12-30"))
    failures = 0
    latencies = []
    for run in range(1, args.runs + 1):
        problems = one_run(args, work, run, expected_tables, latencies)
        for problem in problems:
            print(f"run {run}: {problem}")
        failures += 1 if problems else 0
    if latencies:
        latencies.sort()
        print(f"{len(latencies)} live points reached the cells: median {latencies[len(latencies) // 2] * 1000:.0f} ms, "
              f"slowest {latencies[-1] * 1000:.0f} ms")
    print(f"{args.runs - failures} of {args.runs} runs passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
