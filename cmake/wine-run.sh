#!/usr/bin/env bash
# Runs a Windows program under Wine the way the tests need it; CTest's cross-compiling emulator.
#
#   cmake/wine-run.sh /usr/bin/wine program.exe [arguments...]
#
# Wine's debugger is off, so that a crash ends the program with a failing status, and so are Wine's own
# messages and its offers to install .NET and a browser engine. The locale is pinned, since the number and
# date texts of the platform's conversions follow it. WINEPREFIX is left as the caller set it. Tests run
# fastest with a persistent, warmed-up Wine server (see .ci/windows).
#
# The program writes into files, not into the caller's pipes: Wine's helper processes inherit them and
# may outlive the program, and the caller would wait for them. A Windows program writes "\r\n" for "\n":
# the carriage returns are dropped, so that CTest reads the test lists as on other platforms.
set -u
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winedbg.exe=d;mscoree=d;mshtml=d"
export LC_ALL=C.UTF-8

output=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$output" "$errors"' EXIT
status=0
"$@" </dev/null >"$output" 2>"$errors" || status=$?
tr -d '\r' <"$output"
tr -d '\r' <"$errors" >&2
exit "$status"
