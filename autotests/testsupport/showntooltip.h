// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef SHOWNTOOLTIP_H
#define SHOWNTOOLTIP_H

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

/// The tool tip shown when the pointer rests on the centre of widget: the widget's or a parent's, empty when none takes the event.
inline QString shownToolTip(QWidget *widget)
{
    const QPoint centre = widget->rect().center();
    QHelpEvent event(QEvent::ToolTip, centre, widget->mapToGlobal(centre));
    QApplication::sendEvent(widget, &event);
    return event.isAccepted() ? QToolTip::text() : QString();
}

#endif
