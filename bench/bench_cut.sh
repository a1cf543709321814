#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# How many bytes a cut transfer keeps: `litharvest-cli download` fetches a
# 20 MB document that the sample portal cuts after half of it (10 000 000
# bytes), RUNS times per method, and the partial file left behind is
# measured against the half that was sent. With OTHER_CLI set, that program
# (an older build, say) runs interleaved with this build's.
#
#   bench/bench_cut.sh [BUILD_DIR] [RUNS]     # defaults: build, 8
#   OTHER_CLI=/path/to/older/litharvest-cli bench/bench_cut.sh build 8
set -uo pipefail
BUILD=${1:-build}
RUNS=${2:-8}
PORTAL="$BUILD/portal/litharvest-portal"
CLI="$BUILD/app/litharvest-cli"
[ -x "$PORTAL" ] && [ -x "$CLI" ] || { echo "build litharvest-portal and litharvest-cli first" >&2; exit 2; }
# shellcheck source=bench/bench_portal.sh
source "$(dirname "$0")/bench_portal.sh"
SIZE=20000000
SENT=$((SIZE / 2))
programs=("$CLI")
[ -n "${OTHER_CLI:-}" ] && programs+=("$OTHER_CLI")
: >"$OUT/r"
seed=0
for _ in $(seq "$RUNS"); do
    for p in "${!programs[@]}"; do
        for m in 1 2; do
            seed=$((seed + 1))
            rm -rf "$OUT/cli"
            mkdir -p "$OUT/cli"
            printf '%s\tdoc\tpdf\n' "${BASE}file?kind=pdf&size=$SIZE&cut=50&seed=$seed" \
                | "${programs[$p]}" download --folder "$OUT/cli" --method "$m" --max-size 100000 >/dev/null 2>&1
            held=$(stat -c %s "$OUT"/cli/.lh-*.part 2>/dev/null | sort -n | tail -1)
            echo "$p $m $((SENT - ${held:-0}))" >>"$OUT/r"
        done
    done
done
for p in "${!programs[@]}"; do
    for m in 1 2; do
        awk -v p="$p" -v m="$m" -v name="${programs[$p]}" '$1 == p && $2 == m {
                n++; if ($3 > 0) { short++; if ($3 > most) most = $3 } }
            END { printf "%s, method %d: %d of %d partial files short, by at most %d bytes\n", name, m, short, n, most }' "$OUT/r"
    done
done
