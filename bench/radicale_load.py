#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Load client for a CalDAV server, the same load as bench_sync puts on
orvia-server: K clients, each with its own calendar and connection, repeat a
synchronisation made of uploading one changed event (PUT) and fetching the
changes since their last one (REPORT sync-collection, with the data of the
changed events). Prints one JSON line like bench_sync.

    radicale_load.py --port P [--clients K] [--seconds S]
                     [--user-prefix bench] [--password-prefix pw]

The calendars PREFIXi/cal/ must exist (see setup()).
"""

import argparse
import ipaddress
import json
import re
import sys
import threading
import time

import requests

REPORT = """<?xml version="1.0" encoding="utf-8"?>
<D:sync-collection xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
 <D:sync-token>{token}</D:sync-token>
 <D:sync-level>1</D:sync-level>
 <D:prop><D:getetag/><C:calendar-data/></D:prop>
</D:sync-collection>
"""
MKCALENDAR = """<?xml version="1.0" encoding="utf-8"?>
<C:mkcalendar xmlns:D="DAV:" xmlns:C="urn:ietf:params:xml:ns:caldav">
 <D:set><D:prop><D:displayname>Bench</D:displayname></D:prop></D:set>
</C:mkcalendar>
"""
TOKEN = re.compile(r"<(?:\w+:)?sync-token>([^<]*)</(?:\w+:)?sync-token>")


def event(index, rnd):
    day = 1 + index % 28
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Orvia//bench//EN\r\nBEGIN:VEVENT\r\n"
            f"UID:bench-{index}@example.org\r\nDTSTAMP:20270101T000000Z\r\n"
            f"DTSTART:202703{day:02d}T093000\r\nDTEND:202703{day:02d}T104500\r\n"
            f"SUMMARY:Réunion d'équipe Nr. {rnd} – Łódź\r\n"
            "DESCRIPTION:Tagesordnung: Budget & Planung für Zürich\\, €-Beträge prüfen.\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n").encode("utf-8")


class Client:
    def __init__(self, base, index, opts):
        self.index = index
        self.session = requests.Session()
        self.session.auth = (f"{opts.user_prefix}{index}", f"{opts.password_prefix}{index}")
        self.collection = f"{base}/{opts.user_prefix}{index}/cal/"
        self.token = ""
        self.retries = 0

    def request(self, method, url, **kwargs):
        # Radicale closes the connection after each answer and listens with a short
        # backlog: under many clients a connection can be refused, and a client retries.
        for attempt in range(4):
            try:
                return self.session.request(method, url, **kwargs)
            except requests.ConnectionError:
                if attempt == 3:
                    raise
                self.retries += 1
                time.sleep(0.01 * (attempt + 1))
        raise AssertionError("unreachable")

    def setup(self):
        r = self.request("MKCALENDAR", self.collection, data=MKCALENDAR.encode(),
                                 headers={"Content-Type": "application/xml; charset=utf-8"})
        if r.status_code not in (201, 405, 409):
            raise RuntimeError(f"MKCALENDAR {r.status_code}")

    def sync(self, rnd):
        r = self.request("PUT", self.collection + "event.ics", data=event(self.index, rnd),
                             headers={"Content-Type": "text/calendar; charset=utf-8"})
        if r.status_code not in (201, 204):
            raise RuntimeError(f"PUT {r.status_code}")
        r = self.request("REPORT", self.collection, data=REPORT.format(token=self.token).encode(),
                                 headers={"Content-Type": "application/xml; charset=utf-8"})
        if r.status_code != 207:
            raise RuntimeError(f"REPORT {r.status_code}")
        m = TOKEN.search(r.text)
        if not m or "event.ics" not in r.text:
            raise RuntimeError("REPORT without the changed event")
        self.token = m.group(1)


def run_client(client, opts, barrier, result):
    ok = True
    try:
        client.sync(0)
    except Exception as e:  # noqa: BLE001 - reported in the JSON line
        result["error"], ok = str(e), False
    barrier.wait()
    start = time.monotonic()
    result["start"], result["last"] = start, start
    if not ok:
        result["errors"] = 1
        return
    deadline = start + opts.seconds
    rnd = 1
    while time.monotonic() < deadline:
        t0 = time.monotonic()
        try:
            client.sync(rnd)
        except Exception as e:  # noqa: BLE001
            result["errors"] += 1
            result["error"] = str(e)
            return
        result["last"] = time.monotonic()
        result["latencies"].append((result["last"] - t0) * 1000)
        rnd += 1


def percentile(values, p):
    if not values:
        return 0.0
    return values[min(len(values) - 1, int(p * (len(values) - 1) + 0.5))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--clients", type=int, default=1)
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--user-prefix", default="bench")
    parser.add_argument("--password-prefix", default="pw")
    parser.add_argument("--setup", action="store_true", help="create the calendars and exit")
    opts = parser.parse_args()
    if not ipaddress.ip_address(opts.host).is_loopback or not 1 <= opts.clients <= 1000 or not 0 < opts.seconds <= 600:
        sys.exit("loopback host, 1..1000 clients and 0..600 seconds only")
    base = f"http://{opts.host}:{opts.port}"
    clients = [Client(base, i + 1, opts) for i in range(opts.clients)]
    if opts.setup:
        for c in clients:
            c.setup()
        return
    barrier = threading.Barrier(opts.clients)
    results = [{"latencies": [], "errors": 0, "error": ""} for _ in clients]
    threads = [threading.Thread(target=run_client, args=(c, opts, barrier, r)) for c, r in zip(clients, results)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    latencies = sorted(x for r in results for x in r["latencies"])
    start = min(r["start"] for r in results)
    measured = max(max(r["last"] for r in results) - start, 1e-9)
    errors = sum(r["errors"] for r in results)
    print(json.dumps({
        "clients": opts.clients, "syncs": len(latencies), "seconds": round(measured, 3),
        "throughput": round(len(latencies) / measured, 2), "median_ms": round(percentile(latencies, 0.5), 4),
        "p95_ms": round(percentile(latencies, 0.95), 4), "max_ms": round(latencies[-1], 4) if latencies else 0,
        "errors": errors, "error": next((r["error"] for r in results if r["error"]), ""),
        "retries": sum(c.retries for c in clients),
    }))
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
