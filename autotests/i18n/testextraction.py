#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Messages.sh extracts the template as KDE's translation scripts would, and
the catalogues under po/ are valid and match it.

    testextraction.py SOURCE_ROOT
"""
import pathlib
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from scripttest import finish  # noqa: E402


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **kwargs)


def main():
    root = pathlib.Path(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as work:
        result = run(["bash", str(root / "scripts/extract-messages.sh"), work])
        pot = pathlib.Path(work) / "orvia.pot"
        if result.returncode != 0 or not pot.exists():
            sys.exit(f"FAIL: scripts/extract-messages.sh exited with {result.returncode}:\n{result.stderr}")
        # xgettext warns of texts translators cannot tell apart (one msgid with and without plural, ...).
        failures += [f"xgettext: {line}" for line in result.stderr.splitlines() if "warning" in line]
        template = pot.read_text(encoding="utf-8")
        for needle, what in (('msgid "E&ntry"', "the menu titles of orviaui.rc"), ("msgid_plural", "a plural form"),
                             ("msgctxt", "a text with context"), ('msgid "Invalid username or password."', "the texts of orviacore")):
            if needle not in template:
                failures.append(f"the template lacks {what} ({needle})")
        for po in sorted(root.glob("po/*/orvia.po")):
            check = run(["msgfmt", "--check", "-o", "/dev/null", str(po)])
            if check.returncode != 0:
                failures.append(f"{po}: {check.stderr.strip()}")
            merged = run(["msgmerge", "--quiet", "--no-fuzzy-matching", "-o", "-", str(po), str(pot)])
            stale = [line for line in merged.stdout.splitlines() if line.startswith("#~ msgid ")]
            failures += [f"{po} translates a text the program no longer has: {line[3:]}" for line in stale]
    finish(failures, f"orvia.pot extracted with {template.count('msgid ') - 1} texts; the catalogues match it")


if __name__ == "__main__":
    main()
