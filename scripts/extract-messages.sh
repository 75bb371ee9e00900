#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Runs Messages.sh as KDE's translation scripts do, with Debian's gettext:
# writes OUTDIR/orvia.pot (default build/po).
#   scripts/extract-messages.sh [OUTDIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
podir=$(mkdir -p "${1:-$root/build/po}" && cd "${1:-$root/build/po}" && pwd)
# The keywords of KDE's scripts: every KI18n call, with its context and plural.
XGETTEXT="xgettext --copyright-holder=The_Orvia_developers --package-name=orvia --from-code=UTF-8 -C --kde \
 -ci18n -ki18n:1 -ki18nc:1c,2 -ki18np:1,2 -ki18ncp:1c,2,3 -kki18n:1 -kki18nc:1c,2 -kki18np:1,2 -kki18ncp:1c,2,3 \
 -kxi18n:1 -kxi18nc:1c,2 -kxi18np:1,2 -kxi18ncp:1c,2,3 -kkxi18n:1 -kkxi18nc:1c,2 -kkxi18np:1,2 -kkxi18ncp:1c,2,3 \
 -kI18N_NOOP:1 -kI18NC_NOOP:1c,2 -kI18N_NOOP2:1c,2 -kI18N_NOOP2_NOSTRIP:1c,2 -ktr2i18n:1 -ktr2xi18n:1"
# KDE's extractrc where it is installed, else the small one of this repository.
EXTRACTRC=$(command -v extractrc || echo "python3 $root/scripts/extractrc.py")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Messages.sh runs in a copy of the sources, as the translation scripts run it in a checkout, and leaves its rc.cpp there.
cp -r "$root/Messages.sh" "$root/src" "$root/server" "$work/"
(cd "$work" && EXTRACTRC="$EXTRACTRC" XGETTEXT="$XGETTEXT" podir="$podir" bash Messages.sh)
echo "$podir/orvia.pot"
