#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Renews the screenshots of the handbook (doc/*.png) from the real program:
# an Xvfb display, the demo organisation of scripts/run-demo.sh in a profile
# of its own, keys sent with xdotool, windows taken with ImageMagick's import.
# Run it after `make build` when the window changes; it is not part of the tests.
#   scripts/handbook-screenshots.sh [BUILD]
set -euo pipefail
build=$(realpath "${1:-build}")
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/doc"
for tool in Xvfb xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: bash scripts/install-deps.sh --screenshots" >&2; exit 1; }
done
[ -x "$build/bin/orvia" ] || { echo "no $build/bin/orvia: build first (make build)" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

# A display of its own: Xvfb picks a free number and writes it to fd 3.
exec 3<> >(:)
Xvfb -displayfd 3 -screen 0 1280x860x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r -t 20 number <&3 || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$number"

# The demo's profile, server and client, everything under $work. English texts,
# a fixed locale for numbers and dates.
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export LANG=C.UTF-8 LANGUAGE=en LC_ALL= QT_QPA_PLATFORM=xcb
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
ORVIA_DEMO_PORT=$port bash "$root/scripts/run-demo.sh" "$build" >"$work/demo.log" 2>&1 &
pids+=($!)

# The id of the visible window whose title matches, waited for at most 20 s.
window() {
    local id
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -1) && [ -n "$id" ] && { echo "$id"; return; }
        sleep 0.1
    done
    echo "no window titled \"$1\" appeared; the demo said:" >&2
    cat "$work/demo.log" >&2
    exit 1
}

# Saves window $1 as doc/$2.png once it has been painted.
shot() {
    sleep 1
    import -window "$1" "$work/$2.png"
    convert "$work/$2.png" -strip "$out/$2.png"
    echo "doc/$2.png"
}

click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.3
}

keys() {
    xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
    shift
    for key in "$@"; do
        xdotool key --clearmodifiers "$key"
        sleep 0.3
    done
}

main=$(window '^Untitled')
xdotool windowsize --sync "$main" 1100 720
# The first synchronisation brings ben's invitation.
invitation=$(window '^Event')
shot "$invitation" invitation
keys "$invitation" alt+a Return
sleep 1

# The week of the invitation: seven days, the next week picked in the date navigator.
keys "$main" 7
xdotool mousemove --window "$main" 955 146 click 1
shot "$main" week
keys "$main" m
shot "$main" month
keys "$main" l
shot "$main" list
keys "$main" 5
shot "$main" start

keys "$main" n
entry=$(window '^Event')
xdotool type --window "$entry" --delay 20 "Budget meeting"
shot "$entry" entry-dialog
# ben as attendee and the meeting room as resource, picked from the address book.
keys "$entry" ctrl+Tab
click "$entry" 70 203
click "$entry" 227 163
click "$entry" 70 149
click "$entry" 227 452
shot "$entry" attendees
keys "$entry" alt+m
planner=$(window '^Meeting Planner')
click "$planner" 725 96
shot "$planner" planner
keys "$planner" Escape
click "$entry" 48 33
keys "$entry" alt+r
keys "$entry" alt+s
recurrence=$(window '^Recurrence')
shot "$recurrence" recurrence
keys "$recurrence" Escape
keys "$entry" Escape
sleep 1

keys "$main" ctrl+shift+comma
preferences=$(window '^Preferences')
shot "$preferences" preferences
click "$preferences" 84 100
shot "$preferences" rights
