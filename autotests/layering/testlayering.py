#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Each folder of the program includes only the folders below it.

    testlayering.py SOURCE_DIR

Reads the quoted includes of src/*/ and server/ and compares their folders with
the graph the README draws. The folders below src/app take only the settings
record from it. A folder's files that its CMakeLists.txt puts into orviagui
(the dialogs of src/net and their host, the archive dialog of src/document)
may also use the folders named in GUI_ALSO; EXCEPTIONS names the few files
that reach higher, each with its reason.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from scripttest import finish  # noqa: E402

ALLOWED = {
    'model': {'model'},
    'document': {'document', 'model'},
    'net': {'net', 'document', 'model'},
    'widgets': {'widgets', 'model'},
    'views': {'views', 'widgets', 'document', 'model'},
    'dialogs': {'dialogs', 'views', 'net', 'widgets', 'document', 'model'},
    'app': {'app', 'dialogs', 'views', 'net', 'widgets', 'document', 'model'},
    'desktop': {'desktop', 'model'},
    'server': {'net', 'document', 'model'},
}
GUI_ALSO = {
    'net': {'dialogs', 'widgets'},
    'document': {'widgets'},
}
# Files that reach higher for a reason of their own.
EXCEPTIONS = {
    # The entry's look-ups in its calendar, apart from the records.
    'src/model/velaentrydoc.cpp': {'document'},
    # The drag object carries the calendar formats' texts.
    'src/model/veladrag.cpp': {'document'},
    # The date widgets pick a day with the views' day picker.
    'src/widgets/uxdatepickerframe.cpp': {'views'},
    'src/widgets/uxdatetimewidget.cpp': {'views'},
}
SETTINGS_RECORD = 'app/velasettings.h'
INCLUDE = re.compile(r'^\s*#\s*include\s+"(([a-z]+)/[^"]+)"', re.MULTILINE)
GUI_SOURCES = re.compile(r'target_sources\s*\(\s*orviagui\s+PRIVATE([^)]*)\)')


def gui_stems(folder):
    """The names (without suffix) of the files that folder's CMakeLists.txt puts into orviagui."""
    cmake = folder / 'CMakeLists.txt'
    if not cmake.exists():
        return set()
    stems = set()
    for block in GUI_SOURCES.findall(cmake.read_text(encoding='utf-8')):
        stems.update(pathlib.PurePath(name).stem for name in block.split())
    return stems


def check(root):
    failures = []
    for name, allowed in ALLOWED.items():
        folder = root / 'src' / name if name != 'server' else root / 'server'
        gui = gui_stems(folder)
        for source in sorted(folder.glob('*.[ch]*')):
            if source.suffix not in ('.h', '.cpp'):
                continue
            relative = source.relative_to(root).as_posix()
            permitted = allowed | (GUI_ALSO.get(name, set()) if source.stem in gui else set()) | EXCEPTIONS.get(relative, set())
            text = source.read_text(encoding='utf-8', errors='replace')
            for path, included in INCLUDE.findall(text):
                if included in permitted or path == SETTINGS_RECORD:
                    continue
                if included not in ALLOWED:
                    continue
                failures.append('%s includes %s' % (relative, path))
    return failures


def main():
    root = pathlib.Path(sys.argv[1])
    failures = check(root)
    finish(failures, 'every include follows the folder graph')


if __name__ == '__main__':
    main()
