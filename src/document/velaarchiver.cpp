// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velaarchiver.h"

#include <KLocalizedString>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "document/veladoc.h"
#include "document/veladochost.h"
#include "model/velarecurrence.h"

namespace
{
/**
 * The host of the archive document. File errors go to the calendar's host;
 * the accounts of an existing archive stay with the archive instead of
 * replacing the window's list, and nothing else reaches the window.
 */
class ArchiveHost : public VelaDocHost
{
public:
    explicit ArchiveHost(VelaDocHost *calendarHost)
        : m_calendarHost(calendarHost)
    {
    }
    ~ArchiveHost() override
    {
        qDeleteAll(m_accounts);
    }
    ArchiveHost(const ArchiveHost &) = delete;
    ArchiveHost &operator=(const ArchiveHost &) = delete;

    void showError(const QString &text) override
    {
        if (m_calendarHost)
            m_calendarHost->showError(text);
    }
    Answer askYesNo(const QString &, const QString &) override
    {
        return No;
    }
    Answer askYesNoCancel(const QString &, const QString &) override
    {
        return Cancel;
    }
    void setSaveEnabled(bool) override
    {
    }
    void setEditLock(bool) override
    {
    }
    bool runSaveAs() override
    {
        return false;
    }
    VelaAccountList *getAccounts() override
    {
        return &m_accounts;
    }
    VelaAccountList *getAccountsForSave() override
    {
        return &m_accounts;
    }
    void setOrigUserId(quint32) override
    {
    }
    bool isQuietTask() const override
    {
        return false;
    }
    bool isAutoSave() const override
    {
        return false;
    }
    void fireReminders(const VelaEntryList &) override
    {
    }

private:
    VelaDocHost *m_calendarHost;
    VelaAccountList m_accounts; // owned
};

QString localPath(const QUrl &url)
{
    if (url.isLocalFile())
        return url.toLocalFile();
    if (url.isRelative())
        return url.path();
    return QString();
}

/**
 * Adds copy to the archive. A copy keeps its local id unless an archived
 * entry that is not the same server entry holds it; then it takes a free one,
 * so that both records are kept. An older archived copy of the same server
 * entry is replaced.
 */
void placeCopy(VelaDoc &archive, VelaEntry *copy, quint32 &nextFree)
{
    if (copy->globalid != 0) {
        const quint32 older = archive.getLocalId(copy->globalid);
        if (older != 0 && older != copy->localid)
            archive.removeEntry(older);
    }
    const VelaEntry *holder = archive.getEntry(copy->localid);
    if (holder && !(copy->globalid != 0 && holder->globalid == copy->globalid))
        copy->localid = nextFree++;
    archive.addEntry(copy);
}
}

VelaArchiver::VelaArchiver(VelaDoc *calendar)
    : m_calendar(calendar)
{
}

QDateTime VelaArchiver::lastOccurrenceEnd(const VelaEntry *e)
{
    if (!e)
        return QDateTime();
    if (e->recurringtype > 0 && !e->isInstance()) {
        const VelaRecurrence *rule = e->recurrence();
        const VelaRecurrence::Occurrence last = rule ? rule->last() : VelaRecurrence::Occurrence();
        if (!e->occurenddate.isValid()) {
            // Without an end date the expansion stops at a horizon after today: a rule without
            // a count, or one whose count the horizon cut short, goes on past its last instance.
            if (e->occurendcount <= 0 || last.number < e->occurendcount - 1)
                return QDateTime();
        }
        // Instances keep the entry's length, so the last one ends last.
        return last.number > 0 ? std::max(e->end, rule->endOn(last.date)) : e->end;
    }
    return e->end;
}

VelaEntryList VelaArchiver::select(const VelaDoc *calendar, const QDate &before)
{
    VelaEntryList result;
    if (!calendar || !before.isValid())
        return result;
    const QDateTime cutoff(before, QTime(0, 0));
    const VelaEntryList entries = calendar->getEntries();
    for (VelaEntry *e : entries) {
        const QDateTime end = lastOccurrenceEnd(e);
        if (end.isValid() && end < cutoff)
            result << e;
    }
    std::sort(result.begin(), result.end(), [](const VelaEntry *a, const VelaEntry *b) {
        return a->localid < b->localid;
    });
    return result;
}

QUrl VelaArchiver::withSuffix(const QUrl &url)
{
    QUrl result = url;
    const QString name = url.fileName();
    if (!name.isEmpty() && !name.contains(QLatin1Char('.')))
        result.setPath(url.path() + QStringLiteral(".xml"));
    return result;
}

bool VelaArchiver::isSameFile(const QUrl &a, const QUrl &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString pa = localPath(a);
    const QString pb = localPath(b);
    if (pa.isEmpty() || pb.isEmpty()) {
        const auto form = QUrl::NormalizePathSegments | QUrl::StripTrailingSlash;
        return a.adjusted(form) == b.adjusted(form);
    }
    const QFileInfo fa(pa);
    const QFileInfo fb(pb);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

VelaArchiver::Result VelaArchiver::archive(const QUrl &url, const QDate &before)
{
    m_count = 0;
    m_calendarSaved = false;
    if (!m_calendar || url.isEmpty())
        return Cancelled;
    VelaDocHost *host = m_calendar->host();

    // An untitled calendar has no file of its own to fall back on yet.
    if (m_calendar->isUntitled()) {
        if (select(m_calendar, before).isEmpty())
            return NothingArchived;
        if (!host || !host->runSaveAs())
            return Cancelled;
    }

    const QUrl target = withSuffix(url);
    const QUrl own = m_calendar->URL();
    // Saving adds the suffix to the calendar's own name too: compare both spellings.
    if (isSameFile(url, own) || isSameFile(target, own) || isSameFile(target, withSuffix(own)))
        return SameFile;
    const QString path = localPath(target);
    if (path.isEmpty()) {
        if (host)
            host->showError(i18n("Cannot write to the file."));
        return ArchiveNotSaved;
    }

    ArchiveHost archiveHost(host);
    VelaDoc archive(&archiveHost);
    archive.setMaxFileBytes(m_calendar->maxFileBytes());
    archive.newDocument();
    if (QFileInfo::exists(path)) {
        // Writing over an archive that could not be read would lose what it holds.
        if (!archive.openDocument(target))
            return ArchiveNotRead;
        if (archive.getUserId() != m_calendar->getUserId())
            return NotYours;
    }
    archive.setUserId(m_calendar->getUserId());
    archive.setSynctime(m_calendar->getSynctime());

    QUrl ownUrl = own;
    if (!m_calendar->saveDocument(ownUrl, true))
        return CalendarNotSaved;
    // Chosen only now: the questions above ran the event loop, in which the calendar may have changed.
    const VelaEntryList candidates = select(m_calendar, before);
    if (candidates.isEmpty())
        return NothingArchived;

    quint32 nextFree = 1;
    const VelaEntryList archived = archive.getEntries();
    for (const VelaEntry *e : archived)
        nextFree = qMax(nextFree, e->localid + 1);
    for (const VelaEntry *e : candidates)
        nextFree = qMax(nextFree, e->localid + 1);
    for (const VelaEntry *e : candidates)
        placeCopy(archive, new VelaEntry(e, true), nextFree);

    QUrl archiveUrl = target;
    if (!archive.saveDocument(archiveUrl, true))
        return ArchiveNotSaved;

    if (m_aboutToRemove)
        m_aboutToRemove(candidates);
    for (VelaEntry *e : candidates)
        m_calendar->deleteEntry(e, true);
    m_count = candidates.size();

    ownUrl = m_calendar->URL();
    m_calendarSaved = m_calendar->saveDocument(ownUrl, true);
    m_calendar->updateAlarm();
    m_calendar->slotUpdateAllViews(nullptr);
    // A failed save leaves the calendar modified, so that the removal is not forgotten.
    if (m_calendarSaved)
        m_calendar->setModified(false);
    return Archived;
}
