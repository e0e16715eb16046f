#!/usr/bin/env bash
# Installs the Debian 12 packages Veltrane needs to build, run and test.
# Safe to run again: apt skips what is already there.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format
    clang clang-tidy libclang-rt-14-dev
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
    libgl-dev
    libcurl4-openssl-dev libidn2-dev libtidy-dev libtinyxml-dev libsqlite3-dev
    libcli11-dev nlohmann-json3-dev libdbus-1-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev libgumbo-dev
    xvfb xauth xdotool desktop-file-utils appstream dpkg-dev help2man man-db
    fonts-dejavu-core
    chromium-headless-shell
    python3-protego
    dbus-daemon systemd
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
