#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Startup time and peak memory of GUI programs on a private Xvfb display.

    startup.py --plugins DIR --runs R [--cpu N] [--settle-ms MS] NAME=COMMAND... > result.json

Each COMMAND (split by the shell's rules) is started R times, in turns with
the others, with the benchpaint plugin from DIR (DIR/generic/) loaded, which
prints "first-paint" after the first paint of the program's main window and
ends it: the time is from starting the process to that line; the peak resident
size and the CPU time (user and system) are the process's own (getrusage of
the child). One warm-up run of each first, so that font and service caches
are as warm for all of them. Every program gets the same environment: the X11
plugin's GL integration is left out for all (Orvia leaves it out for its own
windows anyway, as it paints with the raster engine). --cpu N runs each on
that one core only (taskset); --settle-ms keeps each program running that
long after its first paint, so that the CPU time holds what it does right
after it. Prints one JSON object: {NAME: {"startup_ms": median,
"startup_runs": [...], "maxrss_kib": median, "cpu_ms": median}}.
"""

import argparse
import json
import os
import select
import shlex
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TIMEOUT = 30.0


def start_xvfb():
    # A display number far from the usual ones, so that a test's Xvfb on :0 cannot take it over.
    for number in range(190 + os.getpid() % 500, 1000):
        if os.path.exists(f"/tmp/.X{number}-lock") or os.path.exists(f"/tmp/.X11-unix/X{number}"):
            continue
        read_fd, write_fd = os.pipe()
        proc = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        ready, _, _ = select.select([read_fd], [], [], 20)
        display = os.read(read_fd, 64).decode().strip() if ready else ""
        os.close(read_fd)
        if display and proc.poll() is None:
            return proc, ":" + display
        proc.kill()
        proc.wait()
    sys.exit("Xvfb did not start")


def stop_xvfb(proc):
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--plugins", required=True, help="folder holding generic/ with the benchpaint plugin")
    parser.add_argument("--cpu", type=int, help="run every program on this one core")
    parser.add_argument("--settle-ms", type=int, default=0, help="how long each program runs on after its first paint")
    parser.add_argument("programs", nargs="+", help="NAME=COMMAND")
    args = parser.parse_args()
    programs = []
    pin = ["taskset", "-c", str(args.cpu)] if args.cpu is not None else []
    for item in args.programs:
        name, _, command = item.partition("=")
        programs.append((name, pin + shlex.split(command)))

    home = tempfile.mkdtemp(prefix="orvia-bench-gui-")
    xvfb, display = start_xvfb()
    env = dict(os.environ)
    env.update({
        "DISPLAY": display, "QT_QPA_PLATFORM": "xcb",
        "QT_PLUGIN_PATH": os.path.abspath(args.plugins), "QT_QPA_GENERIC_PLUGINS": "benchpaint",
        "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, "config"), "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_CACHE_HOME": os.path.join(home, "cache"), "XDG_RUNTIME_DIR": os.path.join(home, "run"),
        "LC_ALL": "C.UTF-8", "QT_XCB_GL_INTEGRATION": "none", "BENCH_SETTLE_MS": str(args.settle_ms),
    })
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700)
    results = {name: {"startup_runs": [], "maxrss_runs": [], "cpu_runs": []} for name, _ in programs}
    try:
        for rnd in range(args.runs + 1):
            for name, argv in list(programs):
                if rnd == 0:
                    with tempfile.TemporaryFile() as errors:
                        ms, rss, cpu = measure(argv, env, errors)
                        for _ in range(3):
                            if ms is not None:
                                break
                            # Again on a new display, in case this one went away.
                            stop_xvfb(xvfb)
                            xvfb, env["DISPLAY"] = start_xvfb()
                            time.sleep(1)
                            errors.seek(0)
                            errors.truncate()
                            ms, rss, cpu = measure(argv, env, errors)
                        if ms is None:
                            # It would only fail again: say why and leave it out.
                            errors.seek(0)
                            tail = errors.read().decode(errors="replace").strip().splitlines()[-3:]
                            results[name]["note"] = "no first-paint line: %s" % " / ".join(tail)
                            programs.remove((name, argv))
                    continue
                ms, rss, cpu = measure(argv, env)
                if ms is not None:
                    results[name]["startup_runs"].append(round(ms, 2))
                    results[name]["cpu_runs"].append(round(cpu, 2))
                if rss is not None:
                    results[name]["maxrss_runs"].append(rss)
    finally:
        stop_xvfb(xvfb)
        shutil.rmtree(home, ignore_errors=True)
    for name, r in results.items():
        r["startup_ms"] = statistics.median(r["startup_runs"]) if r["startup_runs"] else None
        r["maxrss_kib"] = statistics.median(r["maxrss_runs"]) if r["maxrss_runs"] else None
        r["cpu_ms"] = statistics.median(r["cpu_runs"]) if r["cpu_runs"] else None
    json.dump(results, sys.stdout, indent=1)
    print()


def measure(argv, env, errors=None):
    """Start time to first paint in ms, the peak resident size in KiB, the CPU time in ms."""
    start = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=errors or subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    painted = None
    buffer = b""
    deadline = start + TIMEOUT
    fd = proc.stdout.fileno()
    while painted is None:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            break
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        buffer += chunk
        if b"first-paint\n" in buffer:
            painted = time.monotonic()
    # The program quits by itself after the line (and the settling time); otherwise it is ended.
    deadline = time.monotonic() + 10 + int(env.get("BENCH_SETTLE_MS", "0")) / 1000
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid:
            break
        if time.monotonic() > deadline:
            proc.kill()
            pid, status, usage = os.wait4(proc.pid, 0)
            break
        time.sleep(0.01)
    proc.returncode = status
    proc.stdout.close()
    cpu = (usage.ru_utime + usage.ru_stime) * 1000
    return ((painted - start) * 1000 if painted else None), usage.ru_maxrss, cpu


if __name__ == "__main__":
    main()
