#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs every benchmark against its peer on freshly generated data and prints
# one table (bench/report.py). Usage: bench/run-all.sh BUILD_DIR
# Environment: BENCH_SIZES (default 1000,10000,100000), BENCH_CLIENTS
# (1,10,50), BENCH_SECONDS (5 per server run), BENCH_RUNS (10 startups),
# BENCH_ONLY (core,variants,mem,startup,reminders,views,search,firstsync,servers),
# BENCH_VARIANT_SIZES (10000,100000: the core figures with TZ=Europe/Berlin,
# TZ=UTC and rules from 2016).
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:-build-bench}" && pwd)" || { echo "no build folder ${1:-build-bench}" >&2; exit 2; }
bin="$build/bin"
out="$build/bench-results"
data="$out/data"
py=/usr/bin/python3
sizes="${BENCH_SIZES:-1000,10000,100000}"
variant_sizes="${BENCH_VARIANT_SIZES:-10000,100000}"
only="${BENCH_ONLY:-core,variants,mem,startup,reminders,views,search,firstsync,servers}"
mkdir -p "$data"

want() { [[ ",$only," == *",$1,"* ]]; }
step() { echo "== $*" >&2; }

step "generating calendars: $sizes"
mkdir -p "$data/old"
for n in ${sizes//,/ } 1000 10000 100000; do
    [ -s "$data/cal-$n.ics" ] && [ "$data/cal-$n.ics" -nt "$here/gencal.py" ] && continue
    "$py" "$here/gencal.py" "$n" "$data/cal-$n.xml" "$data/cal-$n.ics" || exit 1
done
# Rules that started ten years back.
for n in ${variant_sizes//,/ }; do
    [ -s "$data/old/cal-$n.ics" ] && [ "$data/old/cal-$n.ics" -nt "$here/gencal.py" ] && continue
    "$py" "$here/gencal.py" "$n" "$data/old/cal-$n.xml" "$data/old/cal-$n.ics" --first 2016-01-01 || exit 1
done
# The same files holding nothing: what a program holding an empty calendar needs.
sed '/^<entry>/,/^<\/entry>/d' "$data/cal-1000.xml" > "$data/cal-0.xml"
sed '/^BEGIN:VEVENT/,/^END:VEVENT/d' "$data/cal-1000.ics" > "$data/cal-0.ics"
# The 100,000-event calendar with every reminder given already: a normal open.
sed 's|^ <reminder>[0-9]*</reminder>$|&\n <reminderfired>1</reminderfired>|' "$data/cal-100000.xml" > "$data/cal-100000-given.xml"
session=()
command -v dbus-run-session >/dev/null && session=(dbus-run-session --)

if want core; then
    step "core: Orvia and KCalendarCore"
    rm -f "$out/core.json"
    "$bin/bench_core" --data="$data" --sizes="$sizes" --benchmark_min_time=1 \
        --benchmark_out="$out/core.json" --benchmark_out_format=json >&2
fi

if want variants; then
    step "core in other settings: TZ=Europe/Berlin, TZ=UTC, rules from 2016 ($variant_sizes)"
    for tz in Europe/Berlin UTC; do
        name="$(echo "${tz#*/}" | tr 'A-Z' 'a-z')"
        TZ="$tz" "$bin/bench_core" --data="$data" --sizes="$variant_sizes" --benchmark_min_time=1 \
            --benchmark_out="$out/core-$name.json" --benchmark_out_format=json >&2
    done
    "$bin/bench_core" --data="$data/old" --first=2016-01-01 --sizes="$variant_sizes" --benchmark_min_time=1 \
        --benchmark_out="$out/core-old.json" --benchmark_out_format=json >&2
fi

if want mem; then
    step "peak memory of the core work, a program per side"
    {
        echo "{"
        sep=""
        for n in 0 ${sizes//,/ }; do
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
    [ -x "$bin/orvia" ] && programs+=("orvia=$bin/orvia $data/cal-10000.xml" "orvia-100000=$bin/orvia $data/cal-100000.xml")
    "${session[@]}" "$py" "$here/startup.py" --plugins "$bin/benchplugins" --runs "${BENCH_RUNS:-10}" "${programs[@]}" > "$out/startup.json" \
        || echo '{"note": "startup run failed"}' > "$out/startup.json"
    # Everything on one core (the last one), as on a small machine.
    "${session[@]}" "$py" "$here/startup.py" --plugins "$bin/benchplugins" --runs "${BENCH_RUNS:-10}" --cpu "$(($(nproc) - 1))" \
        "${programs[@]}" > "$out/startup-1cpu.json" || echo '{"note": "startup run failed"}' > "$out/startup-1cpu.json"
fi

if want reminders; then
    step "opening 100,000 events with overdue reminders, and with every reminder given"
    settle=1500
    overdue=$("$py" - "$data/cal-100000.xml" <<'PY'
import re, sys, datetime
now, count = datetime.datetime.now(), 0
text = open(sys.argv[1], encoding="latin-1").read()
for entry in re.findall(r"<entry>(.*?)</entry>", text, re.S):
    remind = re.search(r"<reminder>(\d+)</reminder>", entry)
    if not remind or "<reminderfired>" in entry:
        continue
    when = re.search(r"<start>(.*?)</start>", entry)  # the generator writes events only
    if when and datetime.datetime.strptime(when.group(1), "%Y-%m-%d %H:%M") - datetime.timedelta(minutes=int(remind.group(1))) <= now:
        count += 1
print(count)
PY
)
    r=$("${session[@]}" "$py" "$here/startup.py" --plugins "$bin/benchplugins" --runs "${BENCH_REMINDER_RUNS:-5}" --settle-ms "$settle" \
        "overdue=$bin/orvia $data/cal-100000.xml" "fired=$bin/orvia $data/cal-100000-given.xml") || r='{"note": "reminder run failed"}'
    "$py" -c 'import json, sys; r = json.loads(sys.argv[1]); r.update(overdue_count=int(sys.argv[2] or 0), settle_ms=int(sys.argv[3])); print(json.dumps(r))' \
        "$r" "$overdue" "$settle" > "$out/reminders.json"
fi

if want views; then
    step "view changes on Xvfb, 10,000 and 100,000 events"
    for n in 10000 100000; do
        "${session[@]}" xvfb-run -a -s "-screen 0 1600x1000x24" "$bin/bench_viewchange" "$data/cal-$n.xml" "${BENCH_VIEW_ROUNDS:-5}" \
            2>/dev/null > "$out/views-$n.json" || echo '{}' > "$out/views-$n.json"
    done
fi

if want search; then
    step "search as the user types: Orvia and KCalendarCore's range API"
    "$bin/bench_search" --data="$data" --sizes="$sizes" --benchmark_min_time=1 \
        --benchmark_out="$out/search.json" --benchmark_out_format=json >&2
fi

if want firstsync; then
    step "first synchronisation of 100,000 entries from orvia-server on SQLite"
    fs="$(mktemp -d)"
    echo pw | "$bin/orvia-server" --db "sqlite:$fs/db.sqlite" user add first --password-stdin > /dev/null
    "$bin/orvia-server" --db "sqlite:$fs/db.sqlite" --listen 127.0.0.1:0 --port-file "$fs/port" 2> "$fs/log" &
    server=$!
    for _ in $(seq 100); do [ -s "$fs/port" ] && break; sleep 0.1; done
    port=$(cat "$fs/port" 2>/dev/null)
    {
        echo '{"runs": ['
        if [ -n "$port" ] && "$bin/bench_firstsync" --port "$port" --user first --password pw --upload "$data/cal-100000.xml" > /dev/null; then
            for i in 1 2 3; do
                "$bin/bench_firstsync" --port "$port" --user first --password pw | tail -n 1
                [ "$i" -lt 3 ] && echo ","
            done
        fi
        echo '], "open": '
        "$bin/bench_mem_orvia" "$data/cal-100000.xml" 2>/dev/null | tail -n 1
        echo '}'
    } > "$out/firstsync.json"
    kill "$server"; wait "$server" 2>/dev/null
    rm -rf "$fs"
fi

if want servers; then
    step "servers: Radicale, orvia-server on SQLite and PostgreSQL"
    "$py" "$here/servers.py" --orvia-server "$bin/orvia-server" --bench-sync "$bin/bench_sync" \
        --clients "${BENCH_CLIENTS:-1,10,50}" --seconds "${BENCH_SECONDS:-5}" > "$out/servers.json" \
        || echo '{}' > "$out/servers.json"
fi

"$py" "$here/report.py" "$out" | tee "$out/table.txt"
"$py" "$here/report.py" "$out" --markdown > "$out/table.md"
