#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Whole-process wall time of `litharvest-cli download` for many small
# documents from the sample portal over loopback (6 slots, --interval 0),
# beside `aria2c -j6 -i` and `wget -i` on the same addresses (each skipped
# when not installed). Medians of ROUNDS runs, interleaved. OTHER_CLI, when
# set, names a second litharvest-cli (an older build, say) run the same way.
#
#   bench/bench_small_docs.sh [BUILD_DIR] [ROUNDS] [COUNT] [SIZE]
#   # defaults: build, 5, 200 documents, 2000 bytes each
set -euo pipefail
BUILD=${1:-build}
ROUNDS=${2:-5}
COUNT=${3:-200}
SIZE=${4:-2000}
PORTAL="$BUILD/portal/litharvest-portal"
CLI="$BUILD/app/litharvest-cli"
[ -x "$PORTAL" ] && [ -x "$CLI" ] || { echo "build litharvest-portal and litharvest-cli first" >&2; exit 2; }
# shellcheck source=bench/bench_portal.sh
source "$(dirname "$0")/bench_portal.sh"
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", b - a }'; }

# One address per document, each another seed (another document); the CLI's
# list names each row, aria2c's input gives each an out= name.
: >"$OUT/list"; : >"$OUT/urls"; : >"$OUT/aria"
for i in $(seq "$COUNT"); do
    url="${BASE}file?kind=pdf&size=$SIZE&seed=$i"
    printf '%s\tdoc%d\tpdf\n' "$url" "$i" >>"$OUT/list"
    printf '%s\n' "$url" >>"$OUT/urls"
    printf '%s\n  out=doc%d.pdf\n' "$url" "$i" >>"$OUT/aria"
done

timed() { # folder command... -> seconds
    local dir=$1 start end
    shift
    rm -rf "$dir"; mkdir -p "$dir"
    sync
    start=$(now)
    "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    end=$(now)
    [ "$(find "$dir" -type f | wc -l)" -eq "$COUNT" ] || { echo "not every document arrived: $*" >&2; exit 1; }
    rm -rf "$dir"
    elapsed "$start" "$end"
}
cli() { timed "$OUT/cli" "$1" download --list "$OUT/list" --folder "$OUT/cli" -j 6 --interval 0; }
aria() { timed "$OUT/aria2c" aria2c -q -j6 -d "$OUT/aria2c" -i "$OUT/aria"; }
wgetrun() { timed "$OUT/wget" wget -q -P "$OUT/wget" -i "$OUT/urls"; }

HAVE_ARIA=$(command -v aria2c || true)
HAVE_WGET=$(command -v wget || true)
: >"$OUT/t.cli"; : >"$OUT/t.other"; : >"$OUT/t.aria"; : >"$OUT/t.wget"
for _ in $(seq "$ROUNDS"); do
    cli "$CLI" >>"$OUT/t.cli"
    [ -n "${OTHER_CLI:-}" ] && cli "$OTHER_CLI" >>"$OUT/t.other"
    [ -n "$HAVE_ARIA" ] && aria >>"$OUT/t.aria"
    [ -n "$HAVE_WGET" ] && wgetrun >>"$OUT/t.wget"
done
echo "$COUNT documents of $SIZE bytes, 6 slots, no pause (seconds, whole process, median of $ROUNDS)"
C=$(median <"$OUT/t.cli")
echo "  litharvest-cli      $C"
[ -n "${OTHER_CLI:-}" ] && echo "  OTHER_CLI           $(median <"$OUT/t.other")"
if [ -n "$HAVE_ARIA" ]; then A=$(median <"$OUT/t.aria"); echo "  aria2c -j6 -i       $A   litharvest-cli / aria2c $(ratio "$C" "$A")"; fi
[ -n "$HAVE_WGET" ] && echo "  wget -i             $(median <"$OUT/t.wget")"
exit 0
