#!/usr/bin/env bash
# Runs a command in DATA_DIR and fails when it does not end with STATUS or its peak resident memory
# passes LIMIT_MB.
#
#   peak_memory.sh LIMIT_MB STATUS DATA_DIR COMMAND ARGUMENTS...
set -euo pipefail
limit_mb=$1 expected_status=$2 data=$3
shift 3
cd "$data"
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
/usr/bin/time -f %M -o "$report" "$@" >/dev/null 2>&1 || status=$?
peak_kb=$(tail -n 1 "$report")
[[ $status == "$expected_status" ]] || { echo "exit status $status, expected $expected_status" >&2; exit 1; }
((peak_kb <= limit_mb * 1024)) || { echo "peak memory ${peak_kb} KB, more than ${limit_mb} MB" >&2; exit 1; }
echo "peak memory ${peak_kb} KB"
