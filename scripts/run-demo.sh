#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Starts a local orvia-server with a demo organisation (created on first use)
# and the Orvia client against it. The server stops when the client exits.
set -euo pipefail
build=${1:-build}
data="${XDG_DATA_HOME:-$HOME/.local/share}/orvia-demo"
mkdir -p "$data"
chmod 700 "$data"

port=${ORVIA_DEMO_PORT:-7070}
"$build/bin/orvia-server" --db "sqlite:$data/server.db" --demo --listen "127.0.0.1:$port" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

# Give the server a moment to bind before the client's first synchronisation.
for _ in $(seq 50); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done

shift || true
"$build/bin/orvia" "$@"
