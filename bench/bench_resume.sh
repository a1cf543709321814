#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a cut transfer costs: one 100 MB document whose first transfer the
# sample portal cuts at 50 %, finished by a second run of litharvest-cli
# download, once going on from the partial file (--continue) and once with
# the partial file removed first (as every run did before partial files were
# kept). A small relay between the program and the portal counts the bytes
# the second run fetches; both methods.
#
#   bench/bench_resume.sh [BUILD_DIR]      # default: build
set -euo pipefail
BUILD=${1:-build}
PORTAL="$BUILD/portal/litharvest-portal"
CLI="$BUILD/app/litharvest-cli"
[ -x "$PORTAL" ] && [ -x "$CLI" ] || { echo "build litharvest-portal and litharvest-cli first" >&2; exit 2; }
# shellcheck source=bench/bench_portal.sh
source "$(dirname "$0")/bench_portal.sh"
SIZE=$((100 * MB))

# The relay: listens on a free loopback port, forwards every connection to
# the portal and adds up the bytes that come back; prints its port, then,
# on each SIGUSR1, the bytes counted so far.
relay() {
    exec python3 -u - "$1" <<'PY'
import signal, socket, sys, threading
from urllib.parse import urlparse
target = urlparse(sys.argv[1])
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print(listener.getsockname()[1])
counted = [0]
lock = threading.Lock()
def pump(src, dst, count):
    try:
        while True:
            data = src.recv(1 << 20)
            if not data:
                break
            if count:
                with lock:
                    counted[0] += len(data)
            dst.sendall(data)
    except OSError:
        pass
    for s in (src, dst):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
def serve():
    while True:
        client, _ = listener.accept()
        upstream = socket.create_connection((target.hostname, target.port))
        threading.Thread(target=pump, args=(client, upstream, False), daemon=True).start()
        threading.Thread(target=pump, args=(upstream, client, True), daemon=True).start()
def tell(*_):
    with lock:
        print(counted[0])
signal.signal(signal.SIGUSR1, tell)
threading.Thread(target=serve, daemon=True).start()
while True:
    signal.pause()
PY
}

# method resume -> bytes the second run fetched. Both runs go through the
# relay: a partial file belongs to the address it was fetched from.
finish_cut() {
    local folder="$OUT/m$1-$2" query="kind=pdf&size=$SIZE&cut=50&cutonce=1&seed=$1${#2}"
    mkdir -p "$folder"
    coproc RELAY { relay "$BASE"; }
    local port before after
    read -r port <&"${RELAY[0]}"
    local row="http://127.0.0.1:$port/file?$query	文档	pdf"
    echo "$row" | "$CLI" download --quiet --max-size 0 --folder "$folder" --method "$1" >/dev/null 2>&1 || true
    [ "$2" = resume ] || rm -f "$folder"/.lh-*
    kill -USR1 "$RELAY_PID"
    read -r before <&"${RELAY[0]}"
    # Without the partial file the document is fetched whole again (the
    # portal no longer cuts it: the run would never end otherwise).
    [ "$2" = resume ] || row="http://127.0.0.1:$port/file?kind=pdf&size=$SIZE&seed=$1${#2}	文档	pdf"
    echo "$row" | "$CLI" download --quiet --max-size 0 --continue --folder "$folder" --method "$1" >/dev/null
    [ "$(stat -c %s "$folder/文档.pdf")" = "$SIZE" ] || { echo "the document did not arrive whole" >&2; exit 1; }
    kill -USR1 "$RELAY_PID"
    read -r after <&"${RELAY[0]}"
    kill "$RELAY_PID"
    wait "$RELAY_PID" 2>/dev/null || true
    echo $((after - before))
}

printf '%-20s %-22s %14s %10s\n' method "second run" "bytes fetched" "of 100 MB"
for method in 1 2; do
    for mode in resume whole; do
        bytes=$(finish_cut "$method" "$mode")
        label=$([ "$mode" = resume ] && echo "goes on (--continue)" || echo "starts over")
        printf '%-20s %-22s %14s %9s%%\n' "$([ "$method" = 1 ] && echo "1 single connection" || echo "2 slots")" "$label" \
            "$bytes" "$(awk -v b="$bytes" -v s="$SIZE" 'BEGIN { printf "%.1f", 100 * b / s }')"
    done
done
