#!/usr/bin/env bash
# The bash completion offers these words after these options.
#
#   completion_cases.sh COMPLETION_SCRIPT
set -euo pipefail
source "$1"
failed=0
while read -r option words; do
    COMP_WORDS=(elmerge "$option" "")
    COMP_CWORD=2
    COMPREPLY=()
    _elmerge
    for word in $words; do
        if [[ " ${COMPREPLY[*]} " != *" $word "* ]]; then
            echo "after $option: offered '${COMPREPLY[*]}', missing $word" >&2
            failed=1
        fi
    done
done <<'CASES'
--format csv table xlsx
--max-age 3d 12h 90m 2b
--beyond-max-age empty zero na nd
--fill blank zero na nodata common previous next
--delimiter tab
CASES
exit "$failed"
