#!/usr/bin/env bash
# Checks the pages that used to take the program down, each served from
# 127.0.0.1 by python3's http.server, and prints for each the verdict, how
# the parse ended, the wall time and the peak resident memory:
#   - 680 KB of "<font><p>x" a thousand times, closed late, forty times over
#   - one element with 200,000 attributes (1.8 MB)
#   - 1 MB of nested divs, checked with a 200 KB stack (ulimit -s 200)
# each as a single check and as a one-entry --list; then Ctrl+C (SIGINT)
# one second into a --list check of the font page, and how long the
# command took to end after it.  Usage: scripts/hostile-pages.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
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
    (ulimit -s "$stack"; /usr/bin/time -f "%e s, %M KB peak" -o "$scratch/time" \
        "$check" "$@" --format json --no-history >"$scratch/out" 2>"$scratch/err") || status=$?
    printf '%-44s exit %s, %s %s\n' "$label" "$status" "$(verdict <"$scratch/out")" "$(cat "$scratch/time")"
}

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
