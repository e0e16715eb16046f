#!/usr/bin/env bash
# Installs what is missing, builds everything with warnings as errors and
# runs every test. The configuration is the one scripts/run.sh uses, so what
# it built is not compiled again.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DVELTRANE_WERROR=ON
cmake --build build
ctest --test-dir build --output-on-failure -j2
