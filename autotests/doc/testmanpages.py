#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""A program's --help and its manual page name the same options, and the page
describes every administration command that --help shows.

    testmanpages.py PROGRAM PAGE.docbook

Options are the "-x, --name" columns of --help and the <option>s in the terms
of the page's lists; commands are "--db URL COMMAND" lines of --help and the
<command>s in the terms of the page.
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from scripttest import finish  # noqa: E402

HELP_OPTION = re.compile(r"^\s{1,4}(-[^\s].*?)(?:\s{2,}|$)")
TERM = re.compile(r"<term>(.*?)</term>", re.S)


def help_text(program):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, LANGUAGE="en", LC_ALL="C.UTF-8", HOME=home, XDG_CONFIG_HOME=home + "/config",
                   XDG_DATA_HOME=home + "/data", XDG_CACHE_HOME=home + "/cache", XDG_RUNTIME_DIR=home)
        result = subprocess.run([program, "--help"], capture_output=True, text=True, env=env, timeout=60)
    if result.returncode != 0:
        sys.exit(f"{program} --help exited with {result.returncode}: {result.stderr}")
    return result.stdout


def help_options(text):
    options = set()
    for line in text.splitlines():
        match = HELP_OPTION.match(line)
        if match:
            options.update(re.findall(r"(--?[A-Za-z0-9][\w-]*)", re.sub(r"<[^>]*>", "", match.group(1))))
    return options


def help_commands(text):
    return set(re.findall(r"--db URL (user \w+|[a-z][a-z-]*)", text))


def main():
    program, page = sys.argv[1:]
    text = help_text(program)
    terms = TERM.findall(open(page, encoding="utf-8").read())
    page_options = {o for term in terms for o in re.findall(r"<option>(-[^<]+)</option>", term) if term.lstrip().startswith("<option>")}
    page_commands = {c for term in terms for c in re.findall(r"^<command>([^<]+)</command>", term.strip())}
    failures = []
    name = os.path.basename(program)
    for option in sorted(help_options(text) - page_options):
        failures.append(f"{name} --help has {option}, which {page} does not describe")
    for option in sorted(page_options - help_options(text)):
        failures.append(f"{page} describes {option}, which {name} --help does not have")
    for command in sorted(help_commands(text) - page_commands):
        failures.append(f"{name} --help has the command \"{command}\", which {page} does not describe")
    if not help_options(text):
        failures.append(f"no option found in {name} --help: the scan is broken")
    finish(failures, f"{len(page_options)} options and {len(page_commands)} commands of {name} agree with {page}")


if __name__ == "__main__":
    main()
