// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/veladoc.h"

#include <KLocalizedString>

#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QTextStream>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include "document/veladateindex.h"
#include "document/veladocchange.h"
#include "document/veladochost.h"
#include "document/velafastreader.h"
#include "document/velaprefetch.h"
#include "document/velaxml.h"
#include "model/velaassert.h"
#include "model/velaclock.h"
#include "model/velawire.h"

namespace
{
QString untitled()
{
    return i18n("Untitled");
}

// The message of a calendar too large to open, or to save so that it opens again.
QString tooLargeText(qint64 maxBytes)
{
    return i18n("The calendar is larger than %1, the most a calendar file may hold.", QLocale().formattedDataSize(maxBytes, 0));
}

// QTimer counts milliseconds in an int; a later alarm is reached in steps.
constexpr qint64 MaxTimerStep = std::numeric_limits<int>::max();
}

VelaDoc::VelaDoc(VelaDocHost *host, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_dateIndex(new VelaDateIndex)
{
    VELA_ASSERT(host);
    m_alarmTimer.setSingleShot(true);
    // A coarse timer may fire up to 5% early; a reminder must not.
    m_alarmTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_alarmTimer, &QTimer::timeout, this, &VelaDoc::slotAlarm);
}

VelaDoc::~VelaDoc()
{
    m_alarmTimer.stop();
    m_alarmEntry = nullptr;
    m_dateIndex->clear();
    qDeleteAll(m_entries);
}

VelaEntry *VelaDoc::newEntry(int type, const QDateTime &start, const QDateTime &end)
{
    return new VelaEntry(m_nextId++, type, start, end);
}

void VelaDoc::newEntry(VelaEntry *e)
{
    if (!e)
        return;
    VELA_ASSERT(e->localid == 0);
    e->localid = m_nextId++;
}

void VelaDoc::addEntry(VelaEntry *e)
{
    if (!e)
        return;
    storeEntry(e, true);
}

void VelaDoc::importEntries(const VelaEntryList &entries)
{
    for (VelaEntry *e : entries) {
        newEntry(e);
        addEntry(e);
    }
    if (entries.isEmpty())
        return;
    slotUpdateAllViews(nullptr);
    updateAlarm();
}

void VelaDoc::storeEntry(VelaEntry *e, bool expand)
{
    VELA_ASSERT(e->localid != 0);
    VELA_ASSERT(!e->isInstance());
    if (e->localid == 0 || e->isInstance())
        return;
    VelaEntry *old = m_entries.value(e->localid);
    if (old && old != e)
        forgetEntry(old);
    m_entries.insert(e->localid, e);
    if (e->globalid != 0)
        m_globalIds.insert(e->globalid, e->localid);
    if (expand)
        e->updRecurrence();
    if (!m_dateIndexPending)
        m_dateIndex->insert(e);
}

void VelaDoc::removeEntry(quint32 localid)
{
    if (VelaEntry *e = m_entries.value(localid))
        forgetEntry(e);
}

// Takes a stored entry out of the store and the index, then deletes it.
void VelaDoc::forgetEntry(VelaEntry *e)
{
    m_entries.remove(e->localid);
    if (!m_dateIndexPending)
        m_dateIndex->remove(e);
    if (e->globalid != 0 && m_globalIds.value(e->globalid) == e->localid)
        m_globalIds.remove(e->globalid);
    if (m_alarmEntry == e)
        m_alarmEntry = nullptr;
    // A view may have it selected (a synchronisation replaces entries before the views are rebuilt).
    for (VelaDocView *v : std::as_const(m_views))
        v->entryRemoved(e);
    delete e;
}

void VelaDoc::deleteEntry(VelaEntry *e, bool force)
{
    if (!e)
        return;
    // An instance's localid is its sequence number, not a key of the store.
    VELA_ASSERT(!e->isInstance());
    if (e->isInstance())
        return;
    if (e->globalid != 0 && !force) {
        e->type = VelaWire::Tombstone;
        e->uDirty(1);
        if (m_alarmEntry == e)
            m_alarmEntry = nullptr;
        setModified(true);
        return;
    }
    const bool stored = e->localid != 0 && m_entries.value(e->localid) == e;
    if (e->localid != 0)
        removeEntry(e->localid);
    // A received copy stands for the stored one: both go.
    if (!stored)
        delete e;
}

VelaEntry *VelaDoc::getEntry(quint32 localid) const
{
    return m_entries.value(localid);
}

quint32 VelaDoc::getLocalId(quint32 globalid) const
{
    return m_globalIds.value(globalid, 0);
}

VelaEntryList VelaDoc::getEntries(const QDate &from, int type, bool withInstances, const QDate &to) const
{
    if (!from.isNull()) {
        if (m_dateIndexPending) {
            m_dateIndexPending = false;
            m_dateIndex->fileAll(std::vector<VelaEntry *>(m_entries.cbegin(), m_entries.cend()));
        }
        return m_dateIndex->find(from, to, type, withInstances);
    }
    VelaEntryList result;
    int budget = VelaEntry::MaxInstancesListed;
    for (VelaEntry *e : m_entries) {
        if (type != VelaWire::AnyType && e->type != type)
            continue;
        result << e;
        if (withInstances && budget > 0) {
            const VelaEntryList instances = e->instances(QDate(), QDate(), budget);
            budget -= instances.size();
            result << instances;
        }
    }
    return result;
}

VelaEntryList VelaDoc::getExportEntries() const
{
    VelaEntryList entries;
    for (VelaEntry *e : m_entries) {
        if (e->type == VelaWire::Event || e->type == VelaWire::Todo)
            entries << e;
    }
    return entries;
}

bool VelaDoc::isOwner(const VelaEntry *e) const
{
    return e && (e->user == 0 || e->user == m_userId);
}

bool VelaDoc::isOwner(const VelaAccount *a) const
{
    return a && a->id == m_userId;
}

void VelaDoc::beginChange(const QString &text, const QList<quint32> &changed, const QList<quint32> &created)
{
    if (m_changeDepth++ == 0)
        m_change = std::make_unique<VelaDocChange>(this, text, changed, created);
    else
        m_change->add(this, changed, created);
}

void VelaDoc::endChange()
{
    VELA_ASSERT(m_changeDepth > 0);
    if (m_changeDepth == 0 || --m_changeDepth > 0)
        return;
    recordChange(std::move(m_change));
}

void VelaDoc::recordChange(std::unique_ptr<VelaDocChange> change)
{
    change->finish(this);
    if (!change->isEmpty() && m_host)
        m_host->changeMade(std::move(change));
}

VelaDoc::ChangeScope::ChangeScope(VelaDoc *doc, const QString &text, const QList<quint32> &changed, const QList<quint32> &created)
    : m_doc(doc)
{
    m_doc->beginChange(text, changed, created);
}

VelaDoc::ChangeScope::~ChangeScope()
{
    m_doc->endChange();
}

void VelaDoc::addView(VelaDocView *view)
{
    if (view && !m_views.contains(view))
        m_views << view;
}

void VelaDoc::removeView(VelaDocView *view)
{
    m_views.removeAll(view);
}

void VelaDoc::slotUpdateAllViews(VelaDocView *sender)
{
    // Whoever changed entries may have written their dates straight into the fields.
    m_dateIndex->invalidate();
    // A view may unregister while another one rebuilds.
    const QList<VelaDocView *> views = m_views;
    for (VelaDocView *v : views) {
        if (v != sender && m_views.contains(v))
            v->updateView();
    }
    setModified(true);
}

void VelaDoc::setModified(bool m)
{
    if (m != m_modified && m_host)
        m_host->setSaveEnabled(m);
    m_modified = m;
    if (m) {
        m_modsSynced = false;
        m_dateIndex->invalidate();
    }
}

bool VelaDoc::isUntitled() const
{
    return isUntitledUrl(m_url);
}

bool VelaDoc::isUntitledUrl(const QUrl &url)
{
    return url.fileName() == untitled();
}

bool VelaDoc::newDocument()
{
    deleteContents();
    slotUpdateAllViews(nullptr);
    setModified(false);
    // An empty calendar holds nothing the server lacks.
    m_modsSynced = true;
    QUrl url = m_url.adjusted(QUrl::RemoveFilename);
    url.setPath(url.path() + untitled());
    m_url = url;
    return true;
}

bool VelaDoc::openDocument(const QUrl &url, const char *format)
{
    Q_UNUSED(format)
    if (!url.isLocalFile() && !url.isRelative()) {
        // Fetching a remote calendar needs the desktop's file access, which
        // only the window has; it downloads and calls openLocalCopy().
        if (m_host)
            m_host->showError(i18n("Cannot open the file."));
        return false;
    }
    return openLocalCopy(url.isLocalFile() ? url.toLocalFile() : url.path(), url);
}

bool VelaDoc::openLocalCopy(const QString &localPath, const QUrl &url)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (m_host)
            m_host->showError(i18n("Cannot open the file."));
        return false;
    }
    VelaXmlLimits limits = VelaXmlLimits::calendarFile();
    limits.maxBytes = m_maxFileBytes;
    // One byte more than the file's size tells one that grew past the limit from one that fits.
    const bool tooLarge = file.size() > limits.maxBytes;
    QByteArray bytes = tooLarge ? QByteArray() : file.read(file.size() + 1);
    file.close();
    if (tooLarge || bytes.size() > limits.maxBytes) {
        if (m_host)
            m_host->showError(tooLargeText(limits.maxBytes));
        return false;
    }
    // Reading and expanding a large calendar build the same local times many
    // times over. In a small one most are different, and keeping them costs
    // more than it saves (measured: 1,000 entries, 0.5 MB, lose; 10,000 gain).
    std::optional<VelaClock::LocalTimes> localTimes;
    if (bytes.size() > VelaPrefetched::LargeBytes)
        localTimes.emplace();
    VelaEntryList list;
    QString error;
    // Nothing is changed unless all of it is well-formed.
    if (!readXml(bytes, &list, nullptr, &error, limits, true)) {
        qWarning("%s: %s", qPrintable(localPath), qPrintable(error));
        if (m_host)
            m_host->showError(i18n("Cannot read from the file."));
        return false;
    }
    // The file's bytes go before the entries are stored: a large
    // calendar's file and what is made of its entries are not held at once.
    bytes = QByteArray();
    storeOpened(list, false);
    finishOpen(url);
    return true;
}

bool VelaDoc::adoptPrefetched(VelaPrefetched &prefetched, const QUrl &url)
{
    // The worker's table of local times died with its thread; expanding the rest builds them here.
    std::optional<VelaClock::LocalTimes> localTimes;
    if (prefetched.size > VelaPrefetched::LargeBytes)
        localTimes.emplace();
    VelaEntryList list;
    deleteContents();
    applyXml(prefetched.parts, &list);
    storeOpened(list, prefetched.expanded);
    finishOpen(url);
    return true;
}

void VelaDoc::storeOpened(const VelaEntryList &list, bool expanded)
{
    // Fresh ids for entries that came without one must not collide with ids read later in the file.
    for (const VelaEntry *e : qAsConst(list)) {
        if (e->localid >= m_nextId)
            m_nextId = e->localid + 1;
    }
    m_entries.reserve(m_entries.size() + list.size());
    m_dateIndexPending = true;
    for (VelaEntry *e : qAsConst(list)) {
        if (e->localid == 0) {
            newEntry(e);
            storeEntry(e, true);
        } else {
            storeEntry(e, !expanded);
        }
    }
}

void VelaDoc::finishOpen(const QUrl &url)
{
    m_url = url;
    slotUpdateAllViews(nullptr);
    setModified(false);
    updateAlarm();
    if (!VelaWire::mayWrite(m_origRight) && m_host)
        m_host->setEditLock(true);
}

void VelaDoc::writeXml(QTextStream &stream, const VelaAccountList *accounts) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeXml(&buffer, accounts);
    stream << VelaXml::fromLatin9(bytes);
}

bool VelaDoc::writeXml(QIODevice *device, const VelaAccountList *accounts, qint64 maxBytes, bool *tooLarge) const
{
    // The file's bytes are made in a buffer and handed over in pieces of
    // some 64 KiB: few writes, and little memory for a large calendar.
    constexpr int Piece = 64 * 1024;
    QByteArray bytes;
    bytes.reserve(2 * Piece);
    qint64 total = 0;
    const auto handOver = [&](bool last) {
        if (bytes.size() < Piece && !last)
            return true;
        total += bytes.size();
        if (total > maxBytes) {
            if (tooLarge)
                *tooLarge = true;
            return false;
        }
        const bool written = device->write(bytes) == bytes.size();
        bytes.resize(0);
        return written;
    };
    bytes += VelaWire::Declaration;
    bytes += "\n<calendar>\n<meta>\n <userid>";
    bytes += QByteArray::number(m_userId);
    bytes += "</userid>\n <origright>";
    bytes += QByteArray::number(m_origRight);
    // The stamp comes from the server; escaped so that it cannot break the file.
    bytes += "</origright>\n <synctime>";
    VelaXml::appendEncoded(bytes, m_synctime);
    bytes += "</synctime>\n</meta>\n";
    if (accounts) {
        for (const VelaAccount *a : *accounts) {
            if (!a)
                continue;
            VelaXml::writeAccount(bytes, *a);
            if (!handOver(false))
                return false;
        }
    }
    for (const VelaEntry *e : m_entries) {
        VelaXml::writeEntry(bytes, *e);
        if (!handOver(false))
            return false;
    }
    bytes += "</calendar>\n";
    return handOver(true);
}

bool VelaDoc::saveDocument(QUrl &url, bool overwrite, const char *format)
{
    Q_UNUSED(format)
    if (!url.fileName().contains(QLatin1Char('.')))
        url.setPath(url.path() + QStringLiteral(".xml"));
    const QString path = url.isLocalFile() ? url.toLocalFile() : (url.isRelative() ? url.path() : QString());
    if (path.isEmpty()) {
        if (m_host)
            m_host->showError(i18n("Cannot write to the file."));
        return false;
    }
    if (QFileInfo::exists(path) && !overwrite) {
        if (!m_host || m_host->askYesNo(i18n("File exists"), i18n("Do you want to overwrite existing file?")) != VelaDocHost::Yes)
            return false;
    }

    // The previous file stays whole until the new one is complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (m_host)
            m_host->showError(i18n("Cannot write to the file."));
        return false;
    }
    bool tooLarge = false;
    const bool written = writeXml(&file, m_host ? m_host->getAccountsForSave() : nullptr, m_maxFileBytes, &tooLarge);
    if (tooLarge) {
        // What could not be opened again is not saved: the file stays as it was.
        file.cancelWriting();
        if (m_host)
            m_host->showError(tooLargeText(m_maxFileBytes));
        return false;
    }
    if (!written || !file.commit()) {
        if (m_host)
            m_host->showError(i18n("Cannot write to the file."));
        return false;
    }
    m_url = url;
    setModified(false);
    return true;
}

bool VelaDoc::saveModified()
{
    if (!m_modified)
        return true;
    if (m_host && m_host->isAutoSave() && !isUntitled()) {
        QUrl url = m_url;
        if (saveDocument(url, true))
            return true;
        // The error has been shown; the question below still lets the user keep the changes.
    }
    const VelaDocHost::Answer answer =
        m_host ? m_host->askYesNoCancel(i18n("Warning"), i18n("The current file has been modified.\nDo you want to save it?")) : VelaDocHost::Cancel;
    switch (answer) {
    case VelaDocHost::Yes: {
        // Going on after a failed or abandoned save would lose the changes.
        if (isUntitled())
            return m_host->runSaveAs();
        QUrl url = m_url;
        return saveDocument(url, true);
    }
    case VelaDocHost::No:
        m_modsSynced = true;
        return true;
    case VelaDocHost::Cancel:
        return false;
    }
    return true;
}

void VelaDoc::closeDocument()
{
    deleteContents();
}

void VelaDoc::deleteContents()
{
    // The changes recorded so far name entries of this calendar by local id.
    if (m_host)
        m_host->changesForgotten();
    m_alarmTimer.stop();
    m_alarmEntry = nullptr;
    m_reminding.clear();
    m_dateIndex->clear();
    m_dateIndexPending = false;
    qDeleteAll(m_entries);
    m_entries.clear();
    m_globalIds.clear();
    m_nextId = 1;
    m_synctime = QStringLiteral("0");
    m_origRight = 4;
    m_userId = 0;
    setModified(false);
    m_modsSynced = true;
}

void VelaDoc::readPart(const QDomElement &element, std::vector<Part> &parts)
{
    const QString tag = element.tagName();
    Part part;
    if (tag == QLatin1String("meta") || tag == QLatin1String("action")) {
        part.kind = Part::Header;
        for (QDomElement h = element.firstChildElement(); !h.isNull(); h = h.nextSiblingElement())
            part.header.append({h.tagName(), h.text()});
    } else if (tag == QLatin1String("account")) {
        part.kind = Part::Account;
        part.account.reset(VelaXml::readAccount(element));
        if (!part.account)
            return;
    } else if (tag == QLatin1String("right")) {
        part.kind = Part::Right;
        part.rightId = element.attribute(QStringLiteral("id")).trimmed().toUInt();
        part.right = element.attribute(QStringLiteral("right")).trimmed().toInt();
    } else if (tag == QLatin1String("entry")) {
        part.kind = Part::Entry;
        part.entry.reset(VelaXml::readEntry(element));
        if (!part.entry)
            return;
    } else {
        return;
    }
    parts.push_back(std::move(part));
}

std::vector<VelaDoc::Part> VelaDoc::readParts(const QDomDocument &document)
{
    std::vector<Part> parts;
    const QDomElement root = document.documentElement();
    for (QDomElement child = root.firstChildElement(); !child.isNull(); child = child.nextSiblingElement())
        readPart(child, parts);
    return parts;
}

bool VelaDoc::readParts(const QByteArray &bytes, std::vector<Part> *parts, QString *error, const VelaXmlLimits &limits)
{
    // In the shape this program and its server write: read without a DOM.
    if (VelaFastReader::read(bytes, parts, limits))
        return true;
    // Anything else element by element: a whole DOM would cost some thirty times the bytes.
    if (VelaXml::parseElements(
            bytes,
            [parts](const QDomElement &element) {
                readPart(element, *parts);
            },
            error,
            limits))
        return true;
    parts->clear();
    return false;
}

int VelaDoc::readXml(const QDomDocument &document, VelaEntryList *entries)
{
    std::vector<Part> parts = readParts(document);
    return applyXml(parts, entries);
}

bool VelaDoc::readXml(const QByteArray &bytes, VelaEntryList *entries, int *result, QString *error, const VelaXmlLimits &limits, bool emptyFirst)
{
    std::vector<Part> parts;
    if (!readParts(bytes, &parts, error, limits))
        return false;
    if (emptyFirst)
        deleteContents();
    const int r = applyXml(parts, entries);
    if (result)
        *result = r;
    return true;
}

int VelaDoc::applyXml(std::vector<Part> &parts, VelaEntryList *entries, bool keepOnTotal)
{
    const bool quiet = !m_host || m_host->isQuietTask();
    VelaAccountList *accounts = m_host ? m_host->getAccounts() : nullptr;
    bool accountsEmptied = false;
    bool rightsEmptied = false;
    int count = 0;
    // A request refused for its length: the server names its limit before the error.
    qint64 requestLimit = 0;

    for (Part &part : parts) {
        switch (part.kind) {
        case Part::Header:
            for (const QPair<QString, QString> &h : qAsConst(part.header)) {
                const QString &name = h.first;
                const QString &value = h.second;
                if (name == QLatin1String("synctime")) {
                    m_synctime = value;
                } else if (name == QLatin1String("userid")) {
                    m_userId = value.trimmed().toUInt();
                } else if (name == QLatin1String("origright")) {
                    m_origRight = value.trimmed().toInt();
                } else if (name == QLatin1String("origuserid")) {
                    if (m_host)
                        m_host->setOrigUserId(value.trimmed().toUInt());
                } else if (name == QLatin1String("totalsync")) {
                    if (!keepOnTotal)
                        deleteContents();
                } else if (name == QLatin1String("maxrequestsize")) {
                    requestLimit = value.trimmed().toLongLong();
                } else if (name == QLatin1String("error")) {
                    const int code = value.trimmed().toInt();
                    if (!quiet)
                        m_host->showError(requestLimit > 0 ? i18n("The server refused a request larger than %1.", QLocale().formattedDataSize(requestLimit, 0))
                                                           : serverErrorText(code));
                    return -code;
                }
            }
            break;
        case Part::Account:
            if (!accounts)
                break;
            if (!accountsEmptied) {
                qDeleteAll(*accounts);
                accounts->clear();
                accountsEmptied = true;
            }
            accounts->append(part.account.release());
            ++count;
            break;
        case Part::Right:
            if (!rightsEmptied) {
                m_rights.clear();
                rightsEmptied = true;
            }
            m_rights.insert(part.rightId, part.right);
            break;
        case Part::Entry:
            if (entries)
                entries->append(part.entry.release());
            ++count;
            break;
        }
    }
    return count;
}

QString VelaDoc::serverErrorText(int code)
{
    switch (code) {
    case VelaWire::BadCredential:
        return i18n("Invalid username or password.");
    case VelaWire::AccessDenied:
        return i18n("Access denied.");
    case VelaWire::Maintenance:
        return i18n("Server temporarily unavailable due to maintenance. Try again later.");
    case VelaWire::ServerError:
        return i18n("Server error. Contact the server administrator.");
    case VelaWire::BadVersion:
        return i18n("Client version is incompatible with the server. Please upgrade client to a newer version.");
    default:
        return i18n("Unknown error: %1", code);
    }
}

QDateTime VelaDoc::alarmTime(const VelaEntry *e)
{
    const QDateTime base = e->type == VelaWire::Todo ? e->end : e->start;
    if (!base.isValid())
        return QDateTime();
    return base.addSecs(-60 * qint64(e->reminder));
}

namespace
{
// The instant (ms since the epoch) the reminder of e is due, or nothing when it
// is not to be given: no lead time, given already, a tombstone, no time.
std::optional<qint64> pendingAlarm(const VelaEntry *e)
{
    if (e->reminder == 0 || e->reminderfired || e->type == VelaWire::Tombstone)
        return std::nullopt;
    const QDateTime &base = e->type == VelaWire::Todo ? e->end : e->start;
    if (!base.isValid())
        return std::nullopt;
    return base.toMSecsSinceEpoch() - 60000 * qint64(e->reminder);
}

// Of reminders due at the same instant the entry with the lowest local id comes first.
bool alarmBefore(qint64 a, const VelaEntry *e, qint64 b, const VelaEntry *f)
{
    return a < b || (a == b && e->localid < f->localid);
}
}

void VelaDoc::updateAlarm()
{
    scanAlarms(nullptr);
}

void VelaDoc::scanAlarms(VelaEntryList *due)
{
    // Compared as instants: each local date-time is converted once, where
    // comparing QDateTimes converts both sides every time. One pass over the
    // store collects what is due (when asked) and finds the next one after it.
    const qint64 now = VelaClock::now().toMSecsSinceEpoch();
    std::vector<std::pair<qint64, VelaEntry *>> dueNow;
    qint64 best = 0;
    VelaEntry *bestEntry = nullptr;
    for (VelaEntry *e : std::as_const(m_entries)) {
        const std::optional<qint64> a = pendingAlarm(e);
        if (!a || m_reminding.contains(e->localid))
            continue;
        if (due && *a <= now)
            dueNow.emplace_back(*a, e);
        else if (!bestEntry || alarmBefore(*a, e, best, bestEntry)) {
            best = *a;
            bestEntry = e;
        }
    }
    if (due) {
        std::sort(dueNow.begin(), dueNow.end(), [](const auto &x, const auto &y) {
            return alarmBefore(x.first, x.second, y.first, y.second);
        });
        due->reserve(int(dueNow.size()));
        for (const auto &d : dueNow)
            due->append(d.second);
    }
    m_alarmEntry = bestEntry;
    if (!bestEntry) {
        m_alarmTimer.stop();
        return;
    }
    // An overdue reminder fires on the next turn of the event loop, not in the middle of the caller's change.
    m_alarmTimer.start(int(qBound<qint64>(0, best - now, MaxTimerStep)));
}

void VelaDoc::slotAlarm()
{
    VelaEntryList due;
    scanAlarms(&due);
    if (due.isEmpty())
        return; // nothing due yet (a far alarm is reached in steps), or the entry went away
    for (const VelaEntry *e : std::as_const(due))
        m_reminding.insert(e->localid);
    if (m_host)
        m_host->fireReminders(due);
}

void VelaDoc::setRemindersShown(const QList<quint32> &localids)
{
    // The entry may have been replaced or deleted since it was handed out: the
    // mark goes to whatever is stored under the same local id.
    bool marked = false;
    for (quint32 localid : localids) {
        m_reminding.remove(localid);
        if (VelaEntry *stored = m_entries.value(localid)) {
            stored->reminderfired = true;
            stored->uDirty(1);
            marked = true;
        }
    }
    if (marked)
        setModified(true);
}
