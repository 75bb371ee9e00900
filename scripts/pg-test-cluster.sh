#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A throwaway PostgreSQL cluster for trying orvia-server on PostgreSQL by hand.
#
#   scripts/pg-test-cluster.sh start [DIR]   create and start it; prints the database URL
#   scripts/pg-test-cluster.sh stop DIR      stop it and remove DIR
#
# It listens only on a Unix socket inside DIR (mode 0700), never on TCP. As root
# it runs PostgreSQL as the postgres user, which PostgreSQL requires. The
# automated tests start clusters of their own (autotests/server/pgtestcluster.cpp).
set -euo pipefail

bindir=${ORVIA_PG_BINDIR:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
    echo "no PostgreSQL server binaries found; run scripts/install-deps.sh" >&2
    exit 1
fi

as_postgres() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}

case "${1:-}" in
start)
    dir=${2:-$(mktemp -d /tmp/orvia-pg-XXXXXX)}
    mkdir -p "$dir"
    chmod 700 "$dir"
    if [ "$(id -u)" -eq 0 ]; then
        chown postgres: "$dir"
    fi
    as_postgres "$bindir/initdb" -D "$dir/data" -U orvia --auth=trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log"
    as_postgres "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -p 5432 -c listen_addresses=" start >/dev/null
    as_postgres "$bindir/createdb" -h "$dir" -p 5432 -U orvia orvia
    echo "postgresql:///orvia?host=$dir&port=5432&user=orvia"
    ;;
stop)
    dir=${2:?usage: $0 stop DIR}
    if [ -f "$dir/data/postmaster.pid" ]; then
        as_postgres "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: $0 start [DIR] | stop DIR" >&2
    exit 2
    ;;
esac
