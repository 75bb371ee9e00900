// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velasyncmark.h"

#include "app/velasettings.h"
#include "document/veladoc.h"
#include "model/velaentry.h"
#include "views/velaviewhost.h"

#include <KLocalizedString>

#include <QPainter>
#include <QRect>

bool VelaSyncMark::isPending(const QWidget *box, const VelaEntry *entry)
{
    if (!entry)
        return false;
    VelaViewHost *host = VelaViewHost::find(box);
    const VelaSettings *settings = VelaViewHost::settingsFor(box);
    // Without a server every entry stays dirty for ever; the mark would only be noise.
    if (!host || !settings || settings->server.isEmpty())
        return false;
    // Occurrences are never dirty themselves; their recurring entry carries the change.
    if (entry->isInstance()) {
        const VelaDoc *doc = host->getDocument();
        entry = doc ? doc->getEntry(entry->parentId) : nullptr;
    }
    return entry && entry->dirty != 0;
}

void VelaSyncMark::paint(QPainter &painter, const QRect &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 70, 0), 1));
    painter.setBrush(QColor(255, 170, 0));
    painter.drawEllipse(QRect(rect.right() - Size - 2, rect.top() + 3, Size, Size));
    painter.restore();
}

QString VelaSyncMark::toolTipText()
{
    return i18n("Not yet synchronised with the server");
}
