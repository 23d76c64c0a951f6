"""The pandas side of bench/compare.

  pandas_merge.py memory DIR REPEATS     merges DIR/series*.csv in memory under each rule; prints
                                         "RULE SECONDS ROWS" per rule, SECONDS the median of REPEATS runs
  pandas_merge.py files OUT A.csv B.csv  reads A and B, merges them, writes OUT; prints "SECONDS ROWS"

In memory, the series are loaded first (not timed), indexed by their minute stamps as pandas timestamps.
The files run indexes the rows by their date text, which sorts like the dates and spares pandas the date
parsing the library's tool does.
"""

import glob
import os
import statistics
import sys
import time

import pandas as pd


def load_series(path):
    frame = pd.read_csv(path, index_col=0)
    frame.index = pd.DatetimeIndex(pd.to_datetime(frame.index, format="%Y-%m-%dT%H:%M"), name="date")
    return frame


def merge_blank(frames):
    return pd.concat(frames, axis=1, join="outer").sort_index(ascending=False)


def merge_previous(frames):
    return pd.concat(frames, axis=1, join="outer").sort_index().ffill().iloc[::-1]


def merge_common(frames):
    return pd.concat(frames, axis=1, join="inner").sort_index(ascending=False)


RULES = {"blank": merge_blank, "previous": merge_previous, "common": merge_common}


def median_seconds(merge, frames, repeats):
    times = []
    rows = 0
    for _ in range(repeats):
        start = time.perf_counter()
        merged = merge(frames)
        times.append(time.perf_counter() - start)
        rows = len(merged)
        del merged
    return statistics.median(times), rows


def run_memory(directory, repeats):
    paths = sorted(glob.glob(os.path.join(directory, "series*.csv")))
    frames = [load_series(path) for path in paths]
    for rule, merge in RULES.items():
        seconds, rows = median_seconds(merge, frames, repeats)
        print(rule, seconds, rows, flush=True)


def run_files(output, first, second):
    start = time.perf_counter()
    frames = [pd.read_csv(path, index_col=0) for path in (first, second)]
    merged = pd.concat(frames, axis=1, join="outer").sort_index(ascending=False)
    merged.to_csv(output)
    print(time.perf_counter() - start, len(merged))


def main(argv):
    if len(argv) == 4 and argv[1] == "memory":
        run_memory(argv[2], int(argv[3]))
    elif len(argv) == 5 and argv[1] == "files":
        run_files(argv[2], argv[3], argv[4])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
