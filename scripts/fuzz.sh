#!/usr/bin/env bash
# Runs one libFuzzer target for a given time:  scripts/fuzz.sh anchors|guardedparse|listfile SECONDS
# Builds the target with clang in build-fuzz, starts from the test fixtures
# that tests/fuzz/seed-folders.txt names for the target and the target's
# saved findings in tests/fuzz/regressions/TARGET (never written to), and
# keeps what it learns in build-fuzz/corpus/TARGET. A finding is written to build-fuzz/findings/TARGET/
# and ends the run with a non-zero status. The log goes to
# build-fuzz/logs/TARGET.log; its last lines are the run's figures.
# With FUZZ_KEEP_GOING=1 the run goes on after a finding (libFuzzer's fork
# mode), so a long run still covers its whole time; every finding is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -ne 2 || ! "$1" =~ ^(anchors|guardedparse|listfile)$ || ! "$2" =~ ^[0-9]+$ ]]; then
    echo "usage: $0 anchors|guardedparse|listfile SECONDS" >&2
    exit 2
fi
target=$1
seconds=$2
build=${FUZZ_BUILD_DIR:-build-fuzz}

if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVELTRANE_FUZZ=ON -DVELTRANE_BUILD_UI=OFF -DVELTRANE_BUILD_BENCH=OFF
fi
cmake --build "$build" --target "fuzz_$target" -j2

mkdir -p "$build/corpus/$target" "$build/findings/$target" "$build/logs"
# The list file target saves every input; a folder in memory keeps that
# from wearing the disk.
scratch=$(mktemp -d "${FUZZ_SCRATCH:-/dev/shm}/veltrane-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# The seeds, gathered in one folder: libFuzzer reads every file below a
# corpus folder, and the fixture folders also hold other kinds of file.
mkdir "$scratch/seeds"
while read -r name folder extension; do
    [[ $name == "$target" ]] || continue
    for file in "$folder"/*"$extension"; do
        cp "$file" "$scratch/seeds/${folder//\//_}_$(basename "$file")"
    done
done < <(grep -v '^#' tests/fuzz/seed-folders.txt)
if [[ -d tests/fuzz/regressions/$target ]]; then
    cp tests/fuzz/regressions/"$target"/* "$scratch/seeds/"
fi

# Inputs up to 256 KiB (FUZZ_MAX_LEN), so that markup the parser repairs at
# a cost far beyond its size shows; each input must end within
# FUZZ_TIMEOUT seconds and the process stay within FUZZ_RSS_MB: a page that
# gets past the parse bounds is a finding. The anchors target bounds each
# parse to one second of processor time and a page is parsed at most three
# times, but libFuzzer's time limit counts wall-clock time: the default
# leaves room for a machine shared with builds. libFuzzer lets its inputs grow slowly; with
# FUZZ_LEN_CONTROL=0 they may take the whole length from the start.
keep_going=()
if [[ ${FUZZ_KEEP_GOING:-0} == 1 ]]; then
    keep_going=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi
TMPDIR=$scratch "$build/tests/fuzz/fuzz_$target" "${keep_going[@]}" \
    -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-262144}" -timeout="${FUZZ_TIMEOUT:-30}" \
    -rss_limit_mb="${FUZZ_RSS_MB:-1024}" -len_control="${FUZZ_LEN_CONTROL:-100}" \
    -print_final_stats=1 -artifact_prefix="$build/findings/$target/" \
    "$build/corpus/$target" "$scratch/seeds" 2>&1 | tee "$build/logs/$target.log"
