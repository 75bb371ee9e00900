#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Every help topic the program names is an anchor of the built handbook.

    testhelptopics.py SOURCE_DIR... HANDBOOK_CACHE

The topics are the "kapp-..." strings of the sources and whatever is passed to
KHelpClient::invokeHelp as a literal; the anchors are the names and ids of the
handbook as meinproc5 built it (index.cache.bz2), which is what help:/ reads.
"""
import bz2
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from scripttest import finish  # noqa: E402

TOPIC = re.compile(r'"(kapp-[A-Za-z0-9_-]+)"|invokeHelp\(\s*QStringLiteral\("([^"]+)"')
ANCHOR = re.compile(r'\b(?:name|id)="([^"]+)"')


def topics(folders):
    found = {}
    for folder in folders:
        for path in sorted(pathlib.Path(folder).rglob("*")):
            if path.suffix not in (".cpp", ".h"):
                continue
            for match in TOPIC.finditer(path.read_text(encoding="utf-8", errors="replace")):
                found.setdefault(match.group(1) or match.group(2), path)
    return found


def main():
    *folders, cache = sys.argv[1:]
    named = topics(folders)
    if not named:
        sys.exit("no help topic found in " + ", ".join(folders) + ": the scan is broken")
    anchors = set(ANCHOR.findall(bz2.decompress(pathlib.Path(cache).read_bytes()).decode("utf-8", "replace")))
    missing = sorted(topic for topic in named if topic not in anchors)
    finish([f"{named[topic]} names the help topic \"{topic}\", which is no anchor of the handbook (doc/index.docbook)" for topic in missing],
           f"{len(named)} help topics are anchors of the handbook: " + ", ".join(sorted(named)))


if __name__ == "__main__":
    main()
