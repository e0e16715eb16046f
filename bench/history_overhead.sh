#!/usr/bin/env bash
# What recording the history costs veltrane-check over a long list:
#   bench/history_overhead.sh [BUILD_DIR] [ENTRIES] [RUNS]
# Defaults: build, 10000 entries of small pages served from 127.0.0.1, 3
# runs each way. Runs the list alternately with --no-history and with the
# history (the first recorded run starts from an empty database, the later
# ones add to it), in a scratch data folder, and prints wall and CPU times.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
entries=${2:-10000}
runs=${3:-3}

work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

python3 bench/serve_pages.py "$work/port" 2000 &
server_pid=$!
for _ in $(seq 50); do
    [[ -s $work/port ]] && break
    sleep 0.1
done
port=$(cat "$work/port")

{
    printf '<Tessarins>\r\n'
    for ((n = 1; n <= entries; n++)); do
        printf '    <Tessarin>\r\n        <Site>http://127.0.0.1:%s/page/%d</Site>\r\n' "$port" "$n"
        printf '        <Link>mysite.example</Link>\r\n    </Tessarin>\r\n'
    done
    printf '</Tessarins>\r\n'
} > "$work/tessarin.xml"

export XDG_DATA_HOME="$work/data"
run() {
    local label=$1
    shift
    /usr/bin/time -f "$label wall %e s, user %U s, system %S s" \
        "$build/app/veltrane-check" --list "$work/tessarin.xml" --format csv "$@" > /dev/null
}
echo "command: veltrane-check --list LIST --format csv [--no-history], $entries entries"
for ((r = 1; r <= runs; r++)); do
    run "no history:" --no-history
    run "history:   "
done
echo "history: $(du -h "$work/data/Veltrane/history.sqlite" | cut -f1) after $runs runs"
