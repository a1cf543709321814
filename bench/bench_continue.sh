#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What "already there" costs per row: litharvest-cli download --continue over
# a list whose documents are all in the folder already, so that no request is
# made (the addresses lead nowhere), the whole process timed, per row:
# - name: files under the rows' names with the list's type, no record;
# - recorded: the same files, each recorded in the record of fetched
#   documents (written beforehand with Python's sqlite3, as the program
#   would have);
# - recognised: files under the rows' names with another type ("kdh" whose
#   bytes are KDH, the list says "pdf"), no record.
# Each at a quarter, half and all of ROWS, to show the cost grows linearly.
#
#   bench/bench_continue.sh [BUILD_DIR] [ROWS] [ROUNDS]   # default: build 100000 3
set -euo pipefail
BUILD=${1:-build}
ROWS=${2:-100000}
ROUNDS=${3:-3}
CLI="$BUILD/app/litharvest-cli"
[ -x "$CLI" ] || { echo "build litharvest-cli first" >&2; exit 2; }
OUT=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$OUT"' EXIT
export XDG_DATA_HOME="$OUT/data" XDG_CONFIG_HOME="$OUT/config"
STORE="$XDG_DATA_HOME/litharvest/fetched-documents.sqlite"
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# rows FOLDER N TYPE BYTES: N files r<i>.TYPE holding BYTES, and the list
# (type "pdf") of their addresses.
make_rows() {
    python3 - "$@" <<'PY'
import os, sys
folder, n, ext, head = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4].encode()
os.makedirs(folder, exist_ok=True)
with open(folder + ".list", "w") as out:
    for i in range(n):
        with open(os.path.join(folder, f"r{i}.{ext}"), "wb") as f:
            f.write(head + b"x" * 60)
        out.write(f"http://127.0.0.1:9/file?n={i}\tr{i}\tpdf\n")
PY
}

# record FOLDER N TYPE: the record of each of those files.
record_rows() {
    python3 - "$STORE" "$@" <<'PY'
import hashlib, os, sqlite3, sys, time
store, folder, n, ext = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
db = sqlite3.connect(store)
rows = []
for i in range(n):
    name = f"r{i}.{ext}"
    data = open(os.path.join(folder, name), "rb").read()
    rows.append((f"http://127.0.0.1:9/file?n={i}", folder + "/", None, name, len(data),
                 hashlib.sha256(data).hexdigest(), ext, None, None, f"r{i}", "", int(time.time())))
db.executemany("INSERT OR REPLACE INTO documents VALUES (?,?,?,?,?,?,?,?,?,?,?,?)", rows)
db.commit()
PY
}

run() { # LIST FOLDER: seconds of one --continue run
    local start end
    start=$(date +%s.%N)
    "$CLI" download --continue --quiet --list "$1" --folder "$2" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f\n", b - a }'
}

# The store made by a run over an empty list.
: >"$OUT/empty.list"
"$CLI" download --quiet --list "$OUT/empty.list" --folder "$OUT/none" >/dev/null 2>&1 || true
CASES="name recorded recognised"
if [ ! -f "$STORE" ]; then
    # A program without the record (an earlier build, to compare with): only
    # the rows under their list's names are there for it.
    echo "note: no record of fetched documents was made; the case \"name\" only" >&2
    CASES=name
fi

printf 'case\trows\tseconds (median of %s)\tµs per row\n' "$ROUNDS"
for n in $((ROWS / 4)) $((ROWS / 2)) "$ROWS"; do
    for kind in $CASES; do
        folder="$OUT/$kind-$n"
        case $kind in
            name) make_rows "$folder" "$n" pdf "%PDF-1.4" ;;
            recorded) make_rows "$folder" "$n" kdh "KDH "; record_rows "$folder" "$n" kdh ;;
            recognised) make_rows "$folder" "$n" kdh "KDH " ;;
        esac
        seconds=$(for _ in $(seq "$ROUNDS"); do run "$folder.list" "$folder"; done | median)
        printf '%s\t%s\t%s\t%.1f\n' "$kind" "$n" "$seconds" "$(awk -v s="$seconds" -v n="$n" 'BEGIN { print s * 1e6 / n }')"
        rm -rf "$folder" "$folder.list"
    done
done
