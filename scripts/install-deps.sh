#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs the Debian 12 packages needed to build, test, run and benchmark Orvia.
# Does nothing when everything is present already.
set -euo pipefail

packages=(
    build-essential cmake extra-cmake-modules pkg-config gettext clang-format python3
    qtbase5-dev qtmultimedia5-dev libqt5svg5 libqt5sql5-sqlite libqt5sql5-psql
    libkf5xmlgui-dev libkf5config-dev libkf5configwidgets-dev libkf5coreaddons-dev
    libkf5i18n-dev libkf5kio-dev libkf5notifications-dev libkf5contacts-dev
    libkf5guiaddons-dev libkf5textwidgets-dev libkf5widgetsaddons-dev
    libkf5completion-dev libkf5dbusaddons-dev libkf5crash-dev libkf5doctools-dev libkf5calendarcore-dev
    libsodium-dev libsqlite3-dev libpq-dev
    postgresql
    xvfb xauth dbus-x11 breeze-icon-theme poppler-utils
    clang libclang-rt-14-dev
)
if [ "${1:-}" = "--bench" ]; then
    packages+=(libbenchmark-dev radicale python3-requests time strace)
fi
# scripts/handbook-screenshots.sh
if [ "${1:-}" = "--screenshots" ]; then
    packages+=(xdotool imagemagick)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
