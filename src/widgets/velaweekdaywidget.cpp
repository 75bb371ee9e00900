// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/velaweekdaywidget.h"

#include <KLocalizedString>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QStyle>

// Builds one check box per weekday and translates between their states and lists of day numbers.
// The boxes are stored Monday to Sunday, so day n sits at index n - 1 whatever the locale; only
// the layout and the order of getList() depend on the week start, which is read once at
// construction.
VelaWeekDayWidget::VelaWeekDayWidget(QWidget *parent)
    : QWidget(parent)
    , m_mondayFirst(QLocale().firstDayOfWeek() == Qt::Monday)
{
    const QString labels[7] = {i18n("Mon"), i18n("Tue"), i18n("Wed"), i18n("Thu"), i18n("Fri"), i18n("Sat"), i18n("Sun")};
    for (int i = 0; i < 7; ++i) {
        m_boxes[i] = new QCheckBox(labels[i], this);
        m_boxes[i]->setObjectName(QStringLiteral("day%1").arg(i + 1));
    }

    auto layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
    if (!m_mondayFirst)
        layout->addWidget(m_boxes[6]);
    for (int i = 0; i < 6; ++i)
        layout->addWidget(m_boxes[i]);
    if (m_mondayFirst)
        layout->addWidget(m_boxes[6]);
}

QList<int> VelaWeekDayWidget::getList() const
{
    QList<int> list;
    // Sunday goes in before or after the loop to match the layout: with Wednesday and Sunday
    // checked the list is 7, 3 when Sunday comes first and 3, 7 otherwise.
    if (!m_mondayFirst && m_boxes[6]->isChecked())
        list.append(7);
    for (int day = 1; day <= 6; ++day) {
        if (m_boxes[day - 1]->isChecked())
            list.append(day);
    }
    if (m_mondayFirst && m_boxes[6]->isChecked())
        list.append(7);
    return list;
}

void VelaWeekDayWidget::setList(const QList<int> &list)
{
    for (int day : list) {
        // The range check guards the array index.
        if (day >= 1 && day <= 7)
            m_boxes[day - 1]->setChecked(true);
    }
}

QCheckBox *VelaWeekDayWidget::getBox(int day) const
{
    if (day < 1 || day > 7)
        return nullptr;
    return m_boxes[day - 1];
}

bool VelaWeekDayWidget::weekStartsOnMonday() const
{
    return m_mondayFirst;
}
