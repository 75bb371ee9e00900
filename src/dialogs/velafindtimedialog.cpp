// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velafindtimedialog.h"

#include <KHelpClient>
#include <KLocalizedString>
#include <KMessageBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QVBoxLayout>

#include "app/velasettings.h"
#include "dialogs/veladayfindlayout.h"
#include "dialogs/velafindtimehost.h"
#include "dialogs/velafindtimepersonlist.h"
#include "dialogs/velafindtimewidget.h"
#include "model/velaclock.h"
#include "net/velarequest.h"
#include "views/veladaypicker.h"
#include "views/veladayview.h"
#include "views/velamainview.h"
#include "views/velaviewhost.h"
#include "widgets/uxdatetimewidget.h"

// Fetches busy times a week at a time and gathers them in one list that both the day display and
// the search read. A need for a week ends in requestEntries(), which notes its Monday and queues a
// Request; slotBusyReady() pairs replies with that queue in order, and slotEntries() stores them,
// redraws and emits newAccounts() so that a waiting search goes on. setAccounts() starts a new
// round by raising m_generation, which makes replies to older requests void. The proposal lives in
// the search widget's fields, from which slotOk() hands it on.
VelaFindTimeDialog::VelaFindTimeDialog(VelaEntry *entry, QWidget *parent, const char *name)
    : QDialog(parent)
    , m_entry(entry)
{
    setObjectName(name ? QLatin1String(name) : QStringLiteral("findTimeDialog"));
    setWindowTitle(i18n("Meeting Planner"));
    setModal(true);
    const VelaSettings *settings = getSettings();

    auto *layout = new QVBoxLayout(this);
    m_splitter1 = new QSplitter(Qt::Horizontal, this);
    m_splitter1->setObjectName(QStringLiteral("splitterFind1"));
    auto *left = new QFrame(m_splitter1);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    m_search = new VelaFindTimeWidget(this, left);
    m_search->setObjectName(QStringLiteral("findTimeWidget"));
    m_dayView = new VelaDayView(left, this, 2, "plannerDayView");
    // The proposal stays selected while the user looks at other weeks.
    m_dayView->setPermanentSelection(true);
    m_dayView->setWhatsThis(i18n("The busy times of the checked persons, one column each per day. Select a time with the mouse to propose it."));
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_dayView, 1);

    m_splitter2 = new QSplitter(Qt::Vertical, m_splitter1);
    m_splitter2->setObjectName(QStringLiteral("splitterFind2"));
    m_dayPicker = new VelaDayPicker(m_splitter2, "plannerDayPicker");
    m_dayPicker->setWhatsThis(i18n("Pick the week whose busy times are shown."));
    m_personList = new VelaFindTimePersonList(m_splitter2);
    m_personList->setWhatsThis(i18n("<p>List of attendees.</p><p>Uncheck the box before the name to deselect the attendee from search."));
    // The navigator needs its whole width; the column keeps it when the dialog grows.
    m_splitter2->setMinimumWidth(m_dayPicker->sizeHint().width());
    m_splitter1->setStretchFactor(0, 1);
    m_splitter1->setStretchFactor(1, 0);
    m_splitter2->setStretchFactor(0, 0);
    m_splitter2->setStretchFactor(1, 1);
    if (!settings->splitterSizesFind1.isEmpty())
        m_splitter1->setSizes(settings->splitterSizesFind1);
    if (!settings->splitterSizesFind2.isEmpty())
        m_splitter2->setSizes(settings->splitterSizesFind2);
    layout->addWidget(m_splitter1, 1);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Help | QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // With autoDefault off, OK does not become the default button by getting the focus, so a
    // Return key that the focused widget leaves alone presses Cancel.
    m_buttons->button(QDialogButtonBox::Ok)->setAutoDefault(false);
    m_buttons->button(QDialogButtonBox::Cancel)->setDefault(true);
    connect(m_buttons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, &VelaFindTimeDialog::slotOk);
    connect(m_buttons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, &VelaFindTimeDialog::slotCancel);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, [this] {
        KHelpClient::invokeHelp(helpTopic());
    });
    layout->addWidget(m_buttons);

    connect(m_dayPicker, &VelaDayPicker::dateChanged, this, &VelaFindTimeDialog::slotDateChanged);
    connect(m_dayView, &VelaDayView::selectionChanged, m_search, &VelaFindTimeWidget::slotSelectionChanged);
    connect(m_search->getStart(), &UxDateTimeWidget::dateChanged, this, &VelaFindTimeDialog::slotPropDateChanged);
    connect(m_search->getEnd(), &UxDateTimeWidget::dateChanged, this, &VelaFindTimeDialog::slotPropDateChanged);
    connect(this, &VelaFindTimeDialog::newAccounts, m_search, &VelaFindTimeWidget::slotContinue);
    connect(m_personList, &VelaFindTimePersonList::selectionChanged, this, &VelaFindTimeDialog::slotPersonListChanged);
    setHost(VelaFindTimeHost::find(this));

    if (settings->findTimeGeometry.isValid())
        resize(settings->findTimeGeometry);
    // The position (0, 0) stands for "nothing stored", so a dialog left exactly there is placed by
    // the window system next time.
    if (settings->findTimePosition != QPoint(0, 0))
        move(settings->findTimePosition);

    setEntry(entry);
    // No accounts are set yet, so this moves the display without asking the server; the first
    // request comes after setAccounts().
    setDate(VelaClock::today());
}

// Child widgets would otherwise be deleted by the base class, after this body has freed the
// entries; the display therefore has to go first.
VelaFindTimeDialog::~VelaFindTimeDialog()
{
    // The boxes of the display point into the busy entries.
    delete m_dayView;
    m_dayView = nullptr;
    if (m_busyEntries)
        qDeleteAll(*m_busyEntries);
    delete m_busyEntries;
    qDeleteAll(m_accounts);
}

QString VelaFindTimeDialog::helpTopic() const
{
    return QStringLiteral("kapp-planner-dialog");
}

VelaSettings *VelaFindTimeDialog::getSettings() const
{
    return VelaViewHost::settingsFor(this);
}

// Dropping the old connections first keeps a host that is set twice from delivering its replies
// twice. A null host is allowed: requestEntries() then reports that nothing was asked.
void VelaFindTimeDialog::setHost(VelaFindTimeHost *host)
{
    if (m_host)
        disconnect(m_host, nullptr, this, nullptr);
    m_host = host;
    if (!host)
        return;
    connect(host, &VelaFindTimeHost::busyReady, this, &VelaFindTimeDialog::slotBusyReady);
    connect(host, &VelaFindTimeHost::busyFailed, this, &VelaFindTimeDialog::slotBusyFailed);
}

// With a null entry the fields keep their times, and getEntries() has no entry of its own to leave
// out.
void VelaFindTimeDialog::setEntry(VelaEntry *entry)
{
    m_entry = entry;
    if (entry)
        m_search->setTimes(entry->start, entry->end, entry->notime);
}

void VelaFindTimeDialog::setTimes(const QDateTime &start, const QDateTime &end, bool noTime)
{
    m_search->setTimes(start, end, noTime);
}

// The order matters: the search stops before its data goes, and the old entries are freed only
// after the display has been rebuilt without them.
void VelaFindTimeDialog::setAccounts(const QList<VelaAccount *> &accounts)
{
    m_search->stopSearch();
    qDeleteAll(m_accounts);
    m_accounts.clear();
    for (const VelaAccount *account : accounts) {
        if (account)
            m_accounts.append(new VelaAccount(account));
    }
    // Replies still on their way belong to the earlier round and are dropped when they come.
    ++m_generation;
    // m_pending is deliberately not emptied: replies are matched by position, so the old requests
    // must still use up theirs. With two old requests and one new one open, the first two replies
    // are dropped and the third is kept.
    m_requestedWeeks.clear();
    m_unavailable.clear();
    VelaEntryList *old = m_busyEntries;
    m_busyEntries = nullptr;
    m_personList->setAccounts(m_accounts);
    slotDateChanged(getDate());
    // Rebuilds the display, so that no box points into the old entries any more.
    slotPersonListChanged();
    if (old)
        qDeleteAll(*old);
    delete old;
}

// dayOfWeek() runs from 1 for Monday to 7 for Sunday: a Thursday (4) goes back 3 days, a Sunday 6,
// a Monday none. An invalid date gives an invalid result.
QDate VelaFindTimeDialog::mondayOf(const QDate &date)
{
    return date.addDays(1 - date.dayOfWeek());
}

bool VelaFindTimeDialog::isPending(const QDate &monday) const
{
    for (const Request &r : m_pending) {
        if (r.generation == m_generation && r.monday == monday)
            return true;
    }
    return false;
}

// Requests of earlier rounds do not count, even though their replies are still to come.
bool VelaFindTimeDialog::isRetrieving() const
{
    for (const Request &r : m_pending) {
        if (r.generation == m_generation)
            return true;
    }
    return false;
}

// True means that there is no new reply to wait for, not that the data is there: the week may be
// on its way already, or the request may have been refused.
bool VelaFindTimeDialog::requestEntries(const QDate &date)
{
    if (!date.isValid())
        return true;
    // Weeks are known by their Monday: a week number alone recurs every year and
    // does not follow the Monday-to-Sunday week that is asked for.
    const QDate monday = mondayOf(date);
    if (m_requestedWeeks.contains(monday) || m_accounts.isEmpty())
        return true;
    QList<quint32> ids;
    // Accounts without an id are left out, and an id listed twice is sent once.
    for (const VelaAccount *account : std::as_const(m_accounts)) {
        if (account->id != 0 && !ids.contains(account->id))
            ids.append(account->id);
    }
    if (ids.isEmpty()) {
        // Nobody whose busy times the server knows: the week is free as far as anyone can tell.
        m_requestedWeeks.insert(monday);
        return true;
    }
    QString reason;
    // A refused week stays out of m_requestedWeeks, so the next need for it tries again. Without a
    // host the reason is empty and showUnavailable() stays silent.
    if (!m_host || !m_host->requestBusy(this, VelaRequest::userBusyData(ids, monday), &reason)) {
        m_unavailable = reason;
        return true;
    }
    // The week is noted only after the host has accepted it. The host must therefore answer later,
    // never from within requestBusy(), or slotBusyReady() would not find this request in the
    // queue.
    m_requestedWeeks.insert(monday);
    m_pending.append(Request{monday, m_generation});
    return false;
}

// Asking for a week not yet requested starts the request and returns an empty list; the display is
// filled when slotEntries() redraws it. The entries returned still belong to m_busyEntries, so
// callers must not delete them or keep them beyond the next setAccounts().
VelaEntryList VelaFindTimeDialog::getEntries(const QDate &date)
{
    VelaEntryList result;
    if (date.isValid() && !m_requestedWeeks.contains(mondayOf(date))) {
        requestEntries(date);
        return result;
    }
    if (!m_busyEntries)
        return result;
    // 0 means that there is no planned entry or that it has no id yet; nothing is left out then.
    const quint32 own = m_entry ? m_entry->globalid : 0;
    // An entry from 22:00 to 00:00 counts for its first day alone, while one that both starts and
    // ends at 00:00 stays on its day.
    const QDateTime midnight(date, QTime(0, 0));
    for (VelaEntry *e : std::as_const(*m_busyEntries)) {
        // The planned entry's own time does not block it.
        if (own != 0 && e->globalid == own)
            continue;
        if (date.isValid()) {
            // Both ends are inclusive: an entry from the 3rd to the 5th is returned for the 3rd,
            // the 4th and the 5th.
            if (e->start.date() > date || e->end.date() < date)
                continue;
            // Ending at midnight, it is over before this day begins.
            if (e->end == midnight && e->start < e->end)
                continue;
        }
        result.append(e);
    }
    return result;
}

// Adds to busy without clearing it, and only when the result is Ready.
VelaFindTimeSearch::DayState VelaFindTimeDialog::busyTimes(const QDate &date, QList<VelaTimeSlot> *busy)
{
    const QDate monday = mondayOf(date);
    // This check comes first because m_requestedWeeks also holds weeks whose reply is still out;
    // such a week would otherwise pass for one without busy times.
    if (isPending(monday))
        return VelaFindTimeSearch::Waiting;
    if (!m_requestedWeeks.contains(monday)) {
        if (!requestEntries(date))
            return VelaFindTimeSearch::Waiting;
        // requestEntries() also returns true when no account has an id, but then it has noted the
        // week, which goes on as Ready. A week still missing here was refused.
        if (!m_requestedWeeks.contains(monday))
            return VelaFindTimeSearch::Unavailable;
    }
    const VelaEntryList entries = getEntries(date);
    for (const VelaEntry *e : entries) {
        // Unchecked persons are left out of the search, as the person list says.
        if (m_columns.contains(e->user))
            busy->append(VelaTimeSlot{e->getStartTime(date), e->getEndTime(date)});
    }
    return VelaFindTimeSearch::Ready;
}

void VelaFindTimeDialog::showUnavailable()
{
    if (!m_unavailable.isEmpty())
        KMessageBox::information(this, m_unavailable);
}

VelaDayLayout *VelaFindTimeDialog::createLayout(VelaDay *column)
{
    Q_UNUSED(column)
    return new VelaDayFindLayout(this);
}

int VelaFindTimeDialog::getColumn(quint32 id) const
{
    return m_columns.value(id, -1);
}

// The accounts planned for come first; the host is asked only about ids that are not among them.
// With neither, the name is a null string.
QString VelaFindTimeDialog::getAccountName(quint32 id) const
{
    if (const VelaAccount *account = m_accounts.get(id))
        return account->name;
    return m_host ? m_host->getAccountName(id) : QString();
}

// The host's signal reaches every planner connected to it, so only the one that asked may touch
// the list; from there on the list and its entries are this dialog's to free.
void VelaFindTimeDialog::slotBusyReady(QObject *requester, VelaEntryList *entries)
{
    if (requester != this)
        return;
    // A reply that nothing was queued for gets a generation that cannot match, and is dropped like
    // an outdated one.
    const Request request = m_pending.isEmpty() ? Request{QDate(), m_generation - 1} : m_pending.takeFirst();
    if (request.generation != m_generation) {
        qDeleteAll(*entries);
        delete entries;
        return;
    }
    slotEntries(entries);
}

void VelaFindTimeDialog::slotBusyFailed(QObject *requester)
{
    if (requester != this)
        return;
    // Forgotten, so that the weeks are asked for again the next time they are needed.
    for (const Request &r : std::as_const(m_pending)) {
        if (r.generation == m_generation)
            m_requestedWeeks.remove(r.monday);
    }
    // A failure ends all of this planner's open requests, those of earlier rounds included. One
    // left in the queue would be paired with the reply to a later request.
    m_pending.clear();
    // No reply will come to wake a waiting search.
    m_search->stopSearch();
}

// Only the list object is deleted; its entries live on in m_busyEntries. They have to be stored
// before newAccounts() is emitted, since the search reads them when it goes on.
void VelaFindTimeDialog::slotEntries(VelaEntryList *entries)
{
    if (!entries)
        return;
    if (!m_busyEntries)
        m_busyEntries = new VelaEntryList;
    m_busyEntries->append(*entries);
    delete entries;
    m_dayView->updateView();
    Q_EMIT newAccounts();
}

void VelaFindTimeDialog::next()
{
    setDate(getDate().addDays(7));
}

void VelaFindTimeDialog::prev()
{
    setDate(getDate().addDays(-7));
}

void VelaFindTimeDialog::moveTo(int weeks)
{
    // Widened before multiplying, so that a large number of weeks cannot overflow an int. Negative
    // numbers go back.
    setDate(getDate().addDays(qint64(weeks) * 7));
}

void VelaFindTimeDialog::setDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_dayPicker->setDate(date);
    // Called directly so as not to depend on the picker's signal. If that has run the slot
    // already, the second run finds the same range and does not rebuild the columns.
    slotDateChanged(date);
}

QDate VelaFindTimeDialog::getDate() const
{
    return m_dayPicker->date();
}

void VelaFindTimeDialog::slotDateChanged(const QDate &date)
{
    if (!date.isValid())
        return;
    QDate first = date;
    int count = 7;
    // The bounds guarantee the display between one and seven columns, whatever the settings yield.
    if (m_search->isWorkDays())
        count = qBound(1, VelaMainView::getWorkWeek(getSettings(), first), 7);
    else
        first = mondayOf(date);
    m_dayPicker->setHighlight(first, count);
    // A search walks day by day through the same week; the columns are rebuilt only for a new range.
    if (first != m_shownFirst || count != m_shownCount) {
        m_shownFirst = first;
        m_shownCount = count;
        m_dayView->setRange(first, count);
    }
    // Requests go by the whole week of date, even when only its working days are shown.
    if (!m_accounts.isEmpty())
        requestEntries(date);
}

// Columns are numbered in the order of the checked persons, and a repeated id keeps its first
// column: ids 7, 9, 7, 4 give 7 column 0, 9 column 1 and 4 column 2, so three are visible.
void VelaFindTimeDialog::slotPersonListChanged()
{
    m_columns.clear();
    const VelaAccountList selected = m_personList->getSelected();
    for (const VelaAccount *account : selected) {
        if (!m_columns.contains(account->id))
            m_columns.insert(account->id, m_columns.size());
    }
    m_visibleCount = m_columns.size();
    m_dayView->updateView();
}

// A proposal without length, with start equal to end, clears the selection just as an invalid one
// does.
void VelaFindTimeDialog::slotPropDateChanged()
{
    const QDateTime start = m_search->getStart()->getDateTime();
    const QDateTime end = m_search->getEnd()->getDateTime();
    // Silent: the display must not send the selection back into the fields.
    if (start.isValid() && end.isValid() && start < end)
        m_dayView->setSelection(start, end, false, true);
    else
        m_dayView->clearSelection();
}

void VelaFindTimeDialog::polish()
{
    setDate(VelaClock::today());
    slotPropDateChanged();
}

void VelaFindTimeDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; the week the user had moved to is kept then.
    if (!event->spontaneous())
        polish();
}

void VelaFindTimeDialog::slotOk()
{
    const QDateTime start = m_search->getStart()->getDateTime();
    const QDateTime end = m_search->getEnd()->getDateTime();
    if (!start.isValid() || !end.isValid()) {
        KMessageBox::error(this, i18n("Please enter a valid date and time."));
        return;
    }
    // Equal times pass. After either message the dialog stays open with the fields as they were.
    if (start > end) {
        KMessageBox::error(this, i18n("Start time may not be later than end time."));
        return;
    }
    // Stopped before the proposal is handed over, so that no search runs on behind a closed
    // planner.
    m_search->stopSearch();
    Q_EMIT dateTimeChosen(start, end);
    storeOptions();
    accept();
}

void VelaFindTimeDialog::slotCancel()
{
    reject();
}

// Escape and closing the window end here as well as Cancel, so the layout is stored on these ways
// out too.
void VelaFindTimeDialog::reject()
{
    m_search->stopSearch();
    storeOptions();
    QDialog::reject();
}

void VelaFindTimeDialog::storeOptions()
{
    VelaSettings *settings = getSettings();
    settings->splitterSizesFind1 = m_splitter1->sizes();
    settings->splitterSizesFind2 = m_splitter2->sizes();
    // size() and pos() are the counterparts of the resize() and move() in the constructor: the
    // size excludes the window frame, the position includes it.
    settings->findTimeGeometry = size();
    settings->findTimePosition = pos();
}
