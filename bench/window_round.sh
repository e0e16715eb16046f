#!/usr/bin/env bash
# The window against the command on one list, and the window's UI thread
# while another process holds the history locked:
#   bench/window_round.sh [BUILD_DIR] [HOSTS] [ENTRIES_PER_HOST] [DELAY_MS] [LOCK_SECONDS]
# Defaults: 16 hosts (127.0.0.2 ...) of 625 entries each (10,000), each
# answer after 200 ms, the history held for 8 s. The window uses its default
# settings (16 at once, 2 per host) and the command is given the same. Each
# run starts from an empty home of its own, so both record into a new
# history. BUILD_DIR needs -DVELTRANE_BUILD_BENCH=ON.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
hosts=${2:-16}
per_host=${3:-625}
delay=${4:-200}
lock_seconds=${5:-8}
check=$build/app/veltrane-check
bench=$build/bench/window_round_bench
python=/usr/bin/python3

work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$python" bench/list_server.py "$work/list.xml" --hosts "$hosts" \
    --entries-per-host "$per_host" --delay "$delay" &
server_pid=$!
for _ in $(seq 100); do
    [[ -s $work/list.xml ]] && break
    sleep 0.1
done
entries=$(grep -c '<Site>' "$work/list.xml")

# A home with the list as the window's own list file.
home() {
    rm -rf "$work/home"
    mkdir -p "$work/home/data/Veltrane" "$work/home/config"
    cp "$work/list.xml" "$work/home/data/Veltrane/tessarin.xml"
    export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
}

echo "== $entries entries on $hosts hosts answering in $delay ms, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
home
echo "command: QT_QPA_PLATFORM=offscreen $bench idle 30"
QT_QPA_PLATFORM=offscreen "$bench" idle 30
home
echo "command: QT_QPA_PLATFORM=offscreen $bench round"
QT_QPA_PLATFORM=offscreen "$bench" round
home
echo "command: QT_QPA_PLATFORM=offscreen $bench round nometer"
QT_QPA_PLATFORM=offscreen "$bench" round nometer
home
echo "command: $check --list LIST --format csv --jobs 16 --per-host 2"
start=$(date +%s.%N)
"$check" --list "$work/list.xml" --format csv --jobs 16 --per-host 2 > "$work/check.out" || true
end=$(date +%s.%N)
echo "command: $(grep -c . "$work/check.out") lines in $(echo "$end - $start" | bc) s"

# A rollback-journal history, held with BEGIN EXCLUSIVE from the moment
# before the window opens.
home
history=$XDG_DATA_HOME/Veltrane/history.sqlite
"$python" - "$history" "$lock_seconds" <<'PY' &
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA journal_mode=DELETE")
db.execute("BEGIN EXCLUSIVE")
open(sys.argv[1] + ".held", "w").close()
time.sleep(float(sys.argv[2]))
db.execute("COMMIT")
PY
locker=$!
while [[ ! -e $history.held ]]; do sleep 0.05; done
echo "== history held by another process for $lock_seconds s"
echo "command: QT_QPA_PLATFORM=offscreen $bench round"
QT_QPA_PLATFORM=offscreen "$bench" round
wait "$locker"
