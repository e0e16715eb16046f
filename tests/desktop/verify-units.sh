#!/bin/sh
# verify-units.sh SYSTEMD_ANALYZE UNIT_SOURCES CHECK_PROGRAM WORK_DIR
# Verifies the user timer and its service with systemd's own reader, the
# service naming CHECK_PROGRAM. Any warning fails, as an unknown key or a
# calendar systemd cannot read only warns. Exits 77 (skipped) only when
# systemd-analyze is not there or cannot start its user manager here.
analyze=$1 sources=$2 program=$3 work=$4
if [ -z "$analyze" ] || [ ! -x "$analyze" ]; then
    echo "systemd-analyze is not installed"
    exit 77
fi
rm -rf "$work" && mkdir -p "$work/units" "$work/runtime" && chmod 700 "$work/runtime"
sed "s#@VELTRANE_CHECK_PATH@#$program#" "$sources/veltrane-check.service.in" \
    > "$work/units/veltrane-check.service"
cp "$sources/veltrane-check.timer" "$work/units/"
# The user manager keeps its state below XDG_RUNTIME_DIR; --man=no because the
# manual page is not installed where man looks.
XDG_RUNTIME_DIR=$work/runtime "$analyze" --user verify --man=no \
    "$work/units/veltrane-check.service" "$work/units/veltrane-check.timer" > "$work/out" 2>&1
status=$?
cat "$work/out"
if grep -q "Failed to initialize manager" "$work/out"; then
    echo "systemd-analyze cannot start a user manager here"
    exit 77
fi
[ $status -eq 0 ] && [ ! -s "$work/out" ]
