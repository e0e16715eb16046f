#!/bin/sh
# How long checks take while another program holds the history locked (a
# rollback-journal database in BEGIN EXCLUSIVE), against the same checks
# with the history free.
#
#   scripts/locked-history-wait.sh build/app/veltrane-check [entries]
#     `veltrane-check --list --changes` on pages at a closed local port, so
#     the checks themselves end at once; what remains is the wait for the
#     history.
#   scripts/locked-history-wait.sh --window build-bench/bench/window_round_bench [entries]
#     The window (window_round_bench round, built with
#     -DVELTRANE_BUILD_BENCH=ON) checks entries loopback pages, each
#     answering after 50 ms, 2 hosts: the time from Start to the last check
#     shown, with the history free and then held for the whole round.
set -eu
if [ "$1" = --window ]; then
    bench=$2
    entries=${3:-16}
    here=$(cd "$(dirname "$0")/.." && pwd)
    home=$(mktemp -d)
    server=
    holder=
    trap 'kill $server $holder 2>/dev/null || true; rm -rf "$home"' EXIT
    python3 "$here/bench/list_server.py" "$home/list.xml" --hosts 2 \
        --entries-per-host $((entries / 2)) --delay 50 &
    server=$!
    while [ ! -s "$home/list.xml" ]; do sleep 0.1; done
    fresh() {
        rm -rf "$home/h"
        mkdir -p "$home/h/data/Veltrane" "$home/h/config"
        cp "$home/list.xml" "$home/h/data/Veltrane/tessarin.xml"
        export HOME="$home/h" XDG_DATA_HOME="$home/h/data" XDG_CONFIG_HOME="$home/h/config"
    }
    fresh
    printf 'history free: '
    QT_QPA_PLATFORM=offscreen "$bench" round nometer 2>/dev/null
    fresh
    # The history as an earlier run left it, then held by another program.
    QT_QPA_PLATFORM=offscreen "$bench" round nometer >/dev/null 2>&1
    rm -f "$home/locked"
    python3 - "$XDG_DATA_HOME/Veltrane/history.sqlite" "$home/locked" <<'PY' &
import sqlite3, sys, time, pathlib
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA journal_mode = DELETE")
db.execute("BEGIN EXCLUSIVE")
pathlib.Path(sys.argv[2]).touch()
time.sleep(300)
PY
    holder=$!
    while [ ! -e "$home/locked" ]; do sleep 0.1; done
    printf 'history held: '
    QT_QPA_PLATFORM=offscreen "$bench" round nometer 2>/dev/null
    exit 0
fi
check=$1
entries=${2:-3}
home=$(mktemp -d)
trap 'kill "$holder" 2>/dev/null || true; rm -rf "$home"' EXIT
export XDG_DATA_HOME="$home/data"
list="$home/list.xml"
{
    echo "<Tessarins>"
    i=1
    while [ "$i" -le "$entries" ]; do
        echo "<Tessarin><Site>http://127.0.0.1:9/p$i</Site><Link>mysite.example</Link></Tessarin>"
        i=$((i + 1))
    done
    echo "</Tessarins>"
} >"$list"
"$check" --list "$list" >/dev/null || true
python3 - "$XDG_DATA_HOME/Veltrane/history.sqlite" "$home/locked" <<'PY' &
import sqlite3, sys, time, pathlib
db = sqlite3.connect(sys.argv[1], isolation_level=None)
db.execute("PRAGMA journal_mode = DELETE")
db.execute("BEGIN EXCLUSIVE")
pathlib.Path(sys.argv[2]).touch()
time.sleep(120)
PY
holder=$!
while [ ! -e "$home/locked" ]; do sleep 0.1; done
start=$(date +%s.%N)
status=0
"$check" --list "$list" --changes >/dev/null 2>"$home/err" || status=$?
end=$(date +%s.%N)
printf '%s entries: exit %s after %.1f s: %s\n' "$entries" "$status" \
    "$(echo "$end - $start" | bc)" "$(head -c 120 "$home/err")"
