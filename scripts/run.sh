#!/usr/bin/env bash
# Installs what is missing, builds the window program and what it links, and
# starts it. The build folder and its configuration are those of
# scripts/test.sh, so running one after the other compiles nothing twice.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DVELTRANE_WERROR=ON
if ! grep -q '^VELTRANE_BUILD_UI:BOOL=ON' build/CMakeCache.txt; then
    # Configured without the window: the command is all there is.
    cmake --build build --target veltrane-check
    exec build/app/veltrane-check --help
fi
cmake --build build --target veltrane
exec build/app/veltrane "$@"
