// SPDX-License-Identifier: GPL-2.0-or-later
// The vCalendar codec: VelaEntry's vCalendar members and the whole-file
// import and export of VelaVCalendar.
#include "document/velavcalendar.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QStringList>
#include <QTextCodec>
#include <QTextStream>

#include "document/veladoc.h"
#include "document/velaimportreport.h"
#include "model/velaentry.h"
#include "model/velawire.h"

namespace
{
// One line of the file without its ending. Files that went through two
// conversions end their lines with CR CR LF: every CR before the end belongs to it.
QString readFileLine(QTextStream &stream)
{
    QString line = stream.readLine();
    while (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// Splits a property value at ";" that is not escaped as "\;", drops empty
// parts and resolves the escape: our own export writes "\;" so that texts
// with semicolons survive; a plain ";" from other programs still separates.
QStringList splitValues(const QString &text)
{
    // For example, "a\;b;;c" gives "a;b" and "c". A backslash that does not stand before ";" is
    // kept as an ordinary character. A text of nothing but separators gives an empty list, which
    // Reader::next() takes as a property without a value.
    QStringList values;
    QString cur;
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\') && i + 1 < n && text.at(i + 1) == QLatin1Char(';')) {
            cur += QLatin1Char(';');
            ++i;
        } else if (c == QLatin1Char(';')) {
            if (!cur.isEmpty())
                values << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        values << cur;
    return values;
}

// "QUOTED-PRINTABLE" alone, as this program writes it, or "ENCODING=QUOTED-PRINTABLE", as other programs do.
bool isQuotedPrintable(const QStringList &parameters)
{
    for (const QString &p : parameters) {
        const QString up = p.trimmed().toUpper();
        if (up == QLatin1String("QUOTED-PRINTABLE") || up == QLatin1String("ENCODING=QUOTED-PRINTABLE"))
            return true;
    }
    return false;
}

// The codec a CHARSET parameter names; null without one.
QTextCodec *charset(const QStringList &parameters)
{
    for (const QString &p : parameters) {
        if (p.trimmed().startsWith(QLatin1String("CHARSET="), Qt::CaseInsensitive))
            return QTextCodec::codecForName(p.trimmed().mid(8).toLatin1());
    }
    return nullptr;
}

int hexValue(QChar c)
{
    const int value = QStringLiteral("0123456789ABCDEF").indexOf(c.toUpper());
    return c.unicode() < 128 ? value : -1;
}

// Resolves the "=XX" escapes of quoted-printable text: each run of them is
// bytes in the charset (without one, as a file is read: UTF-8, else
// ISO-8859-1). An "=" without two hex digits after it stays as it is.
QString decodeEscapes(const QString &text, QTextCodec *codec)
{
    QString out;
    QByteArray bytes;
    const auto flush = [&]() {
        if (!bytes.isEmpty())
            out += codec ? codec->toUnicode(bytes) : VelaVCalendar::decodeFile(bytes);
        bytes.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        const int high = text.at(i) == QLatin1Char('=') && i + 2 < text.size() ? hexValue(text.at(i + 1)) : -1;
        const int low = high >= 0 ? hexValue(text.at(i + 2)) : -1;
        if (low >= 0) {
            bytes += char(high * 16 + low);
            i += 2;
            continue;
        }
        flush();
        out += text.at(i);
    }
    flush();
    return out;
}

QString escapeSemicolons(QString text)
{
    return text.replace(QLatin1Char(';'), QLatin1String("\\;"));
}

QString rruleText(const VelaEntry &e)
{
    QString r;
    const QString every = QString::number(e.occurevery);
    const int first = e.occurdays.isEmpty() ? 0 : e.occurdays.first();
    switch (e.recurringtype) {
    case 1:
        r = QLatin1Char('D') + every;
        break;
    case 2:
        r = QLatin1Char('W') + every;
        // A day an imported rule could not name (0) is no word of the rule.
        for (int d : e.occurdays) {
            const QString day = VelaEntry::getDayString(d);
            if (!day.isEmpty())
                r += QLatin1Char(' ') + day;
        }
        break;
    case 3:
        if (e.occurdaynumber != 0) {
            // Without a listed weekday the start's weekday is the natural one.
            const int day = first ? first : e.start.date().dayOfWeek();
            r = QLatin1String("MP") + every + QLatin1Char(' ') + QString::number(qAbs(e.occurdaynumber)) + QLatin1Char(e.occurdaynumber < 0 ? '-' : '+')
                + QLatin1Char(' ') + VelaEntry::getDayString(day);
        } else {
            const int day = first ? first : e.start.date().day();
            r = QLatin1String("MD") + every + QLatin1Char(' ') + QString::number(day);
        }
        break;
    case 4:
        r = QLatin1String("YD") + every + QLatin1Char(' ') + QString::number(e.start.date().dayOfYear());
        break;
    default:
        return QString();
    }
    if (e.occurenddate.isValid())
        r += QLatin1Char(' ') + VelaEntry::toISO8601(QDateTime(e.occurenddate, QTime(0, 0, 0)), 0);
    else
        r += QLatin1String(" #") + QString::number(e.occurendcount);
    return r;
}

QString attendeeLine(const VelaAccount &a, bool owner)
{
    QString s = QLatin1String("ATTENDEE;ROLE=") + QLatin1String(owner ? "OWNER" : "ATTENDEE") + QLatin1String(";STATUS=");
    switch (a.status) {
    case 4:
        s += QLatin1String("ACCEPTED");
        break;
    case 3:
        s += QLatin1String("TENTATIVE");
        break;
    case 2:
        s += QLatin1String("DECLINED");
        break;
    default:
        s += QLatin1String("NEEDS ACTION");
    }
    s += QLatin1String(";EXPECT=") + QLatin1String(a.attendee == VelaWire::OptionalAttendee ? "FYI" : "REQUEST") + QLatin1Char(':');
    if (!a.name.isEmpty())
        s += escapeSemicolons(a.name) + QLatin1String(" <") + escapeSemicolons(a.email) + QLatin1Char('>');
    else
        s += escapeSemicolons(a.email);
    return s;
}

// Reads the rule into e; NoInterval when its interval, read as 0 or less, was taken as 1.
VelaImportReport::Changes readRRule(VelaEntry *e, const QString &value)
{
    const QStringList tokens = value.toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return {};
    const QString first = tokens.first();
    const QChar freq = first.at(0);
    // Every two-letter code of vCalendar 1.0: monthly by position or day, yearly by month or day.
    static const QStringList twoLetterCodes{QStringLiteral("MP"), QStringLiteral("MD"), QStringLiteral("YM"), QStringLiteral("YD")};
    const bool twoLetters = twoLetterCodes.contains(first.left(2));
    const int interval = first.mid(twoLetters ? 2 : 1).toInt();
    const QStringList modifiers = tokens.size() > 2 ? tokens.mid(1, tokens.size() - 2) : QStringList();

    if (freq != QLatin1Char('D') && freq != QLatin1Char('W') && freq != QLatin1Char('M') && freq != QLatin1Char('Y'))
        return {};
    const QString endToken = tokens.last();
    if (endToken.startsWith(QLatin1Char('#')))
        e->occurendcount = endToken.mid(1).toInt();
    else
        e->occurenddate = VelaEntry::fromISO8601(endToken, 0, 0).date();
    // A rule that never repeats is not what the file meant; the smallest interval is.
    const VelaImportReport::Changes changes = interval < 1 ? VelaImportReport::NoInterval : VelaImportReport::Changes();
    e->occurevery = qMax(interval, 1);
    e->uDirty(1);

    if (freq == QLatin1Char('D')) {
        e->recurringtype = 1;
    } else if (freq == QLatin1Char('W')) {
        e->recurringtype = 2;
        e->occurdays.clear();
        for (const QString &m : modifiers)
            e->occurdays << VelaEntry::getDayNumber(m);
    } else if (freq == QLatin1Char('M')) {
        if (modifiers.isEmpty())
            return changes;
        const QString m0 = modifiers.first();
        const bool plus = m0.endsWith(QLatin1Char('+'));
        const bool minus = m0.endsWith(QLatin1Char('-'));
        if (plus || minus) {
            if (modifiers.size() < 2)
                return changes;
            e->recurringtype = 3;
            e->occurdaynumber = plus ? m0.left(m0.size() - 1).toInt() : -1;
            e->occurdays = {VelaEntry::getDayNumber(modifiers.at(1))};
        } else {
            e->recurringtype = 3;
            e->occurdays = {m0.toInt()};
            e->occurdaynumber = 0;
        }
    } else {
        e->recurringtype = 4;
    }
    return changes;
}

VelaAccount *readAttendee(const QStringList &parameters, const QString &value)
{
    QString address = value;
    // A line break belongs to no name or address, and an attendee line could not write it back.
    address.remove(QLatin1Char('\r'));
    if (address.startsWith(QLatin1String("MAILTO:"), Qt::CaseInsensitive))
        address = address.mid(7);
    QString name;
    QString email;
    // An address holds no "<": the last one separates, so that a name with one reads back as written.
    const int lt = address.lastIndexOf(QLatin1Char('<'));
    if (lt > 0) {
        // "Name <address>": the space before "<" separates, it is no part of the name.
        name = address.left(lt);
        while (name.endsWith(QLatin1Char(' ')))
            name.chop(1);
        const int gt = address.indexOf(QLatin1Char('>'), lt + 1);
        email = gt < 0 ? address.mid(lt + 1) : address.mid(lt + 1, gt - lt - 1);
    } else {
        email = address;
    }
    if (name.isEmpty() && email.isEmpty())
        return nullptr;
    auto *a = new VelaAccount(name, email, 0);
    for (const QString &p : parameters) {
        const QString up = p.toUpper();
        if (up.startsWith(QLatin1String("EXPECT="))) {
            if (up.mid(7) == QLatin1String("FYI"))
                a->attendee = VelaWire::OptionalAttendee;
        } else if (up.startsWith(QLatin1String("STATUS="))) {
            const QString s = up.mid(7);
            if (s == QLatin1String("ACCEPTED") || s == QLatin1String("CONFIRMED") || s == QLatin1String("COMPLETED") || s == QLatin1String("DELEGATED"))
                a->status = VelaWire::Accepted;
            else if (s == QLatin1String("TENTATIVE"))
                a->status = VelaWire::Tentative;
            else if (s == QLatin1String("DECLINED"))
                a->status = VelaWire::Declined;
        }
    }
    return a;
}

/**
 * Reads components line by line. A BEGIN of a new event or task inside an
 * unterminated one ends that one and is kept for the next read (a reader
 * made for one call, as fromvCalendar() is, loses that line); other
 * components nested in an entry (an alarm of another program) are passed over
 * whole, so that their END or DESCRIPTION does not act on the entry.
 */
class Reader
{
public:
    explicit Reader(QTextStream &stream)
        : m_stream(stream)
    {
    }

    bool atEnd() const
    {
        // A kept BEGIN line counts as input even when the stream is used up; without this test the
        // import loop could stop before reading it.
        return !m_hasPending && m_stream.atEnd();
    }

    /// changes, when given, learns how the entry read differs from the file's.
    VelaVCalendar::ReadResult next(VelaEntry **out, VelaImportReport::Changes *changes = nullptr);

private:
    QString readLine()
    {
        if (m_hasPending) {
            m_hasPending = false;
            return m_pending;
        }
        return readFileLine(m_stream);
    }

    // Held by reference: the stream must outlive the reader. VelaEntry::decode() reads from it
    // directly, which moves the reader on past the continuation lines.
    QTextStream &m_stream;
    QString m_pending;
    bool m_hasPending = false;
};

VelaVCalendar::ReadResult Reader::next(VelaEntry **out, VelaImportReport::Changes *changes)
{
    *out = nullptr;
    VelaImportReport::Changes changed;
    auto *e = new VelaEntry();
    bool begun = false;
    int nested = 0;
    VelaAccountList attendees;
    QDateTime alarm;

    for (QString line = readLine(); !line.isEmpty(); line = readLine()) {
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QStringList head = line.left(colon).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        const QStringList values = splitValues(line.mid(colon + 1));
        if (head.isEmpty() || values.isEmpty())
            continue;
        const QString name = head.first().toUpper();
        const QStringList parameters = head.mid(1);
        const QString value = values.first();

        if (!begun) {
            if (name == QLatin1String("BEGIN")) {
                const QString kind = value.trimmed().toUpper();
                if (kind == QLatin1String("VEVENT") || kind == QLatin1String("VTODO")) {
                    e->type = kind == QLatin1String("VEVENT") ? 1 : 2;
                    e->uDirty(1);
                    begun = true;
                }
            }
            continue;
        }

        if (name == QLatin1String("BEGIN")) {
            const QString kind = value.trimmed().toUpper();
            if (kind == QLatin1String("VEVENT") || kind == QLatin1String("VTODO")) {
                m_pending = line;
                m_hasPending = true;
                break;
            }
            ++nested;
            continue;
        }
        if (name == QLatin1String("END")) {
            // The entry's own END or the calendar's also closes a nested component left open.
            const QString kind = value.trimmed().toUpper();
            if (nested == 0 || kind == QLatin1String(e->type == VelaWire::Event ? "VEVENT" : "VTODO") || kind == QLatin1String("VCALENDAR"))
                break;
            --nested;
            continue;
        }
        if (nested > 0)
            continue;

        if (name == QLatin1String("DTSTART")) {
            e->start = VelaEntry::fromISO8601(value.toUpper(), 0, 0);
        } else if (name == QLatin1String("DTEND") || name == QLatin1String("DUE")) {
            e->end = VelaEntry::fromISO8601(value.toUpper(), 0, 0);
        } else if (name == QLatin1String("SUMMARY")) {
            e->title = VelaEntry::decode(m_stream, parameters, value);
        } else if (name == QLatin1String("DESCRIPTION")) {
            e->description = VelaEntry::decode(m_stream, parameters, value);
        } else if (name == QLatin1String("CLASS")) {
            const QString c = value.toUpper();
            e->access = (c == QLatin1String("PRIVATE") || c == QLatin1String("CONFIDENTIAL")) ? 2 : 1;
        } else if (name == QLatin1String("PRIORITY")) {
            e->priority = value.trimmed().toInt();
        } else if (name == QLatin1String("COMPLETED")) {
            e->complete = true;
        } else if (name == QLatin1String("RRULE")) {
            changed |= readRRule(e, value);
        } else if (name == QLatin1String("DALARM")) {
            alarm = VelaEntry::fromISO8601(value.toUpper(), 0, 0);
            continue;
        } else if (name == QLatin1String("ATTENDEE")) {
            if (VelaAccount *a = readAttendee(parameters, value))
                attendees << a;
            continue;
        } else {
            continue;
        }
        e->uDirty(1);
    }

    if (!begun) {
        qDeleteAll(attendees);
        delete e;
        return VelaVCalendar::Nothing;
    }
    if (!e->start.isValid() || !e->end.isValid()) {
        qDeleteAll(attendees);
        delete e;
        return VelaVCalendar::Invalid;
    }
    e->accounts = attendees;
    e->ownsAccounts = true;
    if (alarm.isValid()) {
        // An alarm after the start is no lead time.
        const qint64 minutes = alarm.secsTo(e->start) / 60;
        if (minutes > 0) {
            e->reminder = quint32(qMin<qint64>(minutes, 0xffffffffLL));
            e->uDirty(1);
        }
    }
    *out = e;
    if (changes)
        *changes = changed;
    return VelaVCalendar::Entry;
}
}

// Adds a single zero at most, which is enough for the two-digit fields it is used for: 5 becomes
// "05".
QString VelaEntry::pad(int value, unsigned int width)
{
    const QString text = QString::number(value);
    return uint(text.size()) < width ? QLatin1Char('0') + text : text;
}

QString VelaEntry::toISO8601(const QDateTime &dt, long zone)
{
    Q_UNUSED(zone)
    const QDate d = dt.date();
    const QTime t = dt.time();
    // The reader takes the first four digits for the year: an early year is written with leading zeros.
    return QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) + pad(d.month(), 2) + pad(d.day(), 2) + QLatin1Char('T') + pad(t.hour(), 2)
        + pad(t.minute(), 2) + pad(t.second(), 2);
}

// Reads by fixed position: the date from 0, the time from 9, with the character between them not
// checked. Text under 15 characters or a date or time out of range gives an invalid QDateTime,
// which callers test for; text behind the fifteenth character is ignored.
QDateTime VelaEntry::fromISO8601(const QString &text, long zone1, long zone2)
{
    Q_UNUSED(zone1)
    Q_UNUSED(zone2)
    if (text.size() < 15)
        return QDateTime();
    const QDate date(text.mid(0, 4).toInt(), text.mid(4, 2).toInt(), text.mid(6, 2).toInt());
    const QTime time(text.mid(9, 2).toInt(), text.mid(11, 2).toInt(), text.mid(13, 2).toInt());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

QString VelaEntry::getDayString(int day)
{
    static const char *const codes[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};
    // Days run from 1 for Monday to 7 for Sunday, as QDate::dayOfWeek() counts them.
    if (day < 1 || day > 7)
        return QString();
    return QLatin1String(codes[day - 1]);
}

// The code must be in upper case, which readRRule() sees to. An unknown code gives 0, the value
// rruleText() takes for no listed day.
int VelaEntry::getDayNumber(const QString &code)
{
    for (int day = 1; day <= 7; ++day) {
        if (code == getDayString(day))
            return day;
    }
    return 0;
}

QString VelaEntry::encode(const QString &text)
{
    // "=" is written as its quoted-printable form so that a line ending in
    // "=" is not taken for a soft line break; ";" is escaped so that the
    // value is not cut there.
    QString out = text;
    out.replace(QLatin1Char('='), QLatin1String("=3D"));
    out.replace(QLatin1Char('\n'), QLatin1String("=0A=\n"));
    // A carriage return as it is would end the line for a reader.
    out.replace(QLatin1Char('\r'), QLatin1String("=0D"));
    return escapeSemicolons(out);
}

QString VelaEntry::decode(QTextStream &stream, const QStringList &parameters, const QString &value)
{
    if (!isQuotedPrintable(parameters))
        return value;
    QString result;
    QString piece = value;
    bool first = true;
    // A line ending in "=" goes on in the next (a soft line break).
    for (;;) {
        if (!first)
            piece.replace(QLatin1String("\\;"), QLatin1String(";"));
        first = false;
        const bool more = piece.endsWith(QLatin1Char('='));
        if (more)
            piece.chop(1);
        result += piece;
        if (!more || stream.atEnd())
            break;
        piece = readFileLine(stream);
    }
    // Line breaks as other programs encode them (=0D=0A) are this program's; every CR before one
    // belongs to it, so that a text read twice comes out the same.
    static const QRegularExpression lineBreak(QStringLiteral("\r+\n"));
    return decodeEscapes(result, charset(parameters)).replace(lineBreak, QStringLiteral("\n"));
}

QString VelaEntry::asvCalendar(const VelaDoc *doc, long zone, bool header) const
{
    Q_UNUSED(zone)
    QString s;
    if (header)
        s += VelaVCalendar::head();
    if (type == VelaWire::Event || type == VelaWire::Todo) {
        const auto line = [&s](const QString &text) {
            s += text;
            s += QLatin1Char('\n');
        };
        line(QLatin1String(type == VelaWire::Event ? "BEGIN:VEVENT" : "BEGIN:VTODO"));
        if (type == VelaWire::Event)
            line(QStringLiteral("CATEGORIES:APPOINTMENT"));
        if (access == 1)
            line(QStringLiteral("CLASS:PUBLIC"));
        else if (access == 2)
            line(QStringLiteral("CLASS:PRIVATE"));
        line(QLatin1String("PRIORITY:") + QString::number(priority));
        if (complete)
            line(QLatin1String("COMPLETED:") + toISO8601(end, 0));
        if (reminder != 0)
            line(QLatin1String("DALARM:") + toISO8601(start.addSecs(-60 * qint64(reminder)), 0) + QLatin1String(";;1;beep!"));
        // A title with a line break would end the property; it goes the way a description does.
        if (title.contains(QLatin1Char('\n')) || title.contains(QLatin1Char('\r')))
            line(QLatin1String("SUMMARY;QUOTED-PRINTABLE:") + encode(title));
        else
            line(QLatin1String("SUMMARY:") + escapeSemicolons(title));
        if (!description.isEmpty())
            line(QLatin1String("DESCRIPTION;QUOTED-PRINTABLE:") + encode(description));
        line(QLatin1String("DTSTART:") + toISO8601(start, 0));
        line(QLatin1String(type == VelaWire::Event ? "DTEND:" : "DUE:") + toISO8601(end, 0));
        // A rule that cannot repeat here is written as none, not as a code other readers refuse.
        if (hasValidRule())
            line(QLatin1String("RRULE:") + rruleText(*this));
        const bool owner = doc ? doc->isOwner(this) : user == 0;
        for (const VelaAccount *a : accounts) {
            if (a)
                line(attendeeLine(*a, owner));
        }
        line(QLatin1String(type == VelaWire::Event ? "END:VEVENT" : "END:VTODO"));
    }
    if (header)
        s += VelaVCalendar::tail();
    return s;
}

// Reads one entry, which the caller owns. Nothing and Invalid both come back as null.
VelaEntry *VelaEntry::fromvCalendar(QTextStream &stream, long zone1, long zone2)
{
    Q_UNUSED(zone1)
    Q_UNUSED(zone2)
    Reader reader(stream);
    VelaEntry *e = nullptr;
    reader.next(&e);
    return e;
}

QString VelaVCalendar::productId()
{
    return QStringLiteral("-//Tarnwick/Orvia 1.0//EN");
}

QString VelaVCalendar::head()
{
    return QStringLiteral("BEGIN:VCALENDAR\nPRODID:") + productId() + QStringLiteral("\nVERSION:1.0\n");
}

QString VelaVCalendar::tail()
{
    return QStringLiteral("END:VCALENDAR\n");
}

bool VelaVCalendar::exportCalendar(const VelaDoc *doc, QIODevice *device)
{
    if (!doc || !device || !device->isWritable())
        return false;
    QTextStream stream(device);
    stream.setCodec("UTF-8");
    stream << head();
    for (const VelaEntry *e : doc->getExportEntries())
        stream << e->asvCalendar(doc, 0, false);
    stream << tail();
    stream.flush();
    return stream.status() == QTextStream::Ok;
}

VelaImportReport VelaVCalendar::importCalendar(VelaDoc *doc, QIODevice *device)
{
    VelaImportReport report;
    if (!doc || !device || !device->isReadable())
        return report;
    QString text = decodeFile(device->readAll());
    QTextStream stream(&text, QIODevice::ReadOnly);
    Reader reader(stream);
    VelaEntryList entries;
    while (!reader.atEnd()) {
        VelaEntry *e = nullptr;
        VelaImportReport::Changes changes;
        const ReadResult r = reader.next(&e, &changes);
        if (r == Entry) {
            entries << e;
            report.addImported(changes);
        } else if (r == Invalid) {
            report.addSkipped(VelaImportReport::NoValidTimes);
        }
    }
    doc->importEntries(entries);
    return report;
}

QString VelaVCalendar::decodeFile(const QByteArray &bytes)
{
    const bool bom = bytes.startsWith("\xEF\xBB\xBF");
    const char *data = bytes.constData() + (bom ? 3 : 0);
    const int size = bytes.size() - (bom ? 3 : 0);
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(data, size, &state);
    // A sequence cut off at the end is no UTF-8 either.
    if (bom || (state.invalidChars == 0 && state.remainingChars == 0))
        return text;
    return QString::fromLatin1(data, size);
}
