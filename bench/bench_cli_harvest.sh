#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# litharvest-cli harvest of a saved result page against its floor, as whole
# processes on the same file: bench_gumbowalk reads the file, parses it with
# gumbo and walks every node, nothing else. Wall time (medians of ROUNDS
# runs, interleaved) and, when perf is there, instructions in user space.
# The page is the one bench_parseresultpage measures (chrome, and per result a
# heading, authors, an abstract and four links), RESULTS results of it.
#
# OTHER_CLI=/path/to/older/litharvest-cli times that build's command too, in
# the same rounds.
#
#   bench/bench_cli_harvest.sh [BUILD_DIR] [ROUNDS] [RESULTS]   # defaults: build, 21, 1000
set -euo pipefail
BUILD=${1:-build}
ROUNDS=${2:-21}
RESULTS=${3:-1000}
CLI="$BUILD/app/litharvest-cli"
WALK="$BUILD/bench/bench_gumbowalk"
[ -x "$CLI" ] && [ -x "$WALK" ] || { echo "build litharvest-cli and bench_gumbowalk first" >&2; exit 2; }
if [ -d /dev/shm ]; then OUT=$(mktemp -d -p /dev/shm); else OUT=$(mktemp -d); fi
trap 'rm -rf "$OUT"' EXIT
export XDG_CONFIG_HOME="$OUT/config" XDG_DATA_HOME="$OUT/data"
PAGE="$OUT/page.html"
"$WALK" write "$RESULTS" "$PAGE"
harvest() { "$CLI" harvest --base http://127.0.0.1:8080/ "$PAGE"; }
other() { "$OTHER_CLI" harvest --base http://127.0.0.1:8080/ "$PAGE"; }
walk() { "$WALK" walk "$PAGE"; }
[ "$(harvest | wc -l)" -eq "$RESULTS" ] || { echo "litharvest-cli harvest did not print $RESULTS lines" >&2; exit 1; }

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
timed() { local start end; start=$(now); "$@" >/dev/null; end=$(now); awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'; }
: >"$OUT/h"; : >"$OUT/w"; : >"$OUT/o"
for _ in $(seq "$ROUNDS"); do
    timed harvest >>"$OUT/h"
    timed walk >>"$OUT/w"
    if [ -n "${OTHER_CLI:-}" ]; then timed other >>"$OUT/o"; fi
done
H=$(median <"$OUT/h"); W=$(median <"$OUT/w")
echo "a page of $RESULTS results, $(($(stat -c %s "$PAGE") / 1024)) KB (seconds, whole process, median of $ROUNDS)"
echo "  gumbo parse and walk      $W"
echo "  litharvest-cli harvest    $H   ratio $(awk -v a="$H" -v b="$W" 'BEGIN { printf "%.2f", a / b }')"
if [ -n "${OTHER_CLI:-}" ]; then
    O=$(median <"$OUT/o")
    echo "  OTHER_CLI harvest         $O   ratio $(awk -v a="$O" -v b="$W" 'BEGIN { printf "%.2f", a / b }')"
fi
if command -v perf >/dev/null && perf stat -x, -e instructions:u true >/dev/null 2>&1; then
    count() { perf stat -x, -e instructions:u -r 5 "$@" 2>&1 >/dev/null | awk -F, '/instructions/ { print $1 }'; }
    HI=$(count "$CLI" harvest --base http://127.0.0.1:8080/ "$PAGE")
    WI=$(count "$WALK" walk "$PAGE")
    echo "  instructions (user space, mean of 5): walk $WI, harvest $HI, ratio $(awk -v a="$HI" -v b="$WI" 'BEGIN { printf "%.2f", a / b }')"
fi
