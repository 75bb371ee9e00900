// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/veladayfindlayout.h"

#include <QColor>

#include "dialogs/velafindtimedialog.h"
#include "model/velaentry.h"
#include "views/veladay.h"
#include "views/veladayentry.h"

// Lays out the busy times of one planner day side by side, one strip for each visible person.
// setGeometry() asks the dialog which strip belongs to a box's owner, hides the boxes that have
// none, and lets calcGeometry() turn the entry's times into a rectangle. Once the dialog is gone
// the count is 0 and the boxes with an entry are hidden.
VelaDayFindLayout::VelaDayFindLayout(VelaFindTimeDialog *dialog, QWidget *parent)
    : VelaDayLayout(parent)
    , m_dialog(dialog)
{
}

void VelaDayFindLayout::setGeometry(const QRect &r)
{
    QLayout::setGeometry(r);
    const int count = m_dialog ? m_dialog->getVisibleCount() : 0;
    const int h = columnHourHeight();
    for (int i = 0; i < this->count(); ++i) {
        auto *box = qobject_cast<VelaDayEntry *>(itemAt(i)->widget());
        // Boxes without an entry are a rebuilt column's leftovers on their way out.
        if (!box || !box->getEntry())
            continue;
        // With a count of 0 the dialog is not asked, which also covers a null m_dialog.
        const int column = count > 0 ? m_dialog->getColumn(int(box->getEntry()->user)) : -1;
        if (column < 0) {
            box->hide();
            continue;
        }
        box->setBgColor(column % 2 == 0 ? QColor(Qt::lightGray) : QColor(Qt::white));
        // A rebuilt column gives its boxes other busy times. Names come from the server: shown as text, never as markup.
        const QString name = m_dialog->getAccountName(box->getEntry()->user);
        box->setToolTip(name.isEmpty() ? QString() : QStringLiteral("<qt>") + name.toHtmlEscaped() + QStringLiteral("</qt>"));
        box->setGeometry(calcGeometry(r, h, box->getEntry(), box->getDate(), column, count));
        box->show();
        box->update();
    }
}

QRect VelaDayFindLayout::calcGeometry(const QRect &r, int hourHeight, const VelaEntry *entry, const QDate &date, int column, int count)
{
    const QTime s = entry->getStartTime(date);
    const QTime e = entry->getEndTime(date);
    const int y = r.top() + pixelsPerInterval(s.hour() * 60, hourHeight) + pixelsPerInterval(s.minute(), hourHeight);
    // Length in minutes: 9:30 to 10:15 is 2700 seconds, so 45.
    const int height = pixelsPerInterval(s.secsTo(e) / 60, hourHeight);
    // Integer division: 302 pixels for 4 persons give strips of 75, and 2 pixels stay free at the
    // right. qMax() prevents a division by zero.
    const int w = r.width() / qMax(1, count);
    return QRect(r.left() + column * w, y, w, height);
}
