#!/bin/sh
# How long `veltrane-check --list --changes` takes while another program
# holds the history locked (a rollback-journal database in BEGIN EXCLUSIVE).
# The pages are on a closed local port, so the checks themselves end at once;
# what remains is the wait for the history.
#   scripts/locked-history-wait.sh build/app/veltrane-check [entries]
set -eu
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
