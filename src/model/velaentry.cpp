// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/velaentry.h"

#include <KLocalizedString>
#include <QDataStream>

#include "model/velaformat.h"
#include "model/velarecurrence.h"
#include "model/velastream.h"
#include "model/velawire.h"

#include <atomic>

namespace
{
// Entries are built in the server's worker threads too.
std::atomic<quint64> s_datesRevision{0};
}

// Holds the data of one calendar entry and keeps account ownership, generated instances and a date
// revision in step with it. Plain copies share the account pointers without owning them, and
// destruction deletes accounts only where ownsAccounts is set. Date setters and the dropping of
// instances take a new number from one process-wide counter. A stream record is read whole into a
// temporary before the entry changes, and updRecurrence() then takes up the new rule.
VelaEntry::VelaEntry() = default;

// A to-do starts without a time of day, and a new entry starts dirty. The revision stays 0 until a
// date function is called.
VelaEntry::VelaEntry(quint32 localid, int type, const QDateTime &start, const QDateTime &end)
    : localid(localid)
    , dirty(1)
    , type(type)
    , notime(type == VelaWire::Todo)
    , start(start)
    , end(end)
{
}

VelaEntry::VelaEntry(const VelaEntry *source, bool deep)
    : VelaEntry(*source)
{
    // The delegated copy has left this list holding the source's pointers. Clearing it drops those
    // pointers without deleting the accounts, which are then cloned one by one.
    if (deep && !source->accounts.isEmpty()) {
        accounts.clear();
        for (const VelaAccount *account : source->accounts)
            accounts.append(new VelaAccount(account));
    }
    // A deep copy owns its list even when it is empty, so accounts added later are deleted with
    // it. A shallow copy must not use its accounts after their owner has deleted them.
    ownsAccounts = deep;
}

// The expansion is left out, so a copy carries the rule's fields but no instances. A new field
// must be added to this list too, or copies will silently get its default value.
VelaEntry::VelaEntry(const VelaEntry &other)
    : localid(other.localid)
    , globalid(other.globalid)
    , user(other.user)
    , dirty(other.dirty)
    , type(other.type)
    , access(other.access)
    , display(other.display)
    , priority(other.priority)
    , notime(other.notime)
    , complete(other.complete)
    , reminder(other.reminder)
    , reminderfired(other.reminderfired)
    , accounts(other.accounts)
    , recurringtype(other.recurringtype)
    , parentId(other.parentId)
    , occurevery(other.occurevery)
    , occurdays(other.occurdays)
    , occurdaynumber(other.occurdaynumber)
    , occurenddate(other.occurenddate)
    , occurendcount(other.occurendcount)
    , title(other.title)
    , description(other.description)
    , start(other.start)
    , end(other.end)
    , ownsAccounts(false)
    , m_datesRevision(other.m_datesRevision)
{
}

VelaEntry::~VelaEntry()
{
    deleteOwned();
}

void VelaEntry::deleteOwned()
{
    if (ownsAccounts)
        qDeleteAll(accounts);
    // Shared pointers are dropped here without being deleted.
    accounts.clear();
    deleteInstances();
}

void VelaEntry::deleteInstances()
{
    // An entry without an expansion returns before taking a revision, so destroying an ordinary
    // entry does not look like a date change.
    if (!m_expansion)
        return;
    touchDates();
    // Pointers handed out earlier by instance() or instances() dangle from here on.
    for (const auto &made : m_expansion->made)
        delete made.second;
    m_expansion.reset();
}

void VelaEntry::init()
{
    // While parentId still tells whether this is an instance.
    touchDates();
    // Must run before ownsAccounts is set to true below; otherwise an entry that shared its
    // accounts would delete those of another owner.
    deleteOwned();
    localid = 0;
    globalid = 0;
    user = 0;
    dirty = 0;
    type = 0;
    access = 0;
    display = 0;
    priority = 0;
    notime = false;
    complete = false;
    reminder = 0;
    reminderfired = false;
    recurringtype = 0;
    parentId = 0;
    occurevery = 0;
    occurdays.clear();
    occurdaynumber = 0;
    occurenddate = QDate();
    occurendcount = 0;
    title = QString();
    description = QString();
    start = QDateTime();
    end = QDateTime();
    ownsAccounts = true;
}

void VelaEntry::setTitle(const QString &title)
{
    this->title = title;
    uDirty(1);
}

void VelaEntry::setDescription(const QString &description)
{
    this->description = description;
    uDirty(1);
}

quint64 VelaEntry::lastDatesRevision()
{
    return s_datesRevision.load(std::memory_order_relaxed);
}

void VelaEntry::touchDates()
{
    // fetch_add() returns the old value, so the first stamp is 1. Relaxed order is enough to make
    // the numbers distinct, but it does not publish the changed dates to other threads.
    const quint64 revision = s_datesRevision.fetch_add(1, std::memory_order_relaxed) + 1;
    // Keeps the low 32 bits, so the stamp after 4294967295 is 0 while the shared counter goes on.
    m_datesRevision = quint32(revision);
}

void VelaEntry::setStart(const QDateTime &start)
{
    touchDates();
    this->start = start;
    uDirty(1);
}

void VelaEntry::setEnd(const QDateTime &end)
{
    touchDates();
    this->end = end;
    uDirty(1);
}

void VelaEntry::uDirty(int d)
{
    // Generated instances are left as they are, so setting a title or date on one does not mark it
    // dirty.
    if (!isInstance())
        dirty = d;
}

bool VelaEntry::touches(const QDate &start, const QDate &end, const QDate &from, const QDate &to)
{
    if (from.isNull())
        return true;
    // An entry from the 3rd to the 5th passes for 5 to 7, since it ends on the 5th, and fails for
    // 6 to 7. Testing start as well lets in an entry whose end lies before its start: from the 6th
    // to the 4th, it still passes for 5 to 7.
    if (!to.isNull())
        return (start >= from || end >= from) && start <= to;
    return start <= from && from <= end;
}

QString VelaEntry::accessName(int access)
{
    switch (access) {
    case 1:
        return i18nc("@item access to an event", "Public");
    case 2:
        return i18nc("@item access to an event", "Private");
    // Other values, 0 included, have no name and give a null string.
    default:
        return QString();
    }
}

QString VelaEntry::displayName(int display)
{
    switch (display) {
    case 1:
        return i18nc("@item show time as", "Busy");
    case 2:
        return i18nc("@item show time as", "Free");
    case 3:
        return i18nc("@item show time as", "Tentative");
    default:
        return QString();
    }
}

QString VelaEntry::getAccessStr() const
{
    return accessName(access);
}

QString VelaEntry::getDisplayStr() const
{
    return displayName(display);
}

bool VelaEntry::isTentative() const
{
    return display == 3;
}

QString VelaEntry::getStartStr() const
{
    return notime ? VelaFormat::getDay(start.date()) : VelaFormat::getDateTime(start);
}

QString VelaEntry::getEndStr() const
{
    return notime ? VelaFormat::getDay(end.date()) : VelaFormat::getDateTime(end);
}

QTime VelaEntry::getStartTime(const QDate &day) const
{
    // For an entry from Monday 22:00 to Tuesday 02:00, Monday shows 22:00 to 23:59 and Tuesday
    // 00:00 to 02:00, together with getEndTime().
    return start.date() >= day ? start.time() : QTime(0, 0);
}

QTime VelaEntry::getEndTime(const QDate &day) const
{
    return end.date() <= day ? end.time() : QTime(23, 59);
}

bool VelaEntry::overlap(const VelaEntry *other) const
{
    // The three cases are: other starts inside this entry, other ends inside it, or other encloses
    // it. Entries that merely meet do not overlap: with 9:00 to 10:00 here, 10:00 to 11:00 fails
    // all three, while 8:00 to 11:00 passes the last.
    return (other->start >= start && other->start < end) || (other->end > start && other->end <= end) || (other->start < start && other->end > end);
}

bool VelaEntry::isValid() const
{
    // Tests that the dates and times exist, not that start comes before end.
    return start.date().isValid() && start.time().isValid() && end.date().isValid() && end.time().isValid();
}

bool VelaEntry::spanDays() const
{
    return start.date() != end.date();
}

int VelaEntry::getAccountStatus(quint32 userId) const
{
    // User id 0 stands for the entry's own user. A user who is not among the attendees gives 0.
    const VelaAccount *account = accounts.get(userId != 0 ? userId : user);
    return account ? account->status : 0;
}

QString VelaEntry::getAccountStatusStr(quint32 userId) const
{
    const VelaAccount *account = accounts.get(userId != 0 ? userId : user);
    return account ? account->getStatusStr() : QString();
}

void VelaEntry::clearAccountStatuses()
{
    // Shallow copies hold the same account objects, so they see the reset as well.
    for (VelaAccount *account : qAsConst(accounts))
        account->status = VelaWire::Unanswered;
}

void VelaEntry::clearRecurring()
{
    // Without a rule nothing is touched, and the other recurrence fields keep their values.
    // Neither path marks the entry dirty; that is left to the caller.
    if (recurringtype <= 0)
        return;
    recurringtype = 0;
    occurevery = 0;
    occurdaynumber = 0;
    occurendcount = 0;
    occurdays.clear();
    occurenddate = QDate();
    deleteInstances();
}

QByteArray VelaEntry::asByteArray(const VelaEntry &entry)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    VelaStream::prepare(stream);
    stream << entry;
    return bytes;
}

VelaEntry *VelaEntry::fromByteArray(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return nullptr;
    QDataStream stream(bytes);
    VelaStream::prepare(stream);
    return VelaEntryList::readItem(stream);
}

QDataStream &operator<<(QDataStream &stream, const VelaEntry &entry)
{
    // The order and widths here must match EntryRecord::read(), because the record carries no
    // field names. The casts fix each number at 32 bits whatever the member's type.
    stream << quint32(entry.localid) << quint32(entry.globalid) << quint32(entry.user) << qint32(entry.dirty);
    VelaStream::writeString(stream, entry.title);
    VelaStream::writeDateTime(stream, entry.start);
    VelaStream::writeDateTime(stream, entry.end);
    stream << qint32(entry.type);
    VelaStream::writeString(stream, entry.description);
    stream << qint32(entry.access) << qint32(entry.display) << qint32(entry.priority);
    VelaStream::writeBool(stream, entry.notime);
    VelaStream::writeBool(stream, entry.complete);
    stream << quint32(entry.reminder);
    VelaStream::writeBool(stream, entry.reminderfired);
    // The count goes first so that the reader knows how many account records follow.
    stream << quint32(entry.accounts.size());
    for (const VelaAccount *account : entry.accounts)
        VelaAccountList::writeItem(stream, account);
    stream << qint32(entry.recurringtype) << qint32(entry.occurevery);
    VelaStream::writeIntList(stream, entry.occurdays);
    stream << qint32(entry.occurdaynumber);
    VelaStream::writeDate(stream, entry.occurenddate);
    stream << qint32(entry.occurendcount) << quint32(entry.parentId);
    return stream;
}

namespace
{
// Smallest account record: id, two null strings and three ints.
constexpr qint64 MinAccountBytes = 6 * 4;

// The fields of one entry record, read before any of them reaches the entry.
struct EntryRecord {
    quint32 localid = 0;
    quint32 globalid = 0;
    quint32 user = 0;
    qint32 dirty = 0;
    QString title;
    QDateTime start;
    QDateTime end;
    qint32 type = 0;
    QString description;
    qint32 access = 0;
    qint32 display = 0;
    qint32 priority = 0;
    bool notime = false;
    bool complete = false;
    quint32 reminder = 0;
    bool reminderfired = false;
    VelaAccountList accounts; // owned until handed to the entry
    qint32 recurringtype = 0;
    qint32 occurevery = 0;
    QList<int> occurdays;
    qint32 occurdaynumber = 0;
    QDate occurenddate;
    qint32 occurendcount = 0;
    quint32 parentId = 0;

    ~EntryRecord()
    {
        // Frees the accounts already read when a record breaks off halfway. After a successful
        // read the list has been emptied, so nothing is deleted here.
        qDeleteAll(accounts);
    }

    bool read(QDataStream &stream)
    {
        stream >> localid >> globalid >> user >> dirty;
        if (!VelaStream::isOk(stream) || !VelaStream::readString(stream, title) || !VelaStream::readDateTime(stream, start)
            || !VelaStream::readDateTime(stream, end))
            return false;
        stream >> type;
        if (!VelaStream::isOk(stream) || !VelaStream::readString(stream, description))
            return false;
        stream >> access >> display >> priority;
        if (!VelaStream::isOk(stream) || !VelaStream::readBool(stream, notime) || !VelaStream::readBool(stream, complete))
            return false;
        stream >> reminder;
        if (!VelaStream::isOk(stream) || !VelaStream::readBool(stream, reminderfired))
            return false;
        quint32 count = 0;
        stream >> count;
        // The count comes from the stream, so it is checked before the loop relies on it. At 24
        // bytes for the smallest account, 10 accounts need at least 240 bytes.
        if (!VelaStream::isOk(stream) || !VelaStream::checkCount(stream, count, MinAccountBytes))
            return false;
        for (quint32 i = 0; i < count; ++i) {
            VelaAccount *account = VelaAccountList::readItem(stream);
            if (!account)
                return false;
            accounts.append(account);
        }
        stream >> recurringtype >> occurevery;
        if (!VelaStream::isOk(stream) || !VelaStream::readIntList(stream, occurdays))
            return false;
        stream >> occurdaynumber;
        if (!VelaStream::isOk(stream) || !VelaStream::readDate(stream, occurenddate))
            return false;
        stream >> occurendcount >> parentId;
        return VelaStream::isOk(stream);
    }
};
}

QDataStream &operator>>(QDataStream &stream, VelaEntry &entry)
{
    EntryRecord r;
    // A broken record leaves the entry exactly as it was; the caller has to look at the stream's
    // state to notice.
    if (!r.read(stream))
        return stream;

    entry.localid = r.localid;
    entry.globalid = r.globalid;
    entry.user = r.user;
    entry.uDirty(r.dirty);
    entry.setTitle(r.title);
    entry.setStart(r.start);
    entry.setEnd(r.end);
    entry.type = r.type;
    entry.setDescription(r.description);
    entry.access = r.access;
    entry.display = r.display;
    entry.priority = r.priority;
    entry.notime = r.notime;
    entry.complete = r.complete;
    entry.reminder = r.reminder;
    entry.reminderfired = r.reminderfired;
    // Old accounts are deleted only if this entry owned them; a shared list is simply replaced.
    if (entry.ownsAccounts)
        qDeleteAll(entry.accounts);
    entry.accounts = r.accounts;
    entry.ownsAccounts = true;
    // Both lists hold the same pointers at this point. Without this, the destructor of r would
    // delete accounts the entry now owns.
    r.accounts.clear();
    entry.recurringtype = r.recurringtype;
    entry.occurevery = r.occurevery;
    entry.occurdays = r.occurdays;
    entry.occurdaynumber = r.occurdaynumber;
    entry.occurenddate = r.occurenddate;
    entry.occurendcount = r.occurendcount;
    entry.parentId = r.parentId;
    // Comes last because it takes the rule from the fields assigned above; called earlier, it
    // would work from the old ones.
    entry.updRecurrence();
    return stream;
}
