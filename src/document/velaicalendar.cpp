// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velaicalendar.h"

#include <KCalendarCore/Exceptions>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KLocalizedString>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

#include "document/veladoc.h"
#include "document/veladochost.h"
#include "document/velaincidence.h"
#include "document/velavcalendar.h"
#include "model/velaentry.h"
#include "model/velawire.h"

using namespace KCalendarCore;

namespace
{
const VelaAccount *account(const VelaDoc *doc, quint32 id)
{
    VelaAccountList *accounts = doc && doc->host() && id != 0 ? doc->host()->getAccounts() : nullptr;
    return accounts ? accounts->get(id) : nullptr;
}

QByteArray calendarText(const VelaDoc *doc, const QList<const VelaEntry *> &entries)
{
    CalFormat::setApplication(QStringLiteral("Orvia"), VelaVCalendar::productId());
    MemoryCalendar::Ptr calendar(new MemoryCalendar(QTimeZone::systemTimeZone()));
    for (const VelaEntry *e : entries) {
        const VelaAccount *organizer = doc ? account(doc, e->user ? e->user : doc->getUserId()) : nullptr;
        if (const Incidence::Ptr incidence = VelaIncidence::toIncidence(*e, organizer)) {
            const QString uid = VelaICalendar::uid(doc, *e);
            if (!uid.isEmpty())
                incidence->setUid(uid);
            calendar->addIncidence(incidence);
        }
    }
    ICalFormat format;
    return format.toString(calendar).toUtf8();
}

// The calendar file's location, without saying it (UIDs go to other people); empty without a file.
QString calendarKey(const VelaDoc *doc)
{
    if (!doc || doc->isUntitled() || doc->URL().isEmpty())
        return QString();
    QString location = doc->URL().adjusted(QUrl::NormalizePathSegments).toString();
    if (doc->URL().isLocalFile()) {
        const QFileInfo file(doc->URL().toLocalFile());
        location = file.exists() ? file.canonicalFilePath() : file.absoluteFilePath();
    }
    return QString::fromLatin1(QCryptographicHash::hash(location.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

// The server names the owner of every entry it sends; the user's own entries made here name none yet.
quint32 owner(const VelaDoc *doc, const VelaEntry &entry)
{
    return entry.user != 0 ? entry.user : doc ? doc->getUserId() : 0;
}

// libical reads a physical line in a time that grows with the square of its
// length; the same line folded (RFC 5545, 3.1) reads at once.
QByteArray foldLongLines(const QByteArray &text)
{
    constexpr int Width = 4096;
    QByteArray out;
    out.reserve(text.size() + text.size() / Width * 3);
    int from = 0;
    while (from < text.size()) {
        int end = text.indexOf('\n', from);
        end = end < 0 ? text.size() : end + 1;
        for (int at = from; at < end; at += Width) {
            if (at > from)
                out += "\r\n ";
            out.append(text.constData() + at, qMin(Width, end - at));
        }
        from = end;
    }
    return out;
}

// Folding may split a character in two; whether the text is UTF-8 can only be told once it is unfolded.
QByteArray unfold(QByteArray text)
{
    return text.replace("\r\n ", "").replace("\r\n\t", "").replace("\n ", "").replace("\n\t", "");
}

QtMessageHandler s_handler = nullptr;

// The library reports a parse error with the whole input as a critical
// message; the import says it in one sentence of its own instead.
void withoutInputEcho(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtCriticalMsg && message.startsWith(QLatin1String("parse error from icalcomponent_new_from_string")))
        return;
    if (s_handler)
        s_handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

class QuietParse
{
public:
    QuietParse()
    {
        s_handler = qInstallMessageHandler(withoutInputEcho);
    }
    ~QuietParse()
    {
        qInstallMessageHandler(s_handler);
    }
};

// The calendar of bytes, or null with *error set; *vCalendar when the bytes are vCalendar 1.0 instead.
MemoryCalendar::Ptr parse(const QByteArray &bytes, QString *error, bool *vCalendar)
{
    *vCalendar = false;
    MemoryCalendar::Ptr calendar(new MemoryCalendar(QTimeZone::systemTimeZone()));
    ICalFormat format;
    const QuietParse quiet;
    // Decoded as the vCalendar reader does: files of older programs may be ISO-8859-1.
    if (format.fromRawString(calendar, foldLongLines(VelaVCalendar::decodeFile(unfold(bytes)).toUtf8())))
        return calendar;
    *vCalendar = format.exception() && format.exception()->code() == Exception::CalVersion1;
    *error = i18n("The file is not a valid iCalendar file; nothing was imported.");
    return {};
}

// The incidences in the order of their starts, for local ids that follow the calendar.
Incidence::List sortedIncidences(const MemoryCalendar::Ptr &calendar)
{
    Incidence::List incidences = calendar->rawIncidences();
    std::stable_sort(incidences.begin(), incidences.end(), [](const Incidence::Ptr &a, const Incidence::Ptr &b) {
        if (a->dtStart() != b->dtStart())
            return a->dtStart() < b->dtStart();
        return a->summary() < b->summary();
    });
    return incidences;
}
}

bool VelaICalendar::exportCalendar(const VelaDoc *doc, QIODevice *device)
{
    if (!doc || !device || !device->isWritable())
        return false;
    QList<const VelaEntry *> entries;
    for (const VelaEntry *e : doc->getExportEntries())
        entries << e;
    const QByteArray text = calendarText(doc, entries);
    return device->write(text) == text.size();
}

// "orvia-OWNER-SERVERID" for an entry the server knows, "orvia-local-CALENDAR-LOCALID" for any other.
QString VelaICalendar::uid(const VelaDoc *doc, const VelaEntry &entry)
{
    // An occurrence is no entry of its own: its local id is its place in the series.
    if (entry.isInstance())
        return QString();
    if (entry.globalid != 0)
        return QStringLiteral("orvia-%1-%2").arg(owner(doc, entry)).arg(entry.globalid);
    const QString key = calendarKey(doc);
    return key.isEmpty() || entry.localid == 0 ? QString() : QStringLiteral("orvia-local-%1-%2").arg(key).arg(entry.localid);
}

VelaEntry *VelaICalendar::entryOfUid(const VelaDoc *doc, const QString &uid)
{
    static const QRegularExpression form(QStringLiteral("^orvia-(?:local-([0-9a-f]{16})|([0-9]+))-([0-9]+)$"));
    const QRegularExpressionMatch match = form.match(uid);
    if (!doc || !match.hasMatch())
        return nullptr;
    const quint32 id = match.captured(3).toUInt();
    VelaEntry *e = nullptr;
    if (match.capturedLength(1) > 0) {
        // The same entry after the server took it, too: its local id stays.
        if (match.captured(1) == calendarKey(doc))
            e = doc->getEntry(id);
    } else {
        e = doc->getEntry(doc->getLocalId(id));
        if (e && QString::number(owner(doc, *e)) != match.captured(2))
            e = nullptr;
    }
    return e && e->type != VelaWire::Tombstone ? e : nullptr;
}

VelaImportReport VelaICalendar::importCalendar(VelaDoc *doc, QIODevice *device)
{
    VelaImportReport report;
    if (!doc || !device || !device->isReadable())
        return report;
    const QByteArray bytes = device->read(qint64(MaxFileSize) + 1);
    if (bytes.size() > MaxFileSize) {
        report.setError(i18n("The file is larger than %1 MB; nothing was imported.", MaxFileSize >> 20));
        return report;
    }
    QString error;
    bool vCalendar = false;
    const MemoryCalendar::Ptr calendar = parse(bytes, &error, &vCalendar);
    if (vCalendar) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return VelaVCalendar::importCalendar(doc, &buffer);
    }
    if (!calendar) {
        report.setError(error);
        return report;
    }
    const VelaAccount *own = account(doc, doc->getUserId());
    const QString ownEmail = own ? own->email : QString();
    VelaEntryList entries;
    for (const Incidence::Ptr &incidence : sortedIncidences(calendar)) {
        if (entryOfUid(doc, incidence->uid())) {
            report.addSkipped(VelaImportReport::AlreadyStored);
            continue;
        }
        VelaImportReport::Changes changes;
        VelaImportReport::Skip skip = VelaImportReport::NoValidTimes;
        if (VelaEntry *e = VelaIncidence::fromIncidence(incidence, ownEmail, &changes, &skip)) {
            entries << e;
            report.addImported(changes);
        } else {
            report.addSkipped(skip);
        }
    }
    doc->importEntries(entries);
    return report;
}

QByteArray VelaICalendar::entryText(const VelaDoc *doc, const VelaEntry &entry)
{
    return calendarText(doc, {&entry});
}

VelaEntry *VelaICalendar::readFirstEntry(const QByteArray &bytes)
{
    if (bytes.size() > MaxFileSize)
        return nullptr;
    QString error;
    bool vCalendar = false;
    const MemoryCalendar::Ptr calendar = parse(bytes, &error, &vCalendar);
    if (!calendar)
        return nullptr;
    for (const Incidence::Ptr &incidence : sortedIncidences(calendar)) {
        VelaImportReport::Changes changes;
        VelaImportReport::Skip skip;
        if (VelaEntry *e = VelaIncidence::fromIncidence(incidence, QString(), &changes, &skip))
            return e;
    }
    return nullptr;
}
