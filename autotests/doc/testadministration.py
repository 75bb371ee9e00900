#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The handbook's administration chapter is doc/server.md as
scripts/md2docbook.py turns it into DocBook, so the two do not drift apart.

    testadministration.py SOURCE_ROOT
"""
import pathlib
import subprocess
import sys


def main():
    root = pathlib.Path(sys.argv[1])
    made = subprocess.run([sys.executable, str(root / "scripts/md2docbook.py"), str(root / "doc/server.md")],
                          capture_output=True, text=True, check=True, timeout=60).stdout
    committed = (root / "doc/administration.docbook").read_text(encoding="utf-8")
    if made != committed:
        sys.exit("FAIL: doc/administration.docbook is not doc/server.md as it stands; run\n"
                 "  scripts/md2docbook.py doc/server.md > doc/administration.docbook")
    print("PASS: doc/administration.docbook is made from doc/server.md")


if __name__ == "__main__":
    main()
