#! /usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# The message template orvia.pot, as KDE's translation scripts run it
# (they set EXTRACTRC, XGETTEXT and podir); `make pot` runs it here through
# scripts/extract-messages.sh.
$EXTRACTRC $(find src -name '*.rc' -o -name '*.ui' | sort) >> rc.cpp
$XGETTEXT $(find src server -name '*.cpp' -o -name '*.h' | sort) rc.cpp -o $podir/orvia.pot
rm -f rc.cpp
