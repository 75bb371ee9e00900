#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every benchmark against its peer on freshly generated data and prints
# one table (bench/report.py). Usage: bench/run-all.sh BUILD_DIR
# Environment: BENCH_SIZES (default 1000,10000,100000), BENCH_CLIENTS
# (1,10,50), BENCH_SECONDS (5 per server run), BENCH_RUNS (10 startups),
# BENCH_ONLY (core,mem,startup,servers).
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build-bench}" && pwd)" || { echo "no build folder ${1:-build-bench}" >&2; exit 2; }
bin="$build/bin"
out="$build/bench-results"
data="$out/data"
py=/usr/bin/python3
sizes="${BENCH_SIZES:-1000,10000,100000}"
only="${BENCH_ONLY:-core,mem,startup,servers}"
mkdir -p "$data"

want() { [[ ",$only," == *",$1,"* ]]; }
step() { echo "== $*" >&2; }

step "generating calendars: $sizes"
for n in ${sizes//,/ } 10000; do
    [ -s "$data/cal-$n.ics" ] && [ "$data/cal-$n.ics" -nt "$here/gencal.py" ] && continue
    "$py" "$here/gencal.py" "$n" "$data/cal-$n.xml" "$data/cal-$n.ics" || exit 1
done

if want core; then
    step "core: Orvia and KCalendarCore"
    rm -f "$out/core.json"
    "$bin/bench_core" --data="$data" --sizes="$sizes" --benchmark_min_time=1 \
        --benchmark_out="$out/core.json" --benchmark_out_format=json >&2
fi

if want mem; then
    step "peak memory of the core work, a program per side"
    {
        echo "{"
        sep=""
        for n in ${sizes//,/ }; do
            # One program per side: each process holds only its own libraries.
            o=$("$bin/bench_mem_orvia" "$data/cal-$n.xml" 2>/dev/null | tail -n 1)
            k=$("$bin/bench_mem_kcal" "$data/cal-$n.ics" 2>/dev/null | tail -n 1)
            printf '%s"%s": {"orvia": %s, "kcal": %s}\n' "$sep" "$n" "${o:-null}" "${k:-null}"
            sep=","
        done
        echo "}"
    } > "$out/mem.json"
fi

if want startup; then
    step "startup and GUI memory on Xvfb"
    programs=("floor=$bin/bench_window" "floor-document=$bin/bench_window --document" "floor-kcal=$bin/bench_window --kcal $data/cal-10000.ics")
    [ -x "$bin/orvia" ] && programs+=("orvia=$bin/orvia $data/cal-10000.xml")
    session=()
    command -v dbus-run-session >/dev/null && session=(dbus-run-session --)
    "${session[@]}" "$py" "$here/startup.py" --plugins "$bin/benchplugins" --runs "${BENCH_RUNS:-10}" "${programs[@]}" > "$out/startup.json" \
        || echo '{"note": "startup run failed"}' > "$out/startup.json"
fi

if want servers; then
    step "servers: Radicale, orvia-server on SQLite and PostgreSQL"
    "$py" "$here/servers.py" --orvia-server "$bin/orvia-server" --bench-sync "$bin/bench_sync" \
        --clients "${BENCH_CLIENTS:-1,10,50}" --seconds "${BENCH_SECONDS:-5}" > "$out/servers.json" \
        || echo '{}' > "$out/servers.json"
fi

"$py" "$here/report.py" "$out" | tee "$out/table.txt"
"$py" "$here/report.py" "$out" --markdown > "$out/table.md"
