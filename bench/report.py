#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Turns the results of one bench/run-all.sh run into one table: each figure
for Orvia, the peer, the ratio Orvia / peer, the target and whether it holds.

    report.py RESULTS_DIR [--markdown] [--also OTHER_RESULTS_DIR]

Reads core*.json (Google Benchmark: core.json with TZ unset, core-berlin.json,
core-utc.json and core-old.json, rules starting ten years back), mem.json,
startup.json, startup-1cpu.json, reminders.json, views-*.json, firstsync.json
and servers.json
where present; a figure whose run is missing is shown as n/a with the reason.
The growth column is the figure divided by the same figure at a tenth of the
events (target: at most 11). Exits 0 whatever the figures: the table is the
result. With --also, the ratio (or value) and result of a second run are
shown beside each figure.
"""

import json
import os
import sys

SIZES = [1000, 10000, 100000]
GROWTH_LIMIT = 11
# The core figures again in other settings: (file, label); the first is the usual run.
CORE_VARIANTS = [("core.json", ""), ("core-berlin.json", ", TZ=Europe/Berlin"), ("core-utc.json", ", TZ=UTC"),
                 ("core-old.json", ", rules from 2016")]
CLIENTS = ["1", "10", "50"]


def load(path):
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def fmt(value, unit):
    if value is None:
        return "n/a"
    if unit == "ms":
        return f"{value:.3f} ms" if value < 1 else (f"{value:.1f} ms" if value < 100 else f"{value:.0f} ms")
    if unit == "MiB":
        return f"{value / 1024:.1f} MiB"
    if unit == "/s":
        return f"{value:.1f}/s"
    return str(value)


class Table:
    def __init__(self):
        self.rows = []
        self.head = ["figure", "Orvia", "peer", "ratio", "target", "result", "growth x10", "note"]

    def add(self, figure, orvia, peer, unit, target=None, note="", growth=None):
        """target: ('<=', x) or ('>=', x) on orvia / peer, or None for a figure shown for information.
        growth: the same figure at a tenth of the events, for the growth column."""
        ratio = orvia / peer if orvia is not None and peer else None
        if target is None or ratio is None:
            verdict = "info" if target is None else "n/a"
        else:
            op, limit = target
            verdict = "pass" if (ratio <= limit if op == "<=" else ratio >= limit) else "FAIL"
        self.rows.append([figure, fmt(orvia, unit), fmt(peer, unit), "n/a" if ratio is None else f"{ratio:.3g}",
                          "-" if target is None else f"{target[0]} {target[1]:g}", verdict, growth_text(orvia, growth), note])

    def add_limit(self, figure, value, unit, limit, note="", growth=None, shown=None):
        """An absolute target: value <= limit (in the value's unit); shown replaces the value's text."""
        verdict = "n/a" if value is None else ("pass" if value <= limit else "FAIL")
        self.rows.append([figure, shown or fmt(value, unit), "", "", f"<= {fmt(limit, unit)}", verdict, growth_text(value, growth), note])

    def add_check(self, figure, ok, detail):
        self.rows.append([figure, detail, "", "", "on disk before reply", "n/a" if ok is None else ("pass" if ok else "FAIL"), "", ""])

    def text(self, markdown):
        head = self.head
        rows = [head] + self.rows
        if markdown:
            out = ["| " + " | ".join(head) + " |", "|" + "|".join("---" for _ in head) + "|"]
            out += ["| " + " | ".join(r) + " |" for r in self.rows]
            return "\n".join(out)
        widths = [max(len(r[i]) for r in rows) for i in range(len(head))]
        lines = ["  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in rows]
        lines.insert(1, "  ".join("-" * w for w in widths))
        return "\n".join(lines)


def growth_text(value, smaller):
    if value is None or not smaller:
        return ""
    g = value / smaller
    return f"{g:.1f}" + (" FAIL" if g > GROWTH_LIMIT else "")


def core_rows(t, core, variant=""):
    times = {}
    counters = {}
    failed = set()
    for b in (core or {}).get("benchmarks", []):
        if b.get("error_occurred"):
            parts = b["name"].split("/")
            failed.add((parts[0], parts[1], int(parts[2])))
            continue
        parts = b["name"].split("/")
        op, side, size = parts[0], parts[1], int(parts[2])
        times[(op, side, size)] = b["real_time"]  # in ms (the benchmarks use milliseconds)
        counters[(op, side, size)] = b
    names = {"load": ("Load", ("<=", 0.1)), "save": ("Save", ("<=", 0.1)),
             "gridcold": ("Month grid, 42 days, first query after opening", ("<=", 0.05)),
             "grid": ("Month grid, 42 days, asked again", ("<=", 0.05)),
             "expand": ("Recurrence expansion, 3 years", ("<=", 0.5))}
    sizes = sorted({size for (_, _, size) in times} | {size for (_, _, size) in failed}) or SIZES
    for op, (label, target) in names.items():
        for n in sizes:
            o, p = times.get((op, "orvia", n)), times.get((op, "kcal", n))
            note = "" if core else "no core run"
            if (op, "orvia", n) in failed:
                note = "Orvia: " + next((b.get("error_message", "") for b in core["benchmarks"] if b["name"].startswith(f"{op}/orvia/{n}/")), "")
            if op.startswith("grid") and o is not None and p is not None:
                note = f"listed {counters[(op, 'orvia', n)].get('listed', 0):.0f} / {counters[(op, 'kcal', n)].get('listed', 0):.0f}"
            if op == "expand" and o is not None and p is not None:
                note = f"occurrences {counters[(op, 'orvia', n)].get('occurrences', 0):.0f} / {counters[(op, 'kcal', n)].get('occurrences', 0):.0f}"
            t.add(f"{label}, {n:,} events{variant}", o, p, "ms", target, note, growth=times.get((op, "orvia", n // 10)))


def mem_rows(t, mem):
    def peaks(key):
        entry = (mem or {}).get(key) or {}
        return (entry.get("orvia") or {}).get("maxrss_kib"), (entry.get("kcal") or {}).get("maxrss_kib")

    empty_o, empty_p = peaks("0")
    for n in SIZES:
        o, p = peaks(str(n))
        note = "" if mem else "no memory run"
        if mem and o is None:
            note = "Orvia could not load the calendar"
        if n == SIZES[0]:
            # The libraries dominate here: the same programs holding nothing, beside the figure, instead of a target.
            t.add(f"Peak memory, core work, {n:,} events", o, p, "MiB", None,
                  f"empty program: {fmt(empty_o, 'MiB')} / {fmt(empty_p, 'MiB')}; the calendar adds "
                  f"{fmt(o - empty_o if o and empty_o else None, 'MiB')} / {fmt(p - empty_p if p and empty_p else None, 'MiB')}")
        else:
            t.add(f"Peak memory, core work, {n:,} events", o, p, "MiB", ("<=", 0.5), note, growth=peaks(str(n // 10))[0])


def startup_rows(t, st, cores):
    st = st or {}
    orvia, floor, kcal = st.get("orvia", {}), st.get("floor", {}), st.get("floor-kcal", {})
    document, big = st.get("floor-document", {}), st.get("orvia-100000", {})
    note = (orvia.get("note") or st.get("note", "") or ("orvia not built" if not orvia else "")) if not orvia.get("startup_ms") else ""
    same = "same environment (no GL integration) on both sides"
    t.add(f"Startup to first paint, 10,000 events, {cores}", orvia.get("startup_ms"), floor.get("startup_ms"), "ms", ("<=", 1.5),
          note or f"peer: bare KXmlGuiWindow; {same}")
    if document:
        t.add(f"Startup to first paint, 10,000 events, {cores}, against a document window", orvia.get("startup_ms"), document.get("startup_ms"),
              "ms", None, "peer: KXmlGuiWindow with toolbar, standard actions and status bar")
    if big:
        t.add(f"Opening to first paint, 100,000 against 10,000 events, {cores}", big.get("startup_ms"), orvia.get("startup_ms"), "ms", ("<=", 3),
              big.get("note", "peer: Orvia with 10,000 events"))
    t.add(f"Peak memory, GUI, 10,000 events, {cores}", orvia.get("maxrss_kib"), kcal.get("maxrss_kib"), "MiB", None,
          "peer: KXmlGuiWindow + KCalendarCore holding the calendar")
    if big:
        t.add(f"Peak memory at first paint, 100,000 events, {cores}", big.get("maxrss_kib"), orvia.get("maxrss_kib"), "MiB", None,
              "peer: Orvia with 10,000 events")


def reminder_rows(t, rem):
    rem = rem or {}
    overdue, fired = rem.get("overdue", {}), rem.get("fired", {})
    o, f = overdue.get("cpu_ms"), fired.get("cpu_ms")
    extra = o - f if o is not None and f is not None else None
    t.add_limit("Opening 100,000 events with overdue reminders: CPU beyond a normal open", extra, "ms", 100,
                f"{rem.get('overdue_count', '?')} overdue; CPU {fmt(o, 'ms')} against {fmt(f, 'ms')} with every reminder given, "
                f"first paint and {rem.get('settle_ms', '?')} ms after it" if o is not None else rem.get("note", "no reminder run"))


def search_rows(t, search):
    """Edit → Find: an iteration of SearchTyping is three keystrokes; the first keystroke reads every text."""
    times = {}
    for b in (search or {}).get("benchmarks", []):
        if not b.get("error_occurred"):
            op, side, size = b["name"].split("/")[:3]
            times[(op, side, int(size))] = b["real_time"]
    for n in sorted({size for (_, _, size) in times}):
        o, p = times.get(("SearchTyping", "Orvia", n)), times.get(("SearchTyping", "Peer", n))
        t.add(f"Search as the user types, per keystroke, {n:,} events", o / 3 if o else None, p / 3 if p else None, "ms", ("<=", 0.1),
              "three keystrokes over the three years, against OccurrenceIterator", growth=(times.get(("SearchTyping", "Orvia", n // 10)) or 0) / 3 or None)
        cold = times.get(("SearchCold", "Orvia", n))
        t.add_limit(f"Search, first keystroke after opening, {n:,} events", cold, "ms", 250, "every text read once",
                    growth=times.get(("SearchCold", "Orvia", n // 10)))


def view_rows(t, views):
    small, big = views.get("10000") or {}, views.get("100000") or {}
    for change, figure in big.items():
        t.add_limit(f"View change: {change}, 100,000 events", figure.get("median_ms"), "ms", 50,
                    f"input to settled repaint on Xvfb, median of rounds, max {fmt(figure.get('max_ms'), 'ms')}",
                    growth=(small.get(change) or {}).get("median_ms"))
    if not big:
        t.add_limit("View changes, 100,000 events", None, "ms", 50, "no view run")


def firstsync_rows(t, fs):
    fs = fs or {}
    runs = sorted((r for r in fs.get("runs") or [] if r), key=lambda r: r["ms"])
    run = runs[len(runs) // 2] if runs else {}
    opened = (fs.get("open") or {}).get("maxrss_kib")
    note = f"{run.get('entries', 0):,} entries received; median of {len(runs)}" if run else "no first synchronisation run"
    t.add_limit("First synchronisation of 100,000 entries from a local server (SQLite)", run.get("ms"), "ms", 3000, note)
    t.add("Peak memory, first synchronisation of 100,000 entries, against opening the file", run.get("maxrss_kib"), opened, "MiB", ("<=", 3),
          "peer: the same calendar opened from its file (listed and expanded)")


def server_rows(t, servers):
    servers = servers or {}
    rad = servers.get("radicale", {})
    floor = servers.get("floor", {})
    for db, label in (("sqlite", "SQLite"), ("postgresql", "PostgreSQL")):
        o = servers.get(db, {})
        note = o.get("error", "") or rad.get("error", "")
        for k in CLIENTS:
            orun, prun = o.get("runs", {}).get(k, {}), rad.get("runs", {}).get(k, {})
            t.add(f"Sync throughput, {label}, K={k}", orun.get("throughput"), prun.get("throughput"), "/s", (">=", 100), note)
            t.add(f"Sync median latency, {label}, K={k}", orun.get("median_ms"), prun.get("median_ms"), "ms", ("<=", 0.01), note)
            if k == "1":
                # Measured right before the run; older results have the one of the whole run.
                f = o.get("floor") or floor
                when = "right before the run" if o.get("floor") else "in the same run"
                trips = f.get("round_trips", 1)
                what = "loopback round trip" if trips == 1 else f"{trips} loopback round trips (to the server, and from it to PostgreSQL) of"
                t.add(f"Sync median latency, {label}, K=1, against one durable commit", orun.get("median_ms"), f.get("floor_ms"), "ms",
                      ("<=", 2), f"floor: fdatasync {fmt(f.get('fdatasync_ms'), 'ms')} + {what} "
                                 f"{fmt(f.get('round_trip_ms'), 'ms')}{'' if trips == 1 else ' each'}, measured {when}")
            t.add(f"Sync p95 latency, {label}, K={k}", orun.get("p95_ms"), prun.get("p95_ms"), "ms", ("<=", 0.01), note)
        cold = o.get("cold", {})
        t.add_limit(f"Cold sign-in of {cold.get('clients', 50)} clients at once, {label}: the last one's first sync", cold.get("cold_max_ms"),
                    "ms", 1000, f"median {fmt(cold.get('cold_median_ms'), 'ms')}; users the server has not seen since it started"
                    if cold else (o.get("cold_error") or note or "no cold run"))
        empty = o.get("empty_kib")
        t.add(f"Peak memory, server, {label}", o.get("maxrss_kib"), rad.get("maxrss_kib"), "MiB", None,
              ("orvia-server alone, without the database server; " if db == "postgresql" else "")
              + f"empty program (started, nothing asked): {fmt(empty, 'MiB')} / Radicale {fmt(rad.get('empty_kib'), 'MiB')}")
        durability_row(t, f"Durable syncs, {label}", o.get("durability"))
    durability_row(t, "Durable syncs, Radicale (peer)", rad.get("durability"))


def durability_row(t, figure, d):
    if not d or d.get("ok") is None:
        t.add_check(figure, None, (d or {}).get("error", "n/a"))
    else:
        t.add_check(figure, d["ok"], f"{d['flushes']} flushes for {d['syncs']} syncs")


def table(folder):
    t = Table()
    for name, variant in CORE_VARIANTS:
        core = load(os.path.join(folder, name))
        if core or not variant:
            core_rows(t, core, variant)
    mem_rows(t, load(os.path.join(folder, "mem.json")))
    startup_rows(t, load(os.path.join(folder, "startup.json")), "several cores")
    if os.path.exists(os.path.join(folder, "startup-1cpu.json")):
        startup_rows(t, load(os.path.join(folder, "startup-1cpu.json")), "one core")
    reminder_rows(t, load(os.path.join(folder, "reminders.json")))
    view_rows(t, {n: load(os.path.join(folder, f"views-{n}.json")) for n in ("10000", "100000")})
    search_rows(t, load(os.path.join(folder, "search.json")))
    firstsync_rows(t, load(os.path.join(folder, "firstsync.json")))
    server_rows(t, load(os.path.join(folder, "servers.json")))
    return t


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    t = table(sys.argv[1])
    if "--also" in sys.argv:
        other = {r[0]: r for r in table(sys.argv[sys.argv.index("--also") + 1]).rows}
        for r in t.rows:
            o = other.get(r[0])
            # The second run's ratio, or its value where there is no peer.
            r[6:6] = [(o[3] or o[1]) if o else "n/a", o[5] if o else "n/a"]
        t.head = t.head[:6] + ["run 2", "result 2"] + t.head[6:]
    print(t.text("--markdown" in sys.argv))


if __name__ == "__main__":
    main()
