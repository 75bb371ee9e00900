#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Turns the results of one bench/run-all.sh run into one table: each figure
for Orvia, the peer, the ratio Orvia / peer, the target and whether it holds.

    report.py RESULTS_DIR [--markdown]

Reads core.json (Google Benchmark), mem.json, startup.json and servers.json
where present; a figure whose run is missing is shown as n/a with the reason.
Exits 0 whatever the figures: the table is the result.
"""

import json
import os
import sys

SIZES = [1000, 10000, 100000]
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

    def add(self, figure, orvia, peer, unit, target=None, note=""):
        """target: ('<=', x) or ('>=', x) on orvia / peer, or None for a figure shown for information."""
        ratio = orvia / peer if orvia is not None and peer else None
        if target is None or ratio is None:
            verdict = "info" if target is None else "n/a"
        else:
            op, limit = target
            verdict = "pass" if (ratio <= limit if op == "<=" else ratio >= limit) else "FAIL"
        self.rows.append([figure, fmt(orvia, unit), fmt(peer, unit), "n/a" if ratio is None else f"{ratio:.3g}",
                          "-" if target is None else f"{target[0]} {target[1]:g}", verdict, note])

    def add_check(self, figure, ok, detail):
        self.rows.append([figure, detail, "", "", "on disk before reply", "n/a" if ok is None else ("pass" if ok else "FAIL"), ""])

    def text(self, markdown):
        head = ["figure", "Orvia", "peer", "ratio", "target", "result", "note"]
        rows = [head] + self.rows
        if markdown:
            out = ["| " + " | ".join(head) + " |", "|" + "|".join("---" for _ in head) + "|"]
            out += ["| " + " | ".join(r) + " |" for r in self.rows]
            return "\n".join(out)
        widths = [max(len(r[i]) for r in rows) for i in range(len(head))]
        lines = ["  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in rows]
        lines.insert(1, "  ".join("-" * w for w in widths))
        return "\n".join(lines)


def core_rows(t, core):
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
    names = {"load": ("Load", ("<=", 0.1)), "save": ("Save", ("<=", 0.1)), "grid": ("Month grid, 42 days", ("<=", 0.05)),
             "expand": ("Recurrence expansion, 3 years", ("<=", 0.5))}
    for op, (label, target) in names.items():
        for n in SIZES:
            o, p = times.get((op, "orvia", n)), times.get((op, "kcal", n))
            note = "" if core else "no core run"
            if (op, "orvia", n) in failed:
                note = "Orvia: " + next((b.get("error_message", "") for b in core["benchmarks"] if b["name"].startswith(f"{op}/orvia/{n}/")), "")
            if op == "grid" and o is not None and p is not None:
                note = f"listed {counters[(op, 'orvia', n)].get('listed', 0):.0f} / {counters[(op, 'kcal', n)].get('listed', 0):.0f}"
            if op == "expand" and o is not None and p is not None:
                note = f"occurrences {counters[(op, 'orvia', n)].get('occurrences', 0):.0f} / {counters[(op, 'kcal', n)].get('occurrences', 0):.0f}"
            t.add(f"{label}, {n:,} events", o, p, "ms", target, note)


def mem_rows(t, mem):
    for n in SIZES:
        entry = (mem or {}).get(str(n)) or {}
        o, p = (entry.get("orvia") or {}).get("maxrss_kib"), (entry.get("kcal") or {}).get("maxrss_kib")
        note = "" if mem else "no memory run"
        if mem and o is None:
            note = "Orvia could not load the calendar"
        t.add(f"Peak memory, core work, {n:,} events", o, p, "MiB", ("<=", 0.5), note)


def startup_rows(t, st):
    st = st or {}
    orvia, floor, kcal = st.get("orvia", {}), st.get("floor", {}), st.get("floor-kcal", {})
    document = st.get("floor-document", {})
    note = (orvia.get("note") or st.get("note", "") or ("orvia not built" if not orvia else "")) if not orvia.get("startup_ms") else ""
    t.add("Startup to first paint, 10,000 events", orvia.get("startup_ms"), floor.get("startup_ms"), "ms", ("<=", 1.5),
          note or "peer: bare KXmlGuiWindow")
    if document:
        t.add("Startup to first paint, 10,000 events, against a document window", orvia.get("startup_ms"), document.get("startup_ms"), "ms", None,
              "peer: KXmlGuiWindow with toolbar, standard actions and status bar")
    t.add("Peak memory, GUI, 10,000 events", orvia.get("maxrss_kib"), kcal.get("maxrss_kib"), "MiB", None,
          "peer: KXmlGuiWindow + KCalendarCore holding the calendar")


def server_rows(t, servers):
    servers = servers or {}
    rad = servers.get("radicale", {})
    for db, label in (("sqlite", "SQLite"), ("postgresql", "PostgreSQL")):
        o = servers.get(db, {})
        note = o.get("error", "") or rad.get("error", "")
        for k in CLIENTS:
            orun, prun = o.get("runs", {}).get(k, {}), rad.get("runs", {}).get(k, {})
            t.add(f"Sync throughput, {label}, K={k}", orun.get("throughput"), prun.get("throughput"), "/s", (">=", 100), note)
            t.add(f"Sync median latency, {label}, K={k}", orun.get("median_ms"), prun.get("median_ms"), "ms", ("<=", 0.01), note)
            t.add(f"Sync p95 latency, {label}, K={k}", orun.get("p95_ms"), prun.get("p95_ms"), "ms", ("<=", 0.01), note)
        t.add(f"Peak memory, server, {label}", o.get("maxrss_kib"), rad.get("maxrss_kib"), "MiB", ("<=", 0.5),
              "orvia-server alone, without the database server" if db == "postgresql" else note)
        durability_row(t, f"Durable syncs, {label}", o.get("durability"))
    durability_row(t, "Durable syncs, Radicale (peer)", rad.get("durability"))


def durability_row(t, figure, d):
    if not d or d.get("ok") is None:
        t.add_check(figure, None, (d or {}).get("error", "n/a"))
    else:
        t.add_check(figure, d["ok"], f"{d['flushes']} flushes for {d['syncs']} syncs")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    markdown = "--markdown" in sys.argv
    t = Table()
    core_rows(t, load(os.path.join(folder, "core.json")))
    mem_rows(t, load(os.path.join(folder, "mem.json")))
    startup_rows(t, load(os.path.join(folder, "startup.json")))
    server_rows(t, load(os.path.join(folder, "servers.json")))
    print(t.text(markdown))


if __name__ == "__main__":
    main()
