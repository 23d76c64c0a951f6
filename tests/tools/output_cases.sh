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
            "$hooked" "$hooks" -o existing.csv a.csv b.csv 2>"$work/stderr" &
            local pid=$!
            for ((i = 0; i < 200; ++i)); do
                grep -q paused "$work/stderr" && break
                sleep 0.05
            done
            grep -q paused "$work/stderr" || fail "$hooks: the run did not reach the pause"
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

"$case_name"
