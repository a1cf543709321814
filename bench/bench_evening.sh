#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The evening batch, whole: the 100 items of 5 result pages of the sample
# portal harvested with litharvest-cli harvest (their list type "pdf", the
# portal's documents of many kinds, a few web pages among them), downloaded
# with `download --continue`, killed with SIGKILL at a random moment 10
# times and started again each time, then one last `--continue` run. Counts
# what is left in the folder: files holding a document, documents held more
# than once, web-page files, hidden files; then runs the list once more and
# counts the document requests the portal saw. Both methods.
#
#   bench/bench_evening.sh [BUILD_DIR] [KILLS] [SEED]   # default: build 10 1
set -euo pipefail
BUILD=${1:-build}
KILLS=${2:-10}
SEED=${3:-1}
PORTAL="$BUILD/portal/litharvest-portal"
CLI="$BUILD/app/litharvest-cli"
[ -x "$PORTAL" ] && [ -x "$CLI" ] || { echo "build litharvest-portal and litharvest-cli first" >&2; exit 2; }
RESULTS=100
PER_PAGE=20
# A portal of its own, with the batch's result set.
OUT=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
PORTAL_PID=
cleanup() { [ -n "$PORTAL_PID" ] && kill "$PORTAL_PID" 2>/dev/null; wait 2>/dev/null; rm -rf "$OUT"; }
trap cleanup EXIT
"$PORTAL" --port 0 --results "$RESULTS" --per-page "$PER_PAGE" >"$OUT/portal.out" 2>/dev/null &
PORTAL_PID=$!
for _ in $(seq 50); do [ -s "$OUT/portal.out" ] && break; sleep 0.1; done
BASE=$(head -1 "$OUT/portal.out")
[ -n "$BASE" ] || { echo "portal did not start" >&2; exit 1; }
# The record of fetched documents and the settings: folders of this run's own.
export XDG_DATA_HOME="$OUT/data" XDG_CONFIG_HOME="$OUT/config"

for page in $(seq $(((RESULTS + PER_PAGE - 1) / PER_PAGE))); do
    "$CLI" harvest --quiet "${BASE}search?q=evening&page=$page"
done >"$OUT/harvested.tsv"
# Slowed down, so that the kills land in the middle of transfers.
awk -F'\t' 'BEGIN { OFS = "\t" } { $1 = $1 "&trickle=400000"; print }' "$OUT/harvested.tsv" >"$OUT/list.tsv"
# The portal's documents, by hash; the pages apart.
: >"$OUT/documents.sha"
: >"$OUT/pages.sha"
while IFS=$'\t' read -r url _; do
    sum=$(curl -s "$url" | sha256sum | cut -d' ' -f1)
    case "$url" in *kind=html*) echo "$sum" >>"$OUT/pages.sha" ;; *) echo "$sum" >>"$OUT/documents.sha" ;; esac
done <"$OUT/harvested.tsv"
DOCUMENTS=$(sort -u "$OUT/documents.sha" | wc -l)
PAGES=$(wc -l <"$OUT/pages.sha")

printf 'method\titems\tdocuments\tpages\tkills\tfiles\tdistinct documents\tdocuments twice\tpage files\thidden files\tlast exit\tseconds\tdocument requests again\n'
for method in 2 1; do
    RANDOM=$SEED
    DL="$OUT/dl$method"
    args=(download --continue --folder "$DL" --method "$method" --threads 3 --quiet --list "$OUT/list.tsv")
    start=$(date +%s.%N)
    for _ in $(seq "$KILLS"); do
        "$CLI" "${args[@]}" >/dev/null 2>&1 &
        pid=$!
        sleep "$(awk -v r=$RANDOM 'BEGIN { printf "%.2f", 0.2 + r % 2800 / 1000 }')"
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    status=0
    "$CLI" "${args[@]}" >/dev/null 2>&1 || status=$?
    seconds=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
    find "$DL" -maxdepth 1 -type f ! -name '.*' -exec sha256sum {} + | cut -d' ' -f1 | sort >"$OUT/have.sha"
    files=$(wc -l <"$OUT/have.sha")
    distinct=$(sort -u "$OUT/have.sha" | grep -cxFf "$OUT/documents.sha" || true)
    twice=$(grep -xFf "$OUT/documents.sha" "$OUT/have.sha" | uniq -d | wc -l)
    pagefiles=$(grep -cxFf "$OUT/pages.sha" "$OUT/have.sha" || true)
    hidden=$(find "$DL" -maxdepth 1 -type f -name '.*' | wc -l)
    # Another day: the same list again; the requests the portal saw since a mark.
    curl -s "${BASE}file?kind=txt&size=10&mark=$method" >/dev/null
    "$CLI" "${args[@]}" >/dev/null 2>&1 || true
    again=$(curl -s "${BASE}requests.txt" | awk -F'\t' -v m="mark=$method" \
        'index($2, m) { n = 0; next } $2 ~ /^\/download/ && $2 !~ /kind=html/ { n++ } END { print n + 0 }')
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$method" "$RESULTS" "$DOCUMENTS" "$PAGES" "$KILLS" \
        "$files" "$distinct" "$twice" "$pagefiles" "$hidden" "$status" "$seconds" "$again"
done
