#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Turns doc/server.md, the administrators' guide, into the handbook's chapter
doc/administration.docbook, so that the guide is written once.

    scripts/md2docbook.py doc/server.md > doc/administration.docbook

Knows the Markdown the guide uses: one "#" title, "##" sections, paragraphs,
"-" lists, pipe tables, fenced code blocks and `code` spans.
"""
import html
import re
import sys

CHAPTER_ID = "administration"


def inline(text):
    """Escapes text and marks `code` spans as literals."""
    parts = re.split(r"`([^`]*)`", text)
    out = []
    for i, part in enumerate(parts):
        escaped = html.escape(part, quote=False)
        out.append(f"<literal>{escaped}</literal>" if i % 2 else escaped)
    return "".join(out)


def section_id(title):
    words = re.sub(r"[^a-z0-9]+", "-", title.lower()).strip("-")
    return f"{CHAPTER_ID}-{words}"


def table_cells(line):
    return [cell.strip() for cell in line.strip().strip("|").split("|")]


def convert(lines):
    out = []
    paragraph = []
    items = []
    in_section = False
    i = 0

    def flush():
        if paragraph:
            out.append(f"<para>{inline(' '.join(paragraph))}</para>")
            paragraph.clear()
        if items:
            out.append("<itemizedlist>")
            out.extend(f"<listitem><para>{inline(item)}</para></listitem>" for item in items)
            out.append("</itemizedlist>")
            items.clear()

    while i < len(lines):
        line = lines[i].rstrip("\n")
        stripped = line.strip()
        if line.startswith("```"):
            flush()
            code = []
            i += 1
            while not lines[i].startswith("```"):
                code.append(html.escape(lines[i].rstrip("\n"), quote=False))
                i += 1
            out.append("<screen>" + "\n".join(code) + "</screen>")
        elif line.startswith("## "):
            flush()
            if in_section:
                out.append("</sect1>")
            title = line[3:].strip()
            out.append(f'<sect1 id="{section_id(title)}">')
            out.append(f"<title>{inline(title)}</title>")
            in_section = True
        elif line.startswith("# "):
            flush()
            out.append(f"<title>{inline(line[2:].strip())}</title>")
        elif stripped.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].strip().startswith("|"):
                rows.append(table_cells(lines[i]))
                i += 1
            i -= 1
            head, body = rows[0], [r for r in rows[2:]]
            out.append("<informaltable><tgroup cols=\"%d\">" % len(head))
            out.append("<thead><row>" + "".join(f"<entry>{inline(c)}</entry>" for c in head) + "</row></thead>")
            out.append("<tbody>")
            out.extend("<row>" + "".join(f"<entry>{inline(c)}</entry>" for c in row) + "</row>" for row in body)
            out.append("</tbody></tgroup></informaltable>")
        elif line.startswith("- "):
            if paragraph:
                flush()
            items.append(line[2:].strip())
        elif not stripped:
            flush()
        elif items and line.startswith("  "):
            items[-1] += " " + stripped
        else:
            paragraph.append(stripped)
        i += 1
    flush()
    if in_section:
        out.append("</sect1>")
    return out


def main():
    with open(sys.argv[1], encoding="utf-8") as source:
        lines = source.readlines()
    print("<!-- SPDX-License-Identifier: GPL-2.0-or-later -->")
    print("<!-- Made from doc/server.md by scripts/md2docbook.py; edit the guide, not this file. -->")
    print(f'<chapter id="{CHAPTER_ID}">')
    print("\n".join(convert(lines)))
    print("</chapter>")


if __name__ == "__main__":
    main()
