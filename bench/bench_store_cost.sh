#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the record of fetched documents costs a finished document: one 1 GB
# document fetched by `litharvest-cli download` with the record on (as
# shipped: the body's SHA-256 taken as it is written, one row recorded) and
# off (the window's "保存下载列表" unticked: nothing hashed or recorded), in
# turn, both methods. Three sources: the neutral file server (the transfer
# runs as fast as loopback and a tmpfs allow), and the sample portal paced
# to 500 MB/s and to 250 MB/s. Prints wall, user and system seconds and peak
# resident memory of every run, then the medians.
#
#   cmake --build build --target litharvest-portal litharvest-cli bench_static_server -j2
#   bench/bench_store_cost.sh [BUILD_DIR] [ROUNDS]     # defaults: build, 3
set -euo pipefail
BUILD=${1:-build}
ROUNDS=${2:-3}
PORTAL="$BUILD/portal/litharvest-portal"
CLI="$BUILD/app/litharvest-cli"
STATIC="$BUILD/bench/bench_static_server"
[ -x "$PORTAL" ] && [ -x "$CLI" ] && [ -x "$STATIC" ] \
    || { echo "build litharvest-portal, litharvest-cli and bench_static_server first" >&2; exit 2; }
# shellcheck source=bench/bench_portal.sh
source "$(dirname "$0")/bench_portal.sh"
SIZE=$((1024 * MB))
mkdir -p "$OUT/served" "$OUT/got"
curl -s -o "$OUT/served/doc.pdf" "${BASE}file?kind=pdf&size=$SIZE"
PORT=$((20000 + RANDOM % 20000))
"$STATIC" "$OUT/served" "$PORT" 3600 >/dev/null 2>&1 &
STATIC_PID=$!
trap 'kill "$STATIC_PID" 2>/dev/null; cleanup' EXIT
sleep 0.5

run() { # record(on|off) method source-label address
    local home="$OUT/home"
    rm -rf "$home"
    mkdir -p "$home/config/litharvest" "$home/data"
    if [ "$1" = off ]; then
        # [设置] 保存下载列表=0, as Qt writes it
        printf '[%%U8BBE%%U7F6E]\n%%U4FDD%%U5B58%%U4E0B%%U8F7D%%U5217%%U8868=0\n' \
            >"$home/config/litharvest/文献采集下载器.conf"
    fi
    sync
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
        /usr/bin/time -f "$3 method-$2 $1 %e %U %S %M" -a -o "$OUT/times" \
        "$CLI" download -q -d "$OUT/got" --method "$2" --max-size 0 "$4" >/dev/null 2>&1 \
        || { echo "litharvest-cli failed ($3, method $2, record $1)" >&2; exit 1; }
    rm -f "$OUT/got"/*
}

: >"$OUT/times"
for _ in $(seq "$ROUNDS"); do
    for m in 1 2; do
        for rec in on off; do
            run "$rec" "$m" neutral "http://127.0.0.1:$PORT/doc.pdf"
            run "$rec" "$m" paced-500MB/s "${BASE}file?kind=pdf&size=$SIZE&trickle=500000000"
            run "$rec" "$m" paced-250MB/s "${BASE}file?kind=pdf&size=$SIZE&trickle=250000000"
        done
    done
done
echo "one 1 GB document: source method record wall(s) user(s) sys(s) peak(KB), every run"
sort -k1,1 -k2,2 -k3,3r "$OUT/times"
echo "medians of $ROUNDS: source method record wall(s) peak(KB)"
awk '{ print $1, $2, $3 }' "$OUT/times" | sort -u | while read -r src method rec; do
    sel() { awk -v s="$src" -v m="$method" -v r="$rec" -v c="$1" '$1 == s && $2 == m && $3 == r { print $c }' "$OUT/times"; }
    echo "$src $method $rec $(sel 4 | median) $(sel 7 | median)"
done
