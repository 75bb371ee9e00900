#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""The texts of XMLGUI (.rc) files as i18n() calls for xgettext, as KDE's
extractrc writes them: <text> and <title> elements, with their context
attribute as i18nc() context.

    extractrc.py FILE... >> rc.cpp
"""
import sys
import xml.etree.ElementTree as ElementTree


def literal(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


for name in sys.argv[1:]:
    for element in ElementTree.parse(name).iter():
        if element.tag not in ("text", "title") or not (element.text or "").strip():
            continue
        print(f"// i18n: file: {name}")
        context = element.get("context")
        if context:
            print(f"i18nc({literal(context)}, {literal(element.text)});")
        else:
            print(f"i18n({literal(element.text)});")
