// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/veladrag.h"

#include <QBuffer>
#include <QMimeDatabase>
#include <QTextStream>
#include <QUrl>

#include "document/velacalendarfile.h"
#include "document/velaicalendar.h"
#include "document/velavcalendar.h"
#include "model/veladesktop.h"
#include "model/velaentry.h"

namespace
{
// Turns an entry into three byte forms when the drag object is built, serves them under four MIME
// names, and reads an entry back from a drop or paste. Decoding goes from the entry record to
// iCalendar, then vCalendar, and last to the first calendar file among the URLs, read through
// VelaDesktop::fetch().
const char EntryFormat[] = "application/orvia-entry";
const char VCalendarFormat[] = "text/x-vcalendar";
const char PlainFormat[] = "text/plain";
const char ICalendarFormat[] = "text/calendar";

// Files of a drop are judged by their name (and, when local, their content), as the desktop shows them.
bool isCalendarUrl(const QUrl &url)
{
    QMimeDatabase db;
    // A remote file is judged by its extension alone, so nothing is downloaded while a drag is
    // merely being tested.
    const QMimeType type = url.isLocalFile() ? db.mimeTypeForFile(url.toLocalFile()) : db.mimeTypeForFile(url.fileName(), QMimeDatabase::MatchExtension);
    return type.inherits(QLatin1String(ICalendarFormat)) || type.inherits(QLatin1String(VCalendarFormat));
}

QUrl firstCalendarUrl(const QMimeData *source)
{
    if (!source->hasUrls())
        return QUrl();
    const QList<QUrl> urls = source->urls();
    for (const QUrl &url : urls) {
        if (isCalendarUrl(url))
            return url;
    }
    return QUrl();
}

// Takes the text by value because QTextStream needs a modifiable string that lives as long as the
// stream.
VelaEntry *readFirstVCalendarEntry(QString text)
{
    QTextStream stream(&text, QIODevice::ReadOnly);
    return VelaEntry::fromvCalendar(stream, 0, 0);
}

// A file's first entry, read as what its content says it is.
VelaEntry *readFirstEntry(const QByteArray &data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    if (VelaCalendarFile::contentFormat(&buffer) == VelaCalendarFile::ICalendar)
        return VelaICalendar::readFirstEntry(data);
    return readFirstVCalendarEntry(VelaVCalendar::decodeFile(data));
}
}

// The record is written from a temporary copy that does not own its accounts, so destroying the
// copy leaves the entry's attendees alone. Nothing keeps a pointer to doc or entry afterwards.
// toLatin1() cannot carry characters outside Latin-1.
VelaDrag::VelaDrag(const VelaDoc *doc, const VelaEntry *entry, QObject *parent)
    : m_entryData(VelaEntry::asByteArray(VelaEntry(*entry)))
    , m_vCalendarData(entry->asvCalendar(doc, 0, true).toLatin1())
    , m_iCalendarData(VelaICalendar::entryText(doc, *entry))
{
    setParent(parent);
}

QStringList VelaDrag::formats() const
{
    // format() numbers the formats in this same order, with index 2 being text/plain in both;
    // change the two together.
    return {QLatin1String(VCalendarFormat), QLatin1String(EntryFormat), QLatin1String(PlainFormat), QLatin1String(ICalendarFormat)};
}

bool VelaDrag::hasFormat(const QString &mimetype) const
{
    return formats().contains(mimetype, Qt::CaseInsensitive);
}

const char *VelaDrag::format(int i) const
{
    switch (i) {
    case 0:
        return VCalendarFormat;
    case 1:
        return EntryFormat;
    case 2:
        return PlainFormat;
    case 3:
        return ICalendarFormat;
    default:
        return nullptr;
    }
}

bool VelaDrag::provides(const char *mimetype) const
{
    return mimetype && hasFormat(QLatin1String(mimetype));
}

QByteArray VelaDrag::encodedData(const char *mimetype) const
{
    if (mimetype && qstricmp(mimetype, EntryFormat) == 0)
        return m_entryData;
    if (mimetype && qstricmp(mimetype, ICalendarFormat) == 0)
        return m_iCalendarData;
    // This fallback is what serves text/plain, and it also answers a null or unknown name.
    // retrieveData() therefore checks hasFormat() before it calls here.
    return m_vCalendarData;
}

QVariant VelaDrag::retrieveData(const QString &mimetype, QVariant::Type type) const
{
    if (!hasFormat(mimetype))
        return QVariant();
    // Asked for text, Qt would read the bytes as UTF-8; give it the Latin-1 text already decoded.
    if (type == QVariant::String && mimetype.compare(QLatin1String(PlainFormat), Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(m_vCalendarData);
    return encodedData(mimetype.toLatin1().constData());
}

bool VelaDrag::canDecode(const QMimeData *source)
{
    if (!source)
        return false;
    // Offered names are enough here and their data is not parsed, so decode() can still return
    // null after a true answer. Plain text alone does not count as an entry.
    if (source->hasFormat(QLatin1String(VCalendarFormat)) || source->hasFormat(QLatin1String(EntryFormat)) || source->hasFormat(QLatin1String(ICalendarFormat)))
        return true;
    return firstCalendarUrl(source).isValid();
}

VelaEntry *VelaDrag::decode(const QMimeData *source)
{
    if (!source)
        return nullptr;
    if (source->hasFormat(QLatin1String(EntryFormat))) {
        const QByteArray data = source->data(QLatin1String(EntryFormat));
        // Empty data falls through to the next form. Data that is present but broken ends the
        // search with the reader's result, without trying the other forms.
        if (!data.isEmpty())
            return VelaEntry::fromByteArray(data);
    }
    // iCalendar before vCalendar: its text is UTF-8, where the vCalendar of a drag is Latin-1.
    if (source->hasFormat(QLatin1String(ICalendarFormat))) {
        const QByteArray data = source->data(QLatin1String(ICalendarFormat));
        if (!data.isEmpty())
            return VelaICalendar::readFirstEntry(data);
    }
    if (source->hasFormat(QLatin1String(VCalendarFormat))) {
        const QByteArray data = source->data(QLatin1String(VCalendarFormat));
        if (!data.isEmpty())
            return readFirstVCalendarEntry(QString::fromLatin1(data));
    }
    const QUrl url = firstCalendarUrl(source);
    if (url.isValid()) {
        QByteArray data;
        // This may wait for a remote file, which is why the URLs come after the forms carried in
        // the drag itself.
        if (VelaDesktop::fetch(url, &data) && !data.isEmpty())
            return readFirstEntry(data);
    }
    return nullptr;
}
