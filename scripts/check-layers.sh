#!/usr/bin/env bash
# Fails when a source includes a folder it must not know about. The folders
# build on each other in one direction only:
#
#   core  <-  engine, storage  <-  ui, app
#
# core knows nothing else; engine and storage know core but not each other;
# the window (ui) and the command (app) may use everything below them but not
# each other, except the window program's main, which lives with the command's
# sources and starts the window. Below the window nothing includes Qt, and
# every include of the project's own headers names its folder.
set -euo pipefail
cd "$(dirname "$0")/.."

allowed() {
    case $1 in
    core) echo "core" ;;
    engine) echo "core engine" ;;
    storage) echo "core storage" ;;
    ui) echo "core engine storage ui" ;;
    app) echo "core engine storage app" ;;
    esac
}

status=0
complain() {
    echo "$1" >&2
    status=1
}

for layer in core engine storage ui app; do
    read -ra may <<<"$(allowed "$layer")"
    while IFS=: read -r file line folder; do
        [[ " ${may[*]} " == *" $folder "* ]] && continue
        [[ $file == app/main.cpp && $folder == ui ]] && continue
        complain "$file:$line: $layer includes $folder/"
    done < <(grep -rnoE '^#include "[a-z]+/' "$layer" --include='*.h' --include='*.cpp' |
        sed -E 's|:#include "([a-z]+)/$|:\1|')
done

while IFS= read -r hit; do
    complain "$hit: Qt below the window"
done < <(grep -rnE '^#include <Q' core engine storage app --include='*.h' --include='*.cpp' |
    grep -v '^app/main\.cpp:' || true)

while IFS= read -r hit; do
    complain "$hit: name the header's folder"
done < <(grep -rnE '^#include "[^/"]+"' core engine storage ui app tests bench \
    --include='*.h' --include='*.cpp' || true)

exit $status
