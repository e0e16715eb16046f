#!/usr/bin/env bash
# Checks the pages that used to take the program down, each served from
# 127.0.0.1 by python3's http.server, and prints for each the verdict, how
# the parse ended, the wall time and the peak resident memory:
#   - 680 KB of "<font><p>x" a thousand times, closed late, forty times over
#   - one element with 200,000 attributes (1.8 MB)
#   - 1 MB of nested divs, checked with a 200 KB stack (ulimit -s 200)
# each as a single check and as a one-entry --list; then Ctrl+C (SIGINT)
# one second into a --list check of the font page, and how long the
# command took to end after it; then the same font and attribute pages in
# the window (see below). Usage: scripts/hostile-pages.sh [BUILD_DIR [window]]
# (with "window", only the window's part).
set -euo pipefail
build=${1:-build}
only=${2:-}
check=$(realpath "$build/app/veltrane-check")
scratch=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
export XDG_DATA_HOME=$scratch/data

python3 - "$scratch" <<'PY'
import sys
out = sys.argv[1]
anchor = '<a href="http://mysite.example/">me</a>'
fonts = ("<font><p>x" * 1000 + "</font>" * 1000) * 40
open(f"{out}/fonts.html", "w").write(fonts + anchor)
attrs = "<div" + "".join(f" a{i}=x" for i in range(200_000)) + ">"
open(f"{out}/attributes.html", "w").write(attrs + anchor)
divs = "<div>" * (1_000_000 // 5)
open(f"{out}/divs.html", "w").write(divs + anchor)
PY

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$scratch" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break
    sleep 0.1
done

verdict() { # the status and the parse ending of the JSON on stdin
    python3 -c 'import sys, json
for line in sys.stdin.read().strip().splitlines():
    data = json.loads(line)
    for entry in (data if isinstance(data, list) else [data]):
        print(entry["status"], "parse:", entry["evidence"]["parse"], end="; ")'
}

measure() { # LABEL STACK_KB ARGS...
    local label=$1 stack=$2
    shift 2
    local status=0
    (ulimit -s "$stack"; /usr/bin/time -f "%e s (processor %U s user, %S s system), %M KB peak" -o "$scratch/time" \
        "$check" "$@" --format json --no-history >"$scratch/out" 2>"$scratch/err") || status=$?
    printf '%-44s exit %s, %s %s\n' "$label" "$status" "$(verdict <"$scratch/out")" "$(cat "$scratch/time")"
}

if [[ $only != window ]]; then
    for page in fonts attributes divs; do
        size=$(stat -c %s "$scratch/$page.html")
        url=http://127.0.0.1:$port/$page.html
        stack=8192
        [[ $page == divs ]] && stack=200
        printf '<Tessarins><Tessarin><Site>%s</Site><Link>mysite.example</Link></Tessarin></Tessarins>\n' \
            "$url" >"$scratch/$page.xml"
        measure "$page.html ($size bytes), single check, -s $stack" "$stack" --site "$url" --link mysite.example
        measure "$page.html ($size bytes), --list, -s $stack" "$stack" --list "$scratch/$page.xml"
    done

    # Ctrl+C one second into the parse of the font page.
    "$check" --list "$scratch/fonts.xml" --no-history >/dev/null 2>&1 &
    pid=$!
    sleep 1
    start=$(date +%s.%N)
    kill -INT "$pid"
    status=0
    wait "$pid" || status=$?
    end=$(date +%s.%N)
    printf 'Ctrl+C one second into the font page: exit %s, ended %.2f s after the signal\n' \
        "$status" "$(echo "$end - $start" | bc)"
fi

# The window: the real program under Xvfb with a list of the font and the
# attribute page, started from its File menu (xdotool), until the history
# holds a check of each; then each check's line (the Status tooltip's), the
# time from Start, the program's processor time and its peak resident
# memory (VmHWM). Skipped
# without the window's build, xvfb-run or xdotool.
window=$(realpath "$build/app/veltrane" 2>/dev/null || true)
if [[ ! -x $window ]] || ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
    echo "window: skipped (no $build/app/veltrane, xvfb-run or xdotool)"
    exit 0
fi
export XDG_DATA_HOME=$scratch/window-data XDG_CONFIG_HOME=$scratch/window-config
mkdir -p "$XDG_DATA_HOME/Veltrane"
{
    echo '<Tessarins>'
    for page in fonts attributes; do
        printf '<Tessarin><Site>http://127.0.0.1:%s/%s.html</Site><Link>mysite.example</Link><Interval>12</Interval><Enabled>YES</Enabled></Tessarin>\n' \
            "$port" "$page"
    done
    echo '</Tessarins>'
} >"$XDG_DATA_HOME/Veltrane/tessarin.xml"
cat >"$scratch/window.sh" <<'INNER'
set -euo pipefail
window=$1 history=$2
"$window" >/dev/null 2>"${WINDOW_LOG:-/dev/null}" &
pid=$!
wid=
for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -1) && [[ -n $wid ]] && break
    sleep 0.2
done
# Without a window manager the window gets no keyboard focus of its own:
# a click opens the File menu, whose first item is Start.
xdotool mousemove --window "$wid" 15 8 click 1
sleep 1
xdotool key Down
sleep 0.3
xdotool key Return
start=$(date +%s.%N)
checked() {
    python3 -c 'import sqlite3, sys
try:
    print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(DISTINCT entry) FROM checks").fetchone()[0])
except sqlite3.Error:
    print(0)' "$history"
}
deadline=$((SECONDS + 180))
while [[ $(checked) -lt 2 && $SECONDS -lt $deadline ]]; do
    sleep 0.2
done
end=$(date +%s.%N)
peak=$(awk '/VmHWM/ {print $2, $3}' "/proc/$pid/status")
cpu=$(awk -v tick="$(getconf CLK_TCK)" '{printf "%.2f", ($14 + $15) / tick}' "/proc/$pid/stat")
python3 -c 'import sqlite3, sys
verdicts = {0: "OK", 2: "Not Found", 3: "No Follow", 4: "HTTP Error", 5: "Server Error"}
for site, verdict, evidence in sqlite3.connect(sys.argv[1]).execute(
        "SELECT e.site, c.verdict, c.evidence FROM checks c JOIN entries e ON e.id = c.entry"):
    page = site.rsplit("/", 1)[1]
    print(f"window: {page}: {verdicts.get(verdict, verdict)}: {evidence}")' "$history"
printf 'window: both checked %.2f s after Start; processor time %s s; peak resident %s\n' \
    "$(echo "$end - $start" | bc)" "$cpu" "$peak"
kill "$pid"
wait "$pid" || true
INNER
xvfb-run -a -s "-screen 0 1024x600x24" bash "$scratch/window.sh" "$window" \
    "$XDG_DATA_HOME/Veltrane/history.sqlite"
