#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""No user-visible text escapes translation, and KI18n is the one mechanism.

    testliterals.py SOURCE_DIR...
    testliterals.py --self-test FIXTURE

Flags, in the C++ sources: a text with words given as a literal (bare, or in
QStringLiteral, QLatin1String, QString::fromLatin1/fromUtf8) to the setters of
visible texts or to a QMessageBox / KMessageBox call; and any Qt translation
call (tr(), QCoreApplication::translate()), which would bypass the catalogue.
A line may opt out with a comment "i18n: not shown" (for texts that are data).
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1]))
from scripttest import finish  # noqa: E402

WRAP = r'(?:QStringLiteral|QLatin1String|QString::fromLatin1|QString::fromUtf8|QString)\s*\(\s*'
STRING = r'"(?:[^"\\]|\\.)*"'
SETTER = re.compile(r'\b(setText|setToolTip|setWhatsThis|setWindowTitle|setStatusTip|setPlaceholderText|setTitle|setLabelText|'
                    r'setPlainText|setHtml|showMessage|addTab|setTabText|setHeaderLabels?|addItems?)\s*\(\s*(?:' + WRAP + r')?(' + STRING + ')')
MESSAGE_BOX = re.compile(r'\b(?:QMessageBox|KMessageBox)::\w+\s*\(')
LITERAL = re.compile(STRING)
TRANSLATED = re.compile(r'\b\w*i18n\w*\s*\(\s*(?:' + STRING + r'\s*,\s*)*' + STRING)
QT_TRANSLATION = re.compile(r'(?<![\w.>:])tr\s*\(\s*"|QCoreApplication::translate\s*\(|QObject::tr\s*\(|\bqtTrId\s*\(')
OPT_OUT = "i18n: not shown"


def words(literal):
    """Whether a literal holds words a user reads (markup and placeholders aside)."""
    return re.search(r"[A-Za-z]{2}", re.sub(r"<[^>]*>|%\d", "", literal)) is not None


def sentence(literal):
    """Whether a literal in a message box reads as text rather than as an icon
    name or a "don't ask again" key: words with a space, or one capitalised word."""
    body = literal[1:-1]
    return words(literal) and (" " in body or re.fullmatch(r"[A-Z][a-z]+[.!?:]?", body) is not None)


def call_arguments(text, start):
    """The text of the call's arguments, from just after its '('."""
    depth, i = 1, start
    while i < len(text) and depth:
        if text[i] == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        elif text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
        i += 1
    return text[start:i - 1]


def scan(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    lines = text.splitlines()
    found = []

    def report(offset, what):
        number = text.count("\n", 0, offset) + 1
        if OPT_OUT not in lines[number - 1]:
            found.append(f"{path}:{number}: {what}: {lines[number - 1].strip()}")

    for match in SETTER.finditer(text):
        if words(match.group(2)):
            report(match.start(), f"untranslated text given to {match.group(1)}()")
    for match in MESSAGE_BOX.finditer(text):
        # What remains of the arguments once the translated texts are blanked out.
        arguments = TRANSLATED.sub(lambda m: " " * len(m.group(0)), call_arguments(text, match.end()))
        for literal in LITERAL.finditer(arguments):
            if sentence(literal.group(0)):
                report(match.end() + literal.start(), "untranslated text in a message box")
    for match in QT_TRANSLATION.finditer(text):
        report(match.start(), "Qt translation call; use KI18n (i18n, i18nc, i18np, i18ncp)")
    return found


def self_test(fixture):
    """The scan flags exactly the lines of the fixture marked "// flagged"."""
    path = pathlib.Path(fixture)
    lines = path.read_text(encoding="utf-8").splitlines()
    expected = {n for n, line in enumerate(lines, 1) if line.rstrip().endswith("// flagged")}
    flagged = {int(found.split(":")[1]) for found in scan(path)}
    if flagged != expected:
        sys.exit(f"FAIL: the scan flags lines {sorted(flagged)} of {fixture}, expected {sorted(expected)}")
    print(f"PASS: the scan flags the {len(expected)} marked lines of {fixture} and no other")


def main():
    if sys.argv[1] == "--self-test":
        return self_test(sys.argv[2])
    sources = [p for folder in sys.argv[1:] for p in sorted(pathlib.Path(folder).rglob("*")) if p.suffix in (".cpp", ".h")]
    if not sources:
        sys.exit("no sources found in " + ", ".join(sys.argv[1:]))
    finish([line for path in sources for line in scan(path)], f"{len(sources)} sources: every visible text goes through KI18n")


if __name__ == "__main__":
    main()
