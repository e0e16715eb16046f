#!/usr/bin/env bash
# Prints instruction counts (valgrind callgrind) of the check path and its
# yardsticks, and their ratios. Repeatable on a busy machine, unlike times.
# Usage: bench/instruction-counts.sh [build-dir]
set -euo pipefail
build=${1:-build}
tool="$build/bench/instruction_count"
[ -x "$tool" ] || { echo "build the instruction_count target first" >&2; exit 2; }

count() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$tool" "$1" "$2" 2>&1 |
        sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}

for page in article anchors; do
    base=$(count none "$page")
    declare -A net=()
    for mode in extract tidy gumbo check bare; do
        net[$mode]=$(( $(count "$mode" "$page") - base ))
        printf '%-8s %-8s %14d instructions\n' "$page" "$mode" "${net[$mode]}"
    done
    awk -v e="${net[extract]}" -v t="${net[tidy]}" -v g="${net[gumbo]}" \
        -v c="${net[check]}" -v b="${net[bare]}" -v p="$page" 'BEGIN {
        printf "%-8s ExtractAnchors / tidy parse alone = %.2f\n", p, e / t
        printf "%-8s ExtractAnchors / gumbo            = %.2f\n", p, e / g
        printf "%-8s check path throughput / bare loop = %.2f\n", p, b / c
    }'
done
