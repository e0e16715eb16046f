#!/usr/bin/env bash
# What recording the history costs veltrane-check over a long list:
#   bench/history_overhead.sh [BUILD_DIR] [ENTRIES] [RUNS]
# Defaults: build, 10000 entries of small pages (bench/list_server.py, 8
# loopback hosts), 3 runs each way. Runs the list alternately with --no-history and with the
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

# Ten thousand small pages over eight loopback hosts, so the list is checked
# at the command's default concurrency.
/usr/bin/python3 bench/list_server.py "$work/tessarin.xml" --hosts 8 \
    --entries-per-host $(((entries + 7) / 8)) &
server_pid=$!
for _ in $(seq 100); do
    [[ -s $work/tessarin.xml ]] && break
    sleep 0.1
done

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
