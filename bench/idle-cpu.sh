#!/bin/sh
# CPU share of an idle worker over a list of entries none of which is due.
# Usage: bench/idle-cpu.sh BUILD_DIR [ENTRIES] [SECONDS]
set -eu
build=${1:?usage: $0 BUILD_DIR [ENTRIES] [SECONDS]}
exec "$build/bench/idle_worker" "${2:-100000}" "${3:-10}"
