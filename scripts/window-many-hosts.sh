#!/usr/bin/env bash
# The real window under a virtual display, checking 64 entries on 8 loopback
# hosts (127.0.0.2 ... 127.0.0.9) that answer each page after 300 ms:
#   scripts/window-many-hosts.sh [BUILD_DIR]
# Starts build/app/veltrane with an empty home holding the list, clicks its
# Start button with xdotool, waits, ends it, and prints how long after the
# click the last request was answered and the last check recorded, how many
# checks the history holds, and the most requests one host served at once.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 bench/list_server.py "$work/list.xml" --hosts 8 --entries-per-host 8 \
    --delay 300 --log "$work/requests.log" &
server_pid=$!
for _ in $(seq 100); do
    [[ -s $work/list.xml ]] && break
    sleep 0.1
done
mkdir -p "$work/home/data/Veltrane" "$work/home/config"
cp "$work/list.xml" "$work/home/data/Veltrane/tessarin.xml"
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config

# Inside the display: open the window, click Start (the toolbar's first
# button, below the menu bar), give the checks 8 s, then end the program:
# each check is in the history as soon as it finishes.
cat > "$work/inside.sh" <<INSIDE
set -e
"$build/app/veltrane" &
window_pid=\$!
id=\$(xdotool search --sync --name '^Veltrane\$' | head -1)
sleep 1
xdotool mousemove --window "\$id" 24 50
date +%s.%N > "$work/clicked"
xdotool click 1
sleep 8
kill \$window_pid
wait \$window_pid || true
INSIDE
xvfb-run -a -s "-screen 0 1280x800x24" bash "$work/inside.sh"

clicked=$(cat "$work/clicked")
/usr/bin/python3 - "$work/requests.log" "$clicked" "$XDG_DATA_HOME/Veltrane/history.sqlite" <<'PY'
import sqlite3, sys
log, clicked, history = sys.argv[1], float(sys.argv[2]), sys.argv[3]
requests = [(h, float(s), float(e)) for h, s, e in (line.split() for line in open(log))]
events = sorted([(s, 1, h) for h, s, e in requests] + [(e, -1, h) for h, s, e in requests])
running, most = {}, 0
for _, step, host in events:
    running[host] = running.get(host, 0) + step
    most = max(most, running[host])
db = sqlite3.connect(history)
table = [r[0] for r in db.execute("select name from sqlite_master where type='table'")]
checks = db.execute("select count(*), max(time) from checks").fetchone() if "checks" in table else (0, None)
print("requests answered: %d; first began %.2f s after the click, last answered %.2f s after it"
      % (len(requests), min(s for _, s, _ in requests) - clicked, max(e for _, _, e in requests) - clicked))
print("most requests at once to one host: %d" % most)
print("checks in the history: %d; the last recorded at %s (the click: %.0f)" % (checks[0], checks[1], clicked))
PY
