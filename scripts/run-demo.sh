#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Starts a local orvia-server with a demo organisation (created on first use)
# and the Orvia client signed in as the demo user "anna". The demo keeps its
# own configuration and data under ~/.local/share/orvia-demo, so the user's
# own Orvia settings are left alone. The server stops when the client exits.
set -euo pipefail
build=${1:-build}
shift || true

demo="${XDG_DATA_HOME:-$HOME/.local/share}/orvia-demo"
mkdir -p "$demo/config" "$demo/data"
chmod 700 "$demo"
db="sqlite:$demo/server.db"
port=${ORVIA_DEMO_PORT:-7070}
server_bin="$build/bin/orvia-server"

"$server_bin" --db "$db" --demo --listen "127.0.0.1:$port" &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

# Wait until the server accepts connections (it creates the demo first).
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || { echo "orvia-server did not start" >&2; exit 1; }
    sleep 0.1
done

# The client's demo profile: anna with a password of the demo's own, kept
# readable by the user alone. The configuration holds only its MD5 digest,
# which is what the client stores and sends.
rc="$demo/config/orviarc"
if [ ! -f "$rc" ]; then
    umask 077
    password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12)
    printf '%s\n' "$password" | "$server_bin" --db "$db" user passwd anna --password-stdin >/dev/null
    digest=$(printf '%s' "$password" | md5sum | cut -d' ' -f1)
    cat > "$rc" <<RC
[Preferences]
User=anna
Pass=$digest
Server=127.0.0.1
Port=$port
RC
    echo "Demo client signs in as anna (password: $password)."
    umask 022
fi

XDG_CONFIG_HOME="$demo/config" XDG_DATA_HOME="$demo/data" "$build/bin/orvia" "$@"
