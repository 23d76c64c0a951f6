#!/usr/bin/env bash
# matplotlib's sample msft.csv read as it ships (Debian: python3-matplotlib): newest first, dates such as
# 19-Sep-03. Without the package, a copy of its first lines stands in.
#
#   msft_case.sh ELMERGE WORK_DIR
set -euo pipefail
elmerge=$1 work=$2
rm -rf "$work"
mkdir -p "$work"

sample=$(dpkg -L python3-matplotlib 2>/dev/null | grep '/msft\.csv$' | head -n 1 || true)
if [[ -z $sample || ! -f $sample ]]; then
    sample=$work/msft.csv
    cat >"$sample" <<'LINES'
Date,Open,High,Low,Close,Volume,Adj. Close*
19-Sep-03,29.76,29.97,29.52,29.96,92433800,29.79
18-Sep-03,28.49,29.51,28.42,29.50,67268096,29.34
17-Sep-03,28.76,28.95,28.47,28.50,47221600,28.34
16-Sep-03,28.41,28.95,28.32,28.90,52060600,28.74
15-Sep-03,28.37,28.61,28.33,28.36,41432300,28.20
12-Sep-03,27.48,28.40,27.45,28.34,55777200,28.18
11-Sep-03,27.66,28.11,27.59,27.84,37813300,27.68
10-Sep-03,28.03,28.18,27.48,27.55,54763500,27.40
9-Sep-03,28.65,28.71,28.31,28.37,44315200,28.21
LINES
fi
echo "reading $sample"

# Newest first in the output too, so that its first rows are those of the file.
"$elmerge" -q --date-format %d-%b-%y --order newest-first "$sample" >"$work/merged.csv"

expected_rows='2003-09-19,29.76,29.97,29.52,29.96,92433800,29.79
2003-09-18,28.49,29.51,28.42,29.5,67268096,29.34
2003-09-17,28.76,28.95,28.47,28.5,47221600,28.34
2003-09-16,28.41,28.95,28.32,28.9,52060600,28.74
2003-09-15,28.37,28.61,28.33,28.36,41432300,28.2
2003-09-12,27.48,28.4,27.45,28.34,55777200,28.18
2003-09-11,27.66,28.11,27.59,27.84,37813300,27.68
2003-09-10,28.03,28.18,27.48,27.55,54763500,27.4
2003-09-09,28.65,28.71,28.31,28.37,44315200,28.21'
fail() {
    echo "msft: $*" >&2
    exit 1
}
[[ $(head -n 1 "$work/merged.csv") == "$(head -n 1 "$sample" | tr -d '\r')" ]] ||
    fail "the titles became $(head -n 1 "$work/merged.csv")"
[[ $(sed -n '2,10p' "$work/merged.csv") == "$expected_rows" ]] ||
    fail "the first rows differ: $(sed -n '2,10p' "$work/merged.csv")"
rows=$(grep -c . "$sample")
[[ $(wc -l <"$work/merged.csv") == "$rows" ]] || fail "$(wc -l <"$work/merged.csv") lines written of $rows read"
