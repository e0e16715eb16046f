#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja
cmake --build build
if [ -x build/app/veltrane ]; then
    exec build/app/veltrane "$@"
fi
exec build/app/veltrane-check --help
