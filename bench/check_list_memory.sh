#!/usr/bin/env bash
# Peak memory of a whole-list check many at a time over pages that never end:
#   bench/check_list_memory.sh [BUILD_DIR] [JOBS]
# 16 hosts (127.0.0.2 ... 127.0.0.17) each send one endless body; each
# download stops at the fetcher's size limit. Prints the command and the
# figures of /usr/bin/time -v.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
jobs=${2:-16}

work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

/usr/bin/python3 bench/list_server.py "$work/list.xml" --hosts 16 --entries-per-host 1 --endless &
server_pid=$!
for _ in $(seq 100); do
    [[ -s $work/list.xml ]] && break
    sleep 0.1
done

command=("$build/app/veltrane-check" --list "$work/list.xml" --format csv --jobs "$jobs")
echo "command: /usr/bin/time -v ${command[*]}"
status=0
/usr/bin/time -v "${command[@]}" > "$work/out.csv" 2> "$work/time.txt" || status=$?
echo "entries: 16 endless bodies, rows: $(($(wc -l < "$work/out.csv") - 1)), exit status: $status"
grep -E 'Maximum resident|Elapsed \(wall|User time|System time' "$work/time.txt"
