// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velafindtimewidget.h"

#include <KComboBox>
#include <KLineEdit>
#include <KLocalizedString>
#include <KMessageBox>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include "app/velasettings.h"
#include "dialogs/velafindtimedialog.h"
#include "model/velaclock.h"
#include "widgets/uxdatetimewidget.h"
#include "widgets/uxtimeinput.h"

namespace
{
/// A time field: the date part holds a fixed date and stays hidden.
UxDateTimeWidget *timeField(QWidget *parent, const QTime &time)
{
    auto *field = new UxDateTimeWidget(parent);
    // getQuery() reads only the time of these fields; the date is there because a QDateTime
    // without a valid date is itself invalid.
    field->setDateTime(QDateTime(QDate(2000, 1, 3), time));
    field->hideDate(true);
    return field;
}

QLabel *label(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}
}

// Builds the controls row by row in one grid. Qt's default tab order follows the order of
// creation, so moving a block also changes how the keyboard walks the fields. The dialog must
// outlive this widget, which goes back to it for settings, busy times and the day shown.
VelaFindTimeWidget::VelaFindTimeWidget(VelaFindTimeDialog *dialog, QWidget *parent)
    : QWidget(parent)
    , m_dialog(dialog)
{
    const VelaSettings *settings = dialog->getSettings();
    auto *grid = new QGridLayout(this);

    // Length
    m_length = new QSpinBox(this);
    m_length->setObjectName(QStringLiteral("lengthBox"));
    m_length->setRange(1, 99);
    m_unit = new KComboBox(this);
    m_unit->setObjectName(QStringLiteral("unitChooser"));
    // The order must match VelaFindTimeSearch::Unit, because setTimes() and getQuery() use the
    // index as the unit: 0 for hours, 1 for days.
    m_unit->addItems({i18n("hour(s)"), i18n("day(s)")});
    const QString lengthHelp = i18n("Planned appointment length in hours or days.");
    m_length->setWhatsThis(lengthHelp);
    m_unit->setWhatsThis(lengthHelp);
    auto *lengthRow = new QHBoxLayout;
    lengthRow->addWidget(m_length);
    lengthRow->addWidget(m_unit);
    lengthRow->addStretch(1);
    auto *lengthLabel = label(i18n("Find free time for"), m_length, this);
    lengthLabel->setWhatsThis(lengthHelp);
    grid->addWidget(lengthLabel, 0, 0);
    grid->addLayout(lengthRow, 0, 1);

    // Earliest beginning and latest end
    m_earliest = timeField(this, settings->workdayBegin.isValid() ? settings->workdayBegin : QTime(8, 0));
    m_earliest->setObjectName(QStringLiteral("earliestField"));
    m_earliest->setWhatsThis(i18n("Earliest starting time for the meeting."));
    m_latest = timeField(this, settings->workdayEnd.isValid() ? settings->workdayEnd : QTime(17, 0));
    m_latest->setObjectName(QStringLiteral("latestField"));
    m_latest->setWhatsThis(i18n("Latest ending time for the meeting."));
    grid->addWidget(label(i18n("Begin earliest at"), m_earliest->getTimeInput(), this), 1, 0);
    grid->addWidget(m_earliest, 1, 1, Qt::AlignLeft);
    grid->addWidget(label(i18n("End latest by"), m_latest->getTimeInput(), this), 1, 2);
    grid->addWidget(m_latest, 1, 3, Qt::AlignLeft);

    // First day, working days, the button
    m_searchFrom = new UxDateTimeWidget(this);
    m_searchFrom->setObjectName(QStringLiteral("searchFromField"));
    m_searchFrom->setDate(VelaClock::today());
    m_searchFrom->setWhatsThis(i18n("First date to look for a suitable time."));
    grid->addWidget(label(i18n("Start search from"), m_searchFrom->getDateEdit(), this), 2, 0);
    grid->addWidget(m_searchFrom, 2, 1, Qt::AlignLeft);
    m_workDays = new QCheckBox(i18n("Working days only"), this);
    m_workDays->setObjectName(QStringLiteral("workDaysBox"));
    m_workDays->setChecked(true);
    m_workDays->setWhatsThis(i18n("When checked, the meeting is planned on working days only."));
    // clicked, unlike toggled, is not emitted by setChecked(), so setting the box from code does
    // not refresh the dialog.
    connect(m_workDays, &QCheckBox::clicked, this, &VelaFindTimeWidget::slotWorkDaysClicked);
    grid->addWidget(m_workDays, 2, 2);
    m_findButton = new QPushButton(i18n("&Find next"), this);
    m_findButton->setObjectName(QStringLiteral("findButton"));
    // Keeps Enter in one of the dialog's fields from pressing this button and starting a search.
    m_findButton->setAutoDefault(false);
    m_findButton->setToolTip(i18n("Find next free appointment time."));
    m_findButton->setWhatsThis(i18n("Looks for the next time, from the day to start from on, at which every checked person is free for the whole length."));
    connect(m_findButton, &QPushButton::clicked, this, &VelaFindTimeWidget::slotFind);
    grid->addWidget(m_findButton, 2, 3, Qt::AlignLeft);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    grid->addWidget(line, 3, 0, 1, 5);

    // The proposal
    m_propStart = new UxDateTimeWidget(this);
    m_propStart->setObjectName(QStringLiteral("proposalStart"));
    m_propStart->setWhatsThis(i18n("Start time for the proposed appointment."));
    m_propEnd = new UxDateTimeWidget(this);
    m_propEnd->setObjectName(QStringLiteral("proposalEnd"));
    m_propEnd->setWhatsThis(i18n("Ending time for the proposed appointment."));
    grid->addWidget(label(i18n("Proposed appointment starts at"), m_propStart->getDateEdit(), this), 4, 0);
    grid->addWidget(m_propStart, 4, 1, 1, 3, Qt::AlignLeft);
    grid->addWidget(label(i18n(" Ends at"), m_propEnd->getDateEdit(), this), 5, 0);
    grid->addWidget(m_propEnd, 5, 1, 1, 3, Qt::AlignLeft);
    // Column 4 holds no field; it takes the spare width so that the controls stay together on the
    // left.
    grid->setColumnStretch(4, 1);
    // A date with its calendar button and a time, side by side, at their natural widths.
    for (UxDateTimeWidget *field : {m_propStart, m_propEnd})
        field->setMinimumWidth(field->sizeHint().width());
}

void VelaFindTimeWidget::setTimes(const QDateTime &start, const QDateTime &end, bool noTime)
{
    // A paused search would otherwise resume in slotContinue() and overwrite the proposal set
    // below.
    stopSearch();
    // Whole hours, rounded down: 90 minutes give 1. An end before the start counts as 0, and a
    // missing start or end as one hour.
    const qint64 hours = start.isValid() && end.isValid() ? qMax<qint64>(0, start.secsTo(end)) / 3600 : 1;
    int number = 1;
    int unit = VelaFindTimeSearch::Hours;
    if (noTime) {
        // A whole-day entry runs to 23:59 of its last day: count its days, not its hours.
        unit = VelaFindTimeSearch::Days;
        // Both end days count: Monday 0:00 to Tuesday 23:59 is one day apart, plus 1, so 2 days.
        number = start.isValid() && end.isValid() ? int(start.date().daysTo(end.date())) + 1 : 1;
    } else if (hours > 23) {
        unit = VelaFindTimeSearch::Days;
        // Rounded down to full days: 24 to 47 hours give 1, 50 hours give 2.
        number = int(hours / 24);
    } else {
        // The length is counted in whole hours; a shorter appointment looks for one hour.
        number = int(hours);
    }
    m_unit->setCurrentIndex(unit);
    // The lower bound turns the 0 of an appointment under one hour into 1; lengths above 99 are
    // cut to 99.
    m_length->setValue(qBound(m_length->minimum(), number, m_length->maximum()));
    m_searchFrom->setDate(start.isValid() ? start.date() : VelaClock::today());
    m_propStart->setDateTime(start);
    m_propEnd->setDateTime(end);
}

bool VelaFindTimeWidget::isWorkDays() const
{
    return m_workDays->isChecked();
}

VelaFindTimeSearch::Query VelaFindTimeWidget::getQuery() const
{
    VelaFindTimeSearch::Query query;
    query.number = m_length->value();
    // Any index other than that of days, including -1 for no choice, is taken as hours.
    query.unit = m_unit->currentIndex() == VelaFindTimeSearch::Days ? VelaFindTimeSearch::Days : VelaFindTimeSearch::Hours;
    query.earliest = m_earliest->getTime();
    query.latest = m_latest->getTime();
    query.searchFrom = m_searchFrom->getDate();
    query.proposalDate = m_propStart->getDate();
    query.workDaysOnly = isWorkDays();
    // The horizon is not set here, so the search keeps its default of 365 days after today.
    query.today = VelaClock::today();
    return query;
}

void VelaFindTimeWidget::slotFind()
{
    const VelaFindTimeSearch::Query query = getQuery();
    if (!query.searchFrom.isValid() || !query.earliest.isValid() || !query.latest.isValid()) {
        KMessageBox::error(this, i18n("Please enter a valid date and time."));
        return;
    }
    // A window that is merely too short passes this test: 8:00 to 10:00 with a length of 3 hours
    // goes on to the search, which answers NotFound.
    if (query.earliest >= query.latest) {
        KMessageBox::error(this, i18n("The earliest beginning must be before the latest end."));
        return;
    }
    // The button stays disabled through every pause, so a second click cannot restart the count of
    // days; finishSearch() enables it again.
    m_findButton->setEnabled(false);
    m_searching = true;
    // Each click starts a new run of free days, while slotContinue() keeps the count so that a run
    // can span a pause.
    m_dayCount = 0;
    // With a proposal from 10:00 to 11:00 on the day to search from, the search resumes at 11:00
    // and may offer 11:00 to 12:00 next. A proposal on another day, or one without a valid end,
    // makes it start at the earliest beginning.
    const QDateTime propStart = m_propStart->getDateTime();
    const QDateTime propEnd = m_propEnd->getDateTime();
    // On the proposal's own day the search goes on after the proposal.
    if (query.searchFrom != propStart.date() || !propEnd.isValid())
        searchFreeTime(query.searchFrom, QTime());
    else
        searchFreeTime(propEnd.date(), propEnd.time());
}

void VelaFindTimeWidget::slotContinue()
{
    // Once a search has finished or been stopped, this call has no effect. Otherwise the day that
    // caused the pause is asked for again, now that its busy times may be there.
    if (m_searching)
        searchFreeTime(m_continueDate, m_continueTime);
}

// Runs the search until it ends or has to wait, then acts on the result. The controls are read
// afresh on each call, so changes made during a pause apply from the day on which it resumes. The
// callbacks capture this and settings, which is enough because search() uses them only before it
// returns.
void VelaFindTimeWidget::searchFreeTime(const QDate &date, const QTime &time)
{
    const VelaSettings *settings = m_dialog->getSettings();
    VelaFindTimeSearch::Calendar calendar;
    calendar.isWorkingDay = [settings](const QDate &d) {
        return settings->isWorkingDay(d);
    };
    calendar.busyTimes = [this](const QDate &d, QList<VelaTimeSlot> *busy) {
        return m_dialog->busyTimes(d, busy);
    };
    // The dialog is moved to each day examined, so it ends up on the last one looked at.
    calendar.visit = [this](const QDate &d) {
        m_dialog->setDate(d);
    };
    // Set here as well as in slotFind(), since this method is public and slotContinue() resumes
    // only while the flag is set.
    m_searching = true;
    const VelaFindTimeSearch::Result result = VelaFindTimeSearch::search(getQuery(), date, time, m_dayCount, calendar);
    switch (result.status) {
    case VelaFindTimeSearch::Found:
        m_propStart->setDateTime(result.start);
        m_propEnd->setDateTime(result.end);
        // Moving the first day to the proposal lets the next click in slotFind() continue after it
        // instead of finding the same time again.
        m_searchFrom->setDate(result.start.date());
        m_dialog->slotPropDateChanged();
        finishSearch();
        break;
    case VelaFindTimeSearch::Paused:
        // m_searching stays true and the button disabled until slotContinue() or stopSearch() is
        // called. The time is null unless the pause fell on the day to search from.
        m_continueDate = result.continueDate;
        m_continueTime = result.continueTime;
        break;
    case VelaFindTimeSearch::Failed:
        // Closed before the dialog is told, so that anything it does in response already sees
        // isSearching() as false.
        finishSearch();
        m_dialog->showUnavailable();
        break;
    // The old proposal and the first day stay as they were; only the button comes back.
    case VelaFindTimeSearch::NotFound:
        finishSearch();
        break;
    }
}

void VelaFindTimeWidget::stopSearch()
{
    if (m_searching)
        finishSearch();
}

void VelaFindTimeWidget::finishSearch()
{
    m_searching = false;
    m_findButton->setEnabled(true);
}

// Takes over a time chosen elsewhere as the proposal. The day to search from is left alone, so the
// next search continues after this time only if it starts on that day.
void VelaFindTimeWidget::slotSelectionChanged(const QDateTime &start, const QDateTime &end)
{
    m_propStart->setDateTime(start);
    m_propEnd->setDateTime(end);
}

void VelaFindTimeWidget::slotWorkDaysClicked()
{
    // The date is unchanged; passing it again makes the dialog run setDate() with the new state of
    // the box, which isWorkDays() now reports.
    m_dialog->setDate(m_dialog->getDate());
}
