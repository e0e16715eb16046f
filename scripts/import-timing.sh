#!/usr/bin/env bash
# Times veltrane-check --import of a generated CSV file of ROWS rows (10,000
# by default) into an empty list, then the same import again, where every
# row is a duplicate, and an export of the result. Uses a scratch list, never
# the user's. Usage: scripts/import-timing.sh [BUILD_DIR] [ROWS]
set -euo pipefail
build=${1:-build}
rows=${2:-10000}
check=$build/app/veltrane-check
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

{
    echo "Site,Link,Interval,Enabled,Note"
    for ((i = 0; i < rows; i++)); do
        echo "https://blog$i.example/posts/2024/a-longer-path-$i?ref=list,mysite.example,$((i % 48)),YES,\"note, $i\""
    done
} > "$scratch/links.csv"

run() {
    local label=$1
    shift
    /usr/bin/time -f "$label: %e s wall, %U s user, %M KB peak" "$@"
}

echo "$rows rows, $(stat -c %s "$scratch/links.csv") bytes of CSV"
run "import into an empty list" "$check" --import "$scratch/links.csv" --list "$scratch/list.xml"
run "same import again, all duplicates" "$check" --import "$scratch/links.csv" --list "$scratch/list.xml"
run "export" "$check" --export --list "$scratch/list.xml" > "$scratch/export.csv"
echo "list file: $(stat -c %s "$scratch/list.xml") bytes"
