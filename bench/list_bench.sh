#!/usr/bin/env bash
# Whole-list checks many at a time against one at a time and against a
# Python yardstick (requests + lxml in a thread pool of the same width):
#   bench/list_bench.sh [BUILD_DIR] [latency|cpu|both]
# latency: 16 hosts (127.0.0.2 ... 127.0.0.17) each answering after 200 ms,
#          16 entries each.
# cpu:     the first 300 pages of Debian's python3-doc, spread over the same
#          16 hosts, answered at once.
# Prints the command and the wall time of each run, and the load average.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
which=${2:-both}
check=$build/app/veltrane-check
docs=/usr/share/doc/python3-doc/html
# Debian's own Python, where python3-requests and python3-lxml are installed.
python=/usr/bin/python3

work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

serve() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    rm -f "$work/list.xml"
    "$python" bench/list_server.py "$work/list.xml" "$@" &
    server_pid=$!
    for _ in $(seq 100); do
        [[ -s $work/list.xml ]] && return
        sleep 0.1
    done
    echo "the server did not start" >&2
    exit 1
}

# Runs a command and prints its wall time in seconds; its output goes to
# $work/NAME.out so the rows can be compared.
timed() {
    local name=$1
    shift
    local start end
    start=$(date +%s.%N)
    "$@" > "$work/$name.out" || true
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

compare() {
    local label=$1
    echo "== $label ($(grep -c '<Site>' "$work/list.xml") entries), load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    local one many yard
    echo "command: $check --list LIST --format csv --jobs 1"
    one=$(timed one "$check" --list "$work/list.xml" --format csv --jobs 1)
    echo "command: $check --list LIST --format csv"
    many=$(timed many "$check" --list "$work/list.xml" --format csv)
    echo "command: $python bench/yardstick_check.py LIST --jobs 16"
    yard=$(timed python "$python" bench/yardstick_check.py "$work/list.xml" --jobs 16)
    printf 'jobs 1: %.2f s   jobs 16: %.2f s   python 16 threads: %.2f s\n' "$one" "$many" "$yard"
    printf 'jobs 16 is %.1fx jobs 1 and %.1fx the python yardstick\n' \
        "$(echo "$one / $many" | bc -l)" "$(echo "$yard / $many" | bc -l)"
    # Same verdicts, row for row, whatever the width.
    if ! diff <(cut -d, -f1-4 "$work/one.out") <(cut -d, -f1-4 "$work/many.out") > /dev/null; then
        echo "jobs 1 and jobs 16 gave different rows" >&2
        exit 1
    fi
    echo "python verdicts equal to veltrane's: $(diff -q <(tail -n +2 "$work/many.out" | cut -d, -f1,4) \
        <(cut -d, -f1,4 "$work/python.out") > /dev/null && echo yes || echo no)"
}

if [[ $which == latency || $which == both ]]; then
    serve --hosts 16 --entries-per-host 16 --delay 200
    compare "latency-bound: 16 hosts x 16 entries, 200 ms each"
fi
if [[ $which == cpu || $which == both ]]; then
    serve --hosts 16 --pages "$docs" --count 300
    compare "processor-bound: 300 python3-doc pages, no delay"
fi
