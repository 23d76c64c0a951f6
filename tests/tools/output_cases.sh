#!/usr/bin/env bash
# End-to-end cases of elmerge's output file that need more than one run of the program can show: a
# symbolic link, the permissions and owner of a replaced file, a signal while the file is written.
#
#   output_cases.sh CASE ELMERGE ELMERGE_HOOKED DATA_DIR WORK_DIR EXPECTED_CSV
#
# Each case runs in a fresh copy of DATA_DIR and fails with a message saying what differed. EXPECTED_CSV
# is what `-o FILE a.csv b.csv` writes.
set -euo pipefail
set -m  # background runs get their own process group and keep SIGINT
case_name=$1 elmerge=$2 hooked=$3 data=$4 work=$5 expected=$6

rm -rf "$work"
mkdir -p "$work/run"
cp -R "$data/." "$work/run/"
cd "$work/run"
fixtures=$(ls -A | sort)

fail() {
    echo "$case_name: $*" >&2
    exit 1
}

# Only the fixtures and the names given are left in the directory.
expect_files() {
    local wanted
    wanted=$(printf '%s\n' $fixtures "$@" | sort -u)
    [[ $(ls -A | sort) == "$wanted" ]] || fail "files present: $(ls -A | tr '\n' ' '), expected: $(echo $wanted)"
}

expect_content() {
    cmp -s "$1" "$2" || fail "$1 differs from $2"
}

# The link stays a link, the file it leads to is replaced, nothing else appears.
symlink() {
    mkdir real
    echo "an earlier result" >real/target.csv
    ln -s real/target.csv link.csv
    ln -s absent.csv dangling.csv
    "$elmerge" -o link.csv a.csv b.csv
    "$elmerge" -o dangling.csv a.csv b.csv
    [[ -L link.csv && $(readlink link.csv) == real/target.csv ]] || fail "link.csv is no longer the link"
    [[ -L dangling.csv ]] || fail "dangling.csv is no longer a link"
    expect_content real/target.csv "$expected"
    expect_content absent.csv "$expected"
    [[ $(ls -A real) == target.csv ]] || fail "files left in real/: $(ls -A real)"
    expect_files real link.csv dangling.csv absent.csv
}

# A replaced file keeps its permissions less the set-ID bits, and its owner and group where allowed.
permissions() {
    local mode kept
    for pair in 640:640 4755:755 2750:750 6711:711 1644:1644; do
        mode=${pair%%:*} kept=${pair##*:}
        cp existing.csv target.csv
        chmod "$mode" target.csv
        "$elmerge" -o target.csv a.csv b.csv
        [[ $(stat -c %a target.csv) == "$kept" ]] || fail "mode $mode became $(stat -c %a target.csv), expected $kept"
        expect_content target.csv "$expected"
        rm target.csv
    done
    if [[ $(id -u) == 0 ]]; then
        cp existing.csv target.csv
        chown 1234:2345 target.csv
        "$elmerge" -o target.csv a.csv b.csv
        [[ $(stat -c %u:%g target.csv) == 1234:2345 ]] || fail "owner became $(stat -c %u:%g target.csv)"
        rm target.csv
    fi
    expect_files
}

# A signal while the file is written: the program dies by it and leaves no temporary file behind.
signal() {
    local hooks signal_name status
    # Unnamed temporary, its moment under a name before the rename, and a named temporary.
    for hooks in pause:Write:1 pause:Replace:1 fail:CreateUnnamed:1:EOPNOTSUPP,pause:Write:1; do
        for signal_name in TERM INT HUP; do
            # A stale "paused" from the previous run would let the signal reach the program before it
            # runs, where bash may still catch it.
            rm -f "$work/stderr"
            "$hooked" "$hooks" -o existing.csv a.csv b.csv 2>"$work/stderr" &
            local pid=$!
            for ((i = 0; i < 200; ++i)); do
                grep -qs paused "$work/stderr" && break
                sleep 0.05
            done
            grep -qs paused "$work/stderr" || fail "$hooks: the run did not reach the pause"
            kill -s "$signal_name" "$pid"
            status=0
            wait "$pid" || status=$?
            [[ $status == $((128 + $(kill -l "$signal_name"))) ]] ||
                fail "$hooks, SIG$signal_name: exit status $status, expected death by the signal"
            expect_content existing.csv "$data/existing.csv"
            expect_files
        done
    done
}

# A target naming a descriptor is written through it, never replaced: appended to a file standard output
# or error was opened on for appending, or sent into a pipe.
descriptors() {
    local target redirect
    for target in /dev/stdout /dev/fd/1 /proc/self/fd/1 /dev/stderr /dev/fd/2 /proc/self/fd/2; do
        redirect=1
        [[ $target == */2 || $target == /dev/stderr ]] && redirect=2
        echo "an earlier line" >log.txt
        if [[ $redirect == 1 ]]; then
            "$elmerge" -o "$target" a.csv b.csv >>log.txt
        else
            "$elmerge" -o "$target" a.csv b.csv 2>>log.txt
        fi
        { echo "an earlier line"; cat "$expected"; } | cmp -s - log.txt || fail "-o $target appended: $(cat log.txt)"
        if [[ $redirect == 1 ]]; then
            "$elmerge" -o "$target" a.csv b.csv | cat >piped.txt
        else
            "$elmerge" -o "$target" a.csv b.csv 2>&1 >/dev/null | cat >piped.txt
        fi
        expect_content piped.txt "$expected"
        rm log.txt piped.txt
    done
    # A failing standard output is named so.
    if "$elmerge" a.csv b.csv >/dev/full 2>"$work/stderr"; then
        fail "writing to a full standard output succeeded"
    fi
    grep -q "^elmerge: standard output: cannot write: No space left on device$" "$work/stderr" ||
        fail "$(cat "$work/stderr")"
    # A descriptor that is not open is an error, and nothing appears under its number.
    if "$elmerge" -o /dev/fd/9 a.csv b.csv 2>"$work/stderr"; then
        fail "-o /dev/fd/9 with nothing open succeeded"
    fi
    grep -q "^elmerge: /dev/fd/9: cannot write: Bad file descriptor$" "$work/stderr" || fail "$(cat "$work/stderr")"
    expect_files
}

# -o may name an input: the inputs are read before the target is replaced, and a failed merge leaves it.
input_as_target() {
    cp a.csv target.csv
    "$elmerge" -o target.csv target.csv b.csv
    "$elmerge" -o merged.csv a.csv b.csv
    expect_content target.csv merged.csv
    cp a.csv target.csv
    if "$elmerge" -o target.csv target.csv bad_date.csv 2>/dev/null; then
        fail "a merge with a bad date succeeded"
    fi
    expect_content target.csv a.csv
    rm target.csv merged.csv
    expect_files
}

"$case_name"
