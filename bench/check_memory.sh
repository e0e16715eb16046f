#!/usr/bin/env bash
# Peak memory of veltrane-check over a list of many large pages:
#   bench/check_memory.sh [BUILD_DIR] [ENTRIES] [PAGE_BYTES]
# Defaults: build, 1000 entries, 1 MB pages, all served from 127.0.0.1.
# Prints the command and the figures of /usr/bin/time -v.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
entries=${2:-1000}
page_bytes=${3:-1000000}

work=$(mktemp -d)
server_pid=
cleanup() {
    [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

python3 bench/serve_pages.py "$work/port" "$page_bytes" &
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
        printf '        <Link>mysite.example</Link>\r\n        <Interval>12</Interval>\r\n'
        printf '        <Enabled>YES</Enabled>\r\n    </Tessarin>\r\n'
    done
    printf '</Tessarins>\r\n'
} > "$work/tessarin.xml"

command=("$build/app/veltrane-check" --list "$work/tessarin.xml" --format csv)
echo "command: /usr/bin/time -v ${command[*]}"
status=0
/usr/bin/time -v "${command[@]}" > "$work/out.csv" 2> "$work/time.txt" || status=$?
ok=$(grep -c ',"OK",\|,OK,' "$work/out.csv" || true)
echo "entries: $entries, page bytes: $page_bytes, rows OK: $ok, exit status: $status"
grep -E 'Maximum resident|Elapsed \(wall|User time|System time' "$work/time.txt"
