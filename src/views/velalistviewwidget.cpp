// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velalistviewwidget.h"

#include <KLocalizedString>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QStyle>

#include "model/velaclock.h"
#include "widgets/uxdatetimewidget.h"

// Holds the date range of the event list and announces it when the user edits either date. m_start
// and m_end are the range itself: dateChanged copies an edited field into them, while setFilter
// sets them first and then writes both fields without a signal.
VelaListViewWidget::VelaListViewWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *box = new QHBoxLayout(this);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    box->setContentsMargins(margin, margin, margin, margin);
    box->setSpacing(0);

    m_start = VelaClock::today();
    m_end = m_start.addDays(31);
    m_startInput = new UxDateTimeWidget(this);
    m_startInput->setObjectName(QStringLiteral("filterStart"));
    m_startInput->setDate(m_start);
    m_endInput = new UxDateTimeWidget(this);
    m_endInput->setObjectName(QStringLiteral("filterEnd"));
    m_endInput->setDate(m_end);

    auto *startLabel = new QLabel(i18n("Filter start date:"), this);
    startLabel->setBuddy(m_startInput);
    auto *endLabel = new QLabel(i18n("End date:"), this);
    endLabel->setBuddy(m_endInput);
    box->addWidget(startLabel);
    box->addWidget(m_startInput);
    box->addStretch(1);
    box->addWidget(endLabel);
    box->addWidget(m_endInput);
    box->addStretch(10);

    // Connected last, so that filling the fields above announces nothing.
    connect(m_startInput, &UxDateTimeWidget::dateChanged, this, &VelaListViewWidget::dateChanged);
    connect(m_endInput, &UxDateTimeWidget::dateChanged, this, &VelaListViewWidget::dateChanged);
}

void VelaListViewWidget::setFilter(const QDate &date)
{
    if (!date.isValid())
        return;
    // Taken before m_start changes. A range of 1 to 11 June has a span of 10, so 5 July gives 5 to
    // 15 July.
    const qint64 span = m_start.daysTo(m_end);
    // Without the blockers, writing the fields could come back through dateChanged and emit
    // filterChanged.
    const QSignalBlocker startBlocker(m_startInput);
    const QSignalBlocker endBlocker(m_endInput);
    m_start = date;
    m_end = date.addDays(span);
    m_startInput->setDate(m_start);
    m_endInput->setDate(m_end);
}

void VelaListViewWidget::dateChanged(const QDateTime &oldDate, const QDateTime &newDate)
{
    Q_UNUSED(oldDate);
    // The inputs announce only dates that read; a field being typed in keeps the last one.
    const QDate date = newDate.date();
    if (!date.isValid())
        return;
    // The sender tells which end was edited. The order of the two dates is not checked here.
    if (sender() == m_startInput)
        m_start = date;
    else if (sender() == m_endInput)
        m_end = date;
    else
        return;
    Q_EMIT filterChanged();
}
