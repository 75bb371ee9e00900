#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Server benchmark: the same synchronisation load on Radicale (CalDAV) and on
orvia-server with SQLite and with PostgreSQL, all on loopback, each in its own
temporary folder, every process it starts ended before it returns.

    servers.py --orvia-server BIN --bench-sync BIN [--clients 1,10,50] [--seconds 5]
               [--only radicale,sqlite,postgresql] > result.json

All servers run at once and the runs alternate between them for each K.
For each server and K: throughput, median and p95 latency (from the load
clients), the server's peak resident size (VmHWM of the server process, whose
threads share it, plus that of any worker processes it started; also noted
after the start and after each K, to show where the peak falls), and a
durability check: with one client, the number of fsync/fdatasync calls
(SQLite, Radicale; counted with strace) or of WAL flushes (PostgreSQL,
pg_stat_wal) must reach the number of synchronisations, i.e. each was on disk
before its reply. For orvia-server also a cold sign-in: right after its start,
K (the largest) clients it has not seen sign in at once, the slow password
check included. Beside them, the floor of one durable commit measured in the
same run: an fdatasync of a small write on the disk the databases are on, plus
one loopback round trip ("floor"), and right before each orvia-server's
one-client run again, on PostgreSQL with a second round trip (the server's to
the database).
"""

import argparse
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
PYTHON = "/usr/bin/python3"  # Debian's, which has Radicale and requests
USERS_MAX = 1000
PG_BIN = "/usr/lib/postgresql/15/bin"


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_port(port, proc, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc is not None and proc.poll() is not None:
            raise RuntimeError(f"server exited with {proc.returncode}")
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise RuntimeError(f"nothing listens on port {port}")


def wait_port_file(path, proc, timeout=30):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError(f"server exited with {proc.returncode}")
        try:
            with open(path) as f:
                text = f.read().strip()
            if text:
                return int(text)
        except (OSError, ValueError):
            pass
        time.sleep(0.05)
    raise RuntimeError("the server wrote no port file")


def stop(proc, sig=signal.SIGTERM):
    if proc is None or proc.poll() is not None:
        return
    proc.send_signal(sig)
    try:
        proc.wait(timeout=15)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def own_peak_rss_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def process_tree(pid):
    """The process and its descendants (their threads share its memory and are not counted again)."""
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        try:
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/children") as f:
                    todo.extend(int(c) for c in f.read().split())
        except OSError:
            pass
    return pids


def peak_rss_kib(pid):
    """Peak resident size of a server with the worker processes it may have started
    (the sum of their peaks, an upper bound when there are several), and how many
    processes that was."""
    peaks = [k for k in (own_peak_rss_kib(p) for p in process_tree(pid)) if k is not None]
    return (sum(peaks) if peaks else None), len(peaks)


def run_json(cmd, timeout):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=timeout)
    lines = [line for line in r.stdout.splitlines() if line.startswith("{")]
    if not lines:
        raise RuntimeError(f"{cmd[0]} printed no result (exit {r.returncode}): {r.stderr.strip()[-400:]}")
    return json.loads(lines[-1])


class Strace:
    """Counts fsync-type calls of a running process and its threads."""

    def __init__(self, pid, out):
        self.out = out
        self.proc = subprocess.Popen(["strace", "-f", "-qq", "-c", "-e", "trace=fsync,fdatasync,sync_file_range,msync",
                                      "-o", out, "-p", str(pid)], stderr=subprocess.DEVNULL)
        time.sleep(0.5)  # let it attach to every thread

    def finish(self):
        stop(self.proc, signal.SIGINT)
        calls = 0
        if not os.path.exists(self.out):
            return 0
        with open(self.out) as f:
            for line in f:
                m = re.match(r"\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(fsync|fdatasync|sync_file_range|msync)\s*$", line)
                if m:
                    calls += int(m.group(1))
        os.remove(self.out)
        return calls


# Servers under load ----------------------------------------------------------

class Target:
    """One server being measured: its process, the load command, the results so far."""

    def __init__(self, name):
        self.name = name
        self.proc = None
        self.load = None
        self.result = {"runs": {}}

    def note_peak(self, phase):
        """The peak so far, after each phase of the run: shows where it was reached."""
        if self.proc is not None:
            self.result.setdefault("maxrss_after_kib", {})[phase] = peak_rss_kib(self.proc.pid)[0]

    def close(self):
        if self.proc is not None:
            self.result["maxrss_kib"], self.result["maxrss_processes"] = peak_rss_kib(self.proc.pid)
        stop(self.proc)
        self.proc = None


def start_radicale(target, tmp, users):
    folder = os.path.join(tmp, "radicale")
    os.makedirs(folder)
    with open(os.path.join(folder, "users"), "w") as f:
        for i in range(1, users + 1):
            f.write(f"bench{i}:pw{i}\n")
    port = free_port()
    config = os.path.join(folder, "config")
    with open(config, "w") as f:
        f.write(f"""[server]
hosts = 127.0.0.1:{port}
max_connections = {max(8, users * 2)}
[auth]
type = htpasswd
htpasswd_filename = {folder}/users
htpasswd_encryption = plain
[rights]
type = owner_only
[storage]
filesystem_folder = {folder}/collections
[web]
type = none
[logging]
level = warning
""")
    target.proc = subprocess.Popen(["radicale", "--config", config], stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "log"), "w"))
    wait_port(port, target.proc)
    target.result["empty_kib"] = peak_rss_kib(target.proc.pid)[0]
    target.load = [PYTHON, os.path.join(HERE, "radicale_load.py"), "--port", str(port)]
    subprocess.run(target.load + ["--clients", str(users), "--setup"], check=True, timeout=600)
    target.result["durability"] = check_durability(target.proc, target.load)


def start_orvia(target, server, tmp, db, users, bench_sync, wal_syncs=None):
    if not server or not os.access(server, os.X_OK):
        raise RuntimeError("orvia-server is not built")
    # Users 1..K for the load, K+1..2K for the cold sign-in.
    for i in range(1, 2 * users + 1):
        subprocess.run([server, "--db", db, "user", "add", f"bench{i}", "--password-stdin"], input=f"pw{i}\n", text=True,
                       check=True, timeout=60, stdout=subprocess.DEVNULL)
    port_file = os.path.join(tmp, f"orvia-server-{target.name}.port")

    def start():
        if os.path.exists(port_file):
            os.remove(port_file)
        target.proc = subprocess.Popen([server, "--listen", "127.0.0.1:0", "--port-file", port_file, "--db", db],
                                       stdout=subprocess.DEVNULL, stderr=open(os.path.join(tmp, f"orvia-server-{target.name}.log"), "a"))
        port = wait_port_file(port_file, target.proc)
        wait_port(port, target.proc)
        target.load = [bench_sync, "--port", str(port)]

    start()
    # The same program holding nothing: started, nothing asked yet.
    target.result["empty_kib"] = peak_rss_kib(target.proc.pid)[0]
    try:
        cold = run_json(target.load + ["--clients", str(users), "--user-offset", str(users), "--seconds", "0.2"], timeout=300)
        target.result["cold"] = {k: cold[k] for k in ("clients", "cold_max_ms", "cold_median_ms", "errors", "error")}
    except (RuntimeError, subprocess.SubprocessError, ValueError, KeyError) as e:
        target.result["cold_error"] = str(e)[:200]
    if wal_syncs is None:
        target.result["durability"] = check_durability(target.proc, target.load)
    else:
        # The database's backends publish their counts when they end: so does this server.
        before = wal_syncs()
        r = run_json(target.load + ["--clients", "1", "--seconds", "2"], timeout=120)
        stop(target.proc)
        time.sleep(1)
        target.result["durability"] = durability_result(r, wal_syncs() - before)
        start()


def durability_result(r, flushes):
    # The client's first sync, before the measured ones, wrote too.
    syncs = r["syncs"] + 1
    return {"syncs": syncs, "flushes": flushes, "ok": flushes >= syncs and r["errors"] == 0}


def check_durability(proc, load):
    """One client for two seconds with the server's flushes counted."""
    if shutil.which("strace") is None:
        return {"syncs": 0, "flushes": 0, "ok": None, "error": "strace is not installed"}
    tracer = Strace(proc.pid, os.path.join(tempfile.gettempdir(), f"orvia-bench-strace-{proc.pid}-{os.getpid()}"))
    try:
        r = run_json(load + ["--clients", "1", "--seconds", "2"], timeout=120)
    finally:
        flushes = tracer.finish()
    return durability_result(r, flushes)


def durable_floor(folder, round_trips=1, rounds=300):
    """Median of an fdatasync of a 4 KiB write in folder, and of a 1-byte loopback TCP round trip, in ms;
    the floor is the flush and round_trips round trips (on PostgreSQL the server's own to the database too)."""
    path = os.path.join(folder, "floor.bin")
    syncs = []
    fd = os.open(path, os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        for i in range(rounds):
            t0 = time.perf_counter()
            os.pwrite(fd, os.urandom(4096), (i % 16) * 4096)
            os.fdatasync(fd)
            syncs.append((time.perf_counter() - t0) * 1000)
    finally:
        os.close(fd)
        os.remove(path)
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    client = socket.create_connection(listener.getsockname())
    server, _ = listener.accept()
    trips = []
    for sock in (client, server):
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    pid = os.fork()
    if pid == 0:
        # The other end in its own process, as a server would be.
        client.close()
        while server.recv(1):
            server.sendall(b"y")
        os._exit(0)
    server.close()
    for _ in range(rounds * 3):
        t0 = time.perf_counter()
        client.sendall(b"x")
        client.recv(1)
        trips.append((time.perf_counter() - t0) * 1000)
    client.close()
    listener.close()
    os.waitpid(pid, 0)
    syncs.sort()
    trips.sort()
    f, r = syncs[len(syncs) // 2], trips[len(trips) // 2]
    return {"fdatasync_ms": f, "round_trip_ms": r, "round_trips": round_trips, "floor_ms": f + round_trips * r}


# PostgreSQL -------------------------------------------------------------

class Postgres:
    """A throw-away cluster owned by the postgres user, on a loopback port."""

    def __init__(self, tmp):
        self.dir = os.path.join(tmp, "pg")
        os.makedirs(self.dir)
        shutil.chown(self.dir, "postgres", "postgres")
        self.port = free_port()
        self.as_pg = ["runuser", "-u", "postgres", "--"] if os.getuid() == 0 else []
        subprocess.run(self.as_pg + [f"{PG_BIN}/initdb", "-D", f"{self.dir}/data", "-A", "trust", "-U", "postgres", "-E", "UTF8"],
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        self.proc = subprocess.Popen(self.as_pg + [f"{PG_BIN}/postgres", "-D", f"{self.dir}/data", "-p", str(self.port),
                                                   "-c", "listen_addresses=127.0.0.1", "-c", f"unix_socket_directories={self.dir}",
                                                   "-c", "max_connections=200"],
                                     stdout=subprocess.DEVNULL, stderr=open(os.path.join(tmp, "pg.log"), "w"))
        try:
            wait_port(self.port, self.proc)
            for _ in range(100):
                if subprocess.run([f"{PG_BIN}/pg_isready", "-h", "127.0.0.1", "-p", str(self.port)], stdout=subprocess.DEVNULL).returncode == 0:
                    break
                time.sleep(0.1)
            self.sql("CREATE DATABASE orvia")
        except (OSError, RuntimeError, subprocess.SubprocessError):
            self.close()
            raise

    def url(self):
        return f"postgresql://postgres@127.0.0.1:{self.port}/orvia"

    def sql(self, query, db="postgres"):
        r = subprocess.run(["psql", "-h", "127.0.0.1", "-p", str(self.port), "-U", "postgres", "-d", db, "-tAc", query],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=True, timeout=60)
        return r.stdout.strip()

    def wal_syncs(self):
        return int(self.sql("SELECT wal_sync FROM pg_stat_wal"))

    def close(self):
        subprocess.run(self.as_pg + [f"{PG_BIN}/pg_ctl", "-D", f"{self.dir}/data", "stop", "-m", "fast", "-w"],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        stop(self.proc)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--orvia-server")
    parser.add_argument("--bench-sync")
    parser.add_argument("--clients", default="1,10,50")
    parser.add_argument("--seconds", type=float, default=5)
    parser.add_argument("--only", default="radicale,sqlite,postgresql")
    args = parser.parse_args()
    clients = [int(k) for k in args.clients.split(",")]
    users = max(clients)
    if 2 * users > USERS_MAX:
        sys.exit("too many clients")
    only = args.only.split(",")
    tmp = tempfile.mkdtemp(prefix="orvia-bench-server-")
    os.chmod(tmp, 0o755)
    targets = []
    pg = None
    floor = {}
    try:
        # Every server is started first; the runs then alternate between them for
        # each K, so that a change in the machine's load hits all of them alike.
        for name in ("radicale", "sqlite", "postgresql"):
            if name not in only:
                continue
            target = Target(name)
            targets.append(target)
            log(f"starting {name}")
            try:
                if name == "radicale":
                    start_radicale(target, tmp, users)
                elif name == "sqlite":
                    start_orvia(target, args.orvia_server, tmp, "sqlite:" + os.path.join(tmp, "orvia.sqlite"), users, args.bench_sync)
                else:
                    if not args.orvia_server or not os.access(args.orvia_server, os.X_OK):
                        raise RuntimeError("orvia-server is not built")
                    pg = Postgres(tmp)
                    start_orvia(target, args.orvia_server, tmp, pg.url(), users, args.bench_sync, wal_syncs=pg.wal_syncs)
            except (OSError, RuntimeError, subprocess.SubprocessError, ValueError, KeyError) as e:
                log(f"  {name}: {e}")
                target.result = {"error": str(e)[:200]}
                target.close()
            target.note_peak("start")
        # Beside the one-client figures, while every server is idle.
        floor = durable_floor(tmp)
        log(f"  durable commit floor: {floor['floor_ms']:.3f} ms")
        for k in clients:
            for target in targets:
                if target.proc is None:
                    continue
                if k == 1 and target.name != "radicale":
                    # The disk's flush time changes within seconds when others use it:
                    # measured again right before the run it is compared with.
                    target.result["floor"] = durable_floor(tmp, 2 if target.name == "postgresql" else 1)
                    log(f"  {target.name} durable commit floor: {target.result['floor']['floor_ms']:.3f} ms")
                try:
                    r = run_json(target.load + ["--clients", str(k), "--seconds", str(args.seconds)], timeout=args.seconds * 20 + 120)
                except (RuntimeError, subprocess.SubprocessError, ValueError) as e:
                    log(f"  {target.name} K={k}: {e}")
                    continue
                log(f"  {target.name} K={k}: {r['throughput']:.1f}/s median {r['median_ms']:.3f} ms p95 {r['p95_ms']:.3f} ms errors {r['errors']}")
                target.result["runs"][str(k)] = r
                target.note_peak(f"K={k}")
    finally:
        for target in targets:
            target.close()
        if pg is not None:
            pg.close()
        shutil.rmtree(tmp, ignore_errors=True)
    results = {t.name: t.result for t in targets}
    results["floor"] = floor
    json.dump(results, sys.stdout, indent=1)
    print()


if __name__ == "__main__":
    main()
