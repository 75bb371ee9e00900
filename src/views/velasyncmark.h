// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASYNCMARK_H
#define VELASYNCMARK_H

#include <QString>

class QPainter;
class QRect;
class QWidget;
class VelaEntry;

/**
 * The small mark on an entry box whose changes have not reached the server
 * yet, so the user can see what a synchronisation still has to carry.
 */
class VelaSyncMark
{
public:
    /// Diameter of the mark in pixels.
    static constexpr int Size = 7;

    /// True when the box's entry (for an occurrence: its recurring entry) has
    /// unconfirmed changes and the window synchronises with a server at all.
    static bool isPending(const QWidget *box, const VelaEntry *entry);
    /// Paints the mark in the top right corner of rect.
    static void paint(QPainter &painter, const QRect &rect);
    /// The sentence added to a box's tool tip while the mark shows.
    static QString toolTipText();
};

#endif
