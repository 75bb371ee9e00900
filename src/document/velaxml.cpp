// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velaxml.h"

#include <QDomDocument>
#include <QDomElement>
#include <QIODevice>
#include <QStringList>
#include <QTextStream>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>

#include "model/velaaccount.h"
#include "model/velaclock.h"
#include "model/velaentry.h"
#include "model/velawire.h"

namespace
{
// The eight places where ISO-8859-15 differs from Latin-1.
bool isLatin9(uint c)
{
    // Each of the first eight code points has a byte that ISO-8859-15 gives to another character:
    // 0xA4 there means the euro sign, so U+00A4 itself is false and U+20AC is true. Control
    // characters below 0x100 also pass here; callers filter them where it matters.
    switch (c) {
    case 0xA4:
    case 0xA6:
    case 0xA8:
    case 0xB4:
    case 0xB8:
    case 0xBC:
    case 0xBD:
    case 0xBE:
        return false;
    case 0x20AC:
    case 0x0160:
    case 0x0161:
    case 0x017D:
    case 0x017E:
    case 0x0152:
    case 0x0153:
    case 0x0178:
        return true;
    default:
        return c < 0x100;
    }
}

// Characters XML 1.0 cannot carry at all, not even as references.
bool isXmlChar(uint c)
{
    // Callers test single UTF-16 units, so the surrogate range rejects a lone half. putEncoded()
    // must deal with valid pairs before it asks here.
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF;
}

// A character that encode() writes as it is.
bool passesUnchanged(uint c)
{
    // Answering false for a character that would pass is harmless: encode() then takes its slow
    // path and gets the same text. Carriage return must be false, because it is written as a
    // reference.
    if (c >= 0x20 && c < 0x7F)
        return c != '&' && c != '<' && c != '>';
    return c == '\n' || c == '\t' || (c >= 0xA0 && isLatin9(c));
}

// Decimal digits of v at p; returns the end. Saving writes some ten of these
// per entry, so without a QString each.
char *putNumber(char *p, qint64 v)
{
    if (v < 0) {
        *p++ = '-';
        v = -v;
    }
    // The digits come out lowest first and are copied back in reverse: 120 is stored as 0, 2, 1
    // and written "120". Twenty places hold the 19 digits of the largest qint64.
    char digits[20];
    int n = 0;
    // The test comes after the first digit, so 0 is written as "0" and not as nothing.
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    while (n)
        *p++ = digits[--n];
    return p;
}

// Numbers are not padded: 5 March 2024 becomes "2024-3-5". parseDate() reads both this and
// "2024-03-05".
char *putDate(char *p, const QDate &date)
{
    p = putNumber(p, date.year());
    *p++ = '-';
    p = putNumber(p, date.month());
    *p++ = '-';
    return putNumber(p, date.day());
}

// Seconds are dropped and nothing is padded, so 09:05:30 is written "9:5". parseDateTime() reads
// it back as 09:05:00.
char *putDateTime(char *p, const QDateTime &dt)
{
    p = putDate(p, dt.date());
    const QTime time = dt.time();
    *p++ = ' ';
    p = putNumber(p, time.hour());
    *p++ = ':';
    return putNumber(p, time.minute());
}

// The number is the decimal code point, not a UTF-16 unit; a surrogate pair has to be joined
// before it gets here.
char *putReference(char *p, uint c)
{
    *p++ = '&';
    *p++ = '#';
    p = putNumber(p, c);
    *p++ = ';';
    return p;
}

// The longest piece putEncoded() writes for one UTF-16 unit ("&#65533;").
constexpr int MaxEncodedBytes = 8;

// encode() as bytes: the same decisions, character by character.
char *putEncoded(char *p, const QString &text)
{
    // The caller must have reserved MaxEncodedBytes for each unit of text, as nothing here checks
    // the room left behind p.
    const QChar *chars = text.constData();
    const int n = text.size();
    for (int i = 0; i < n; ++i) {
        const uint c = chars[i].unicode();
        // Most of a text: printable ASCII, copied as it is.
        if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>') {
            *p++ = char(c);
            continue;
        }
        // A pair becomes one reference: U+1F600 gives "&#128512;", 9 bytes, well within the 16
        // reserved for its two units. This must come before isXmlChar(), which would drop both
        // halves.
        if (QChar::isHighSurrogate(c) && i + 1 < n && chars[i + 1].isLowSurrogate()) {
            p = putReference(p, QChar::surrogateToUcs4(chars[i], chars[i + 1]));
            ++i;
            continue;
        }
        // What XML cannot carry is left out without a trace, and that includes a surrogate without
        // its partner.
        if (!isXmlChar(c))
            continue;
        switch (c) {
        case '&':
            p = std::copy_n("&amp;", 5, p);
            break;
        case '<':
            p = std::copy_n("&lt;", 4, p);
            break;
        case '>':
            p = std::copy_n("&gt;", 4, p);
            break;
        // An XML parser turns a literal carriage return into a line feed, so only a reference
        // brings it back unchanged.
        case '\r':
            p = std::copy_n("&#13;", 5, p);
            break;
        default:
            // A result of 0 means that Latin-9 has no byte for c. The euro sign is written as byte
            // 0xA4, while U+00A4 becomes "&#164;". U+0000 cannot be confused with this, since it
            // was dropped above.
            if (const char b = VelaXml::latin9Byte(c))
                *p++ = b;
            else
                p = putReference(p, c);
        }
    }
    return p;
}

/**
 * Appends the lines of one element to a byte array. Each piece makes room for
 * the most it can take first and is written through a plain pointer; the
 * array is cut back to what was written when the writer goes.
 */
class ByteWriter
{
public:
    // Writing starts behind what out already holds, so writers used one after another append to
    // the same array.
    explicit ByteWriter(QByteArray &out)
        : m_out(out)
        , m_used(out.size())
    {
    }
    ~ByteWriter()
    {
        // Until this runs, out may be longer than its real content. Nothing else may append to it
        // while a writer is alive, or the new bytes would land behind unused room and be cut off
        // here.
        m_out.resize(m_used);
    }
    ByteWriter(const ByteWriter &) = delete;
    ByteWriter &operator=(const ByteWriter &) = delete;

    void line(const char *text)
    {
        const int n = int(qstrlen(text));
        std::copy_n(text, n, room(n));
        m_used += n;
    }
    void leaf(const char *indent, const char *tag, qint64 value)
    {
        // 20 bytes hold the longest qint64: a sign and 19 digits.
        char *p = leafStart(indent, tag, 20);
        leafEnd(putNumber(p, value), tag);
    }
    void leaf(const char *indent, const char *tag, const QString &text)
    {
        // The size is widened to qint64 before it is multiplied, so the product cannot overflow an
        // int.
        char *p = leafStart(indent, tag, MaxEncodedBytes * qint64(text.size()));
        leafEnd(putEncoded(p, text), tag);
    }
    void leaf(const char *indent, const char *tag, const QDateTime &dt)
    {
        char *p = leafStart(indent, tag, 64);
        leafEnd(putDateTime(p, dt), tag);
    }
    void leaf(const char *indent, const char *tag, const QDate &date)
    {
        char *p = leafStart(indent, tag, 48);
        leafEnd(putDate(p, date), tag);
    }
    void leaf(const char *indent, const char *tag, const QList<int> &list)
    {
        // 21 bytes for each number are ample for a sign, the digits of an int and a comma. An
        // empty list gives an empty element.
        char *p = leafStart(indent, tag, 21 * qint64(list.size()));
        for (int i = 0; i < list.size(); ++i) {
            if (i > 0)
                *p++ = ',';
            p = putNumber(p, list.at(i));
        }
        leafEnd(p, tag);
    }

private:
    // The pointer returned is good only until the next call, because resizing can move the array's
    // data. m_used is not advanced here; the caller does that once the bytes are written.
    char *room(qint64 n)
    {
        // QByteArray grows its capacity in steps; trimming keeps it.
        if (m_out.size() < m_used + n)
            m_out.resize(int(m_used + n));
        return m_out.data() + m_used;
    }
    // "<indent><tag>", with room behind it for value bytes and the end tag.
    char *leafStart(const char *indent, const char *tag, qint64 value)
    {
        const int in = int(qstrlen(indent));
        const int name = int(qstrlen(tag));
        // The 6 counts the fixed characters: "<", ">", "</", ">" and the line feed. With indent "
        // ", tag "user" and a number, this asks for 1 + 8 + 6 + 20 = 35 bytes.
        char *p = room(in + 2 * qint64(name) + 6 + value);
        p = std::copy_n(indent, in, p);
        *p++ = '<';
        p = std::copy_n(tag, name, p);
        *p++ = '>';
        return p;
    }
    void leafEnd(char *p, const char *tag)
    {
        *p++ = '<';
        *p++ = '/';
        p = std::copy_n(tag, qstrlen(tag), p);
        *p++ = '>';
        *p++ = '\n';
        // The used length follows from where p ended, so value writers need not report how much of
        // their reserve they took. p must still point into the array as leafStart() left it, with
        // no room() call in between.
        m_used = int(p - m_out.constData());
    }

    // Held by reference, so the array must outlive the writer.
    QByteArray &m_out;
    // Bytes really written; m_out.size() is never below this while the writer works.
    int m_used;
};

// Blanks around the number are allowed. Text that is no number or does not fit, such as "-5" or
// "4294967296", reads as 0, so a bad field does not reject its element.
quint32 toUInt(const QDomElement &e)
{
    bool ok = false;
    const quint32 v = e.text().trimmed().toUInt(&ok);
    return ok ? v : 0;
}

int toInt(const QDomElement &e)
{
    bool ok = false;
    const int v = e.text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Returns false in every case so that a parser can report and leave in one statement. A null error
// just loses the message.
bool failParse(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}
}

namespace
{
/**
 * Builds DOM nodes from the stream reader's tokens instead of handing the
 * reader to QDomDocument: a DTD or an entity reference is refused before
 * anything is expanded, and depth and node count stay bounded. Given a
 * handler, it hands over each child element of the root as soon as it is
 * complete and frees it afterwards, counting nodes per child.
 */
bool buildDom(const QByteArray &bytes,
              const VelaXmlLimits &limits,
              QString *error,
              QDomDocument *document,
              const std::function<void(const QDomElement &)> *handle)
{
    if (bytes.size() > limits.maxBytes)
        return failParse(error, QStringLiteral("document larger than %1 bytes").arg(limits.maxBytes));

    QXmlStreamReader reader(bytes);
    // Names are taken as written, prefix included, and a prefix without a declaration is no error.
    reader.setNamespaceProcessing(false);
    QDomDocument doc(QStringLiteral("calendar"));
    // The innermost open element, to which new nodes are appended; the document itself before the
    // root opens and after it closes.
    QDomNode current = doc;
    QDomNode root;
    int depth = 0;
    qint64 nodes = 0;
    // With a handler the limit applies to one child of the root at a time, so the number of
    // children is bounded by maxBytes alone.
    const qint64 maxNodes = handle ? limits.maxElementNodes : limits.maxNodes;
    // Blanks are text only in a leaf ("<title> </title>"); between elements
    // they are layout and would only double the node count.
    QString blanks;
    const auto appendText = [&](const QString &text, bool cdata) {
        if (++nodes > maxNodes)
            return false;
        current.appendChild(cdata ? QDomNode(doc.createCDATASection(text)) : QDomNode(doc.createTextNode(text)));
        return true;
    };
    // Handed over one by one, the child of the root is what was too large: named with where it starts.
    QString child;
    qint64 childLine = 0;
    const auto tooMany = [&]() {
        if (handle)
            return failParse(error, QStringLiteral("the <%1> element of line %2 has more than %3 nodes").arg(child).arg(childLine).arg(maxNodes));
        return failParse(error, QStringLiteral("more than %1 nodes (line %2)").arg(maxNodes).arg(reader.lineNumber()));
    };

    // atEnd() is also true after a parse error, so the loop ends then too and hasError() has to be
    // asked afterwards.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return failParse(error, QStringLiteral("document type declarations are not accepted (line %1)").arg(reader.lineNumber()));
        // The predefined references such as "&amp;" and numeric ones arrive as Characters and are
        // not affected.
        case QXmlStreamReader::EntityReference:
            return failParse(error, QStringLiteral("entity references are not accepted (line %1)").arg(reader.lineNumber()));
        case QXmlStreamReader::StartElement: {
            blanks.clear();
            if (++depth > limits.maxDepth)
                return failParse(error, QStringLiteral("elements nested deeper than %1 (line %2)").arg(limits.maxDepth).arg(reader.lineNumber()));
            // Depth 2 is a child of the root. Its count starts afresh before its own node and
            // attributes are added below.
            if (handle && depth == 2) {
                nodes = 0;
                child = reader.qualifiedName().left(64).toString();
                childLine = reader.lineNumber();
            }
            const QXmlStreamAttributes attributes = reader.attributes();
            // Each attribute counts as a node: an element with two attributes costs 3. The check
            // comes before the DOM nodes are created.
            nodes += 1 + attributes.size();
            if (nodes > maxNodes)
                return tooMany();
            QDomElement element = doc.createElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute &a : attributes)
                element.setAttribute(a.qualifiedName().toString(), a.value().toString());
            if (depth == 1)
                root = element;
            current.appendChild(element);
            current = element;
            break;
        }
        case QXmlStreamReader::EndElement: {
            // Blanks still pending at the end tag are kept if no child element exists: "<title>
            // </title>" keeps its space, while the line break before "</entry>" is dropped.
            if (!blanks.isEmpty() && current.firstChildElement().isNull() && !appendText(blanks, false))
                return tooMany();
            blanks.clear();
            // The depth is lowered first, so 1 below means that a child of the root has just
            // closed. The parent is fetched before removeChild() detaches the finished node from
            // it.
            --depth;
            const QDomNode finished = current;
            current = current.parentNode();
            if (handle && depth == 1) {
                (*handle)(finished.toElement());
                current.removeChild(finished);
            }
            break;
        }
        case QXmlStreamReader::Characters:
            // Text outside the root is only whitespace in a well-formed
            // document; text beside the root's children carries nothing read.
            if (depth == 0 || (handle && depth == 1))
                break;
            if (reader.isWhitespace() && !reader.isCDATA()) {
                // Blanks wait here until the next token shows whether they are text or layout:
                // following text or an end tag may keep them, a start tag discards them.
                blanks += reader.text();
                break;
            }
            // The pending blanks go in before the text, which keeps the original order when a
            // comment has split the content into several tokens.
            if ((!blanks.isEmpty() && !appendText(blanks, false)) || !appendText(reader.text().toString(), reader.isCDATA()))
                return tooMany();
            blanks.clear();
            break;
        default:
            // Comments and processing instructions carry nothing we read.
            break;
        }
    }
    if (reader.hasError())
        return failParse(error, QStringLiteral("%1 (line %2, column %3)").arg(reader.errorString()).arg(reader.lineNumber()).arg(reader.columnNumber()));
    if (root.isNull())
        return failParse(error, QStringLiteral("no root element"));
    // Assigned on success alone; after a failure the caller's document is as it was.
    if (document)
        *document = doc;
    return true;
}
}

bool VelaXml::parse(const QByteArray &bytes, QDomDocument *document, QString *error, const Limits &limits)
{
    if (!document)
        return failParse(error, QStringLiteral("no document"));
    return buildDom(bytes, limits, error, document, nullptr);
}

// When this returns false, handle may already have been called for children that came before the
// fault. A caller that needs all or nothing must collect them and apply them only after true.
bool VelaXml::parseElements(const QByteArray &bytes, const std::function<void(const QDomElement &)> &handle, QString *error, const Limits &limits)
{
    return buildDom(bytes, limits, error, nullptr, &handle);
}

bool VelaXml::parse(QIODevice *device, QDomDocument *document, QString *error, const Limits &limits)
{
    if (!device || !device->isReadable())
        return failParse(error, QStringLiteral("device not readable"));
    // One byte more than allowed tells an oversized input from one that fits.
    const QByteArray bytes = device->read(limits.maxBytes + 1);
    if (bytes.size() > limits.maxBytes)
        return failParse(error, QStringLiteral("document larger than %1 bytes").arg(limits.maxBytes));
    return parse(bytes, document, error, limits);
}

// 0 stands for "no such byte", which is also the result for U+0000; a caller that can meet that
// character must tell the two apart. Bytes from 0x80 up may be negative as char, but they are
// never 0.
char VelaXml::latin9Byte(uint c)
{
    switch (c) {
    case 0x20AC:
        return char(0xA4);
    case 0x0160:
        return char(0xA6);
    case 0x0161:
        return char(0xA8);
    case 0x017D:
        return char(0xB4);
    case 0x017E:
        return char(0xB8);
    case 0x0152:
        return char(0xBC);
    case 0x0153:
        return char(0xBD);
    case 0x0178:
        return char(0xBE);
    default:
        return c < 0x100 && isLatin9(c) ? char(c) : 0;
    }
}

QString VelaXml::encode(const QString &text)
{
    const int n = text.size();
    const QChar *chars = text.constData();
    // Most texts need no change at all: they are handed back shared, not copied.
    int i = 0;
    while (i < n && passesUnchanged(chars[i].unicode()))
        ++i;
    if (i == n)
        return text;

    // The whole text is encoded again from its start, not from where the scan stopped. Going
    // through bytes keeps the result equal to what the byte writers put in a file.
    QByteArray bytes;
    appendEncoded(bytes, text);
    return fromLatin9(bytes);
}

void VelaXml::appendEncoded(QByteArray &out, const QString &text)
{
    // Reserves for the worst case, then trims: "a&b" asks for 24 bytes and keeps the 7 of
    // "a&amp;b".
    const int used = out.size();
    out.resize(used + MaxEncodedBytes * text.size());
    const char *end = putEncoded(out.data() + used, text);
    out.resize(int(end - out.constData()));
}

QString VelaXml::fromLatin9(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *d = text.data();
    // Every byte gives exactly one character, so the uninitialised string is filled completely.
    // Without the uchar cast, bytes from 0x80 up would be negative where char is signed.
    for (const char b : bytes)
        *d++ = QChar(VelaXml::latin9Char(uchar(b)));
    return text;
}

// Nothing is escaped here, unlike in appendEncoded(), so this suits text that is already encoded
// or markup.
void VelaXml::appendLatin9(QByteArray &out, const QString &text)
{
    const int used = out.size();
    out.resize(used + text.size());
    char *d = out.data() + used;
    for (const QChar c : text) {
        // A character without a byte becomes "?", a surrogate pair two of them. U+0000 is tested
        // separately because its byte equals the "none" result.
        const char b = latin9Byte(c.unicode());
        *d++ = b || c.unicode() == 0 ? b : '?';
    }
}

QString VelaXml::toString(const QDateTime &dt)
{
    char buffer[64];
    const char *end = putDateTime(buffer, dt);
    return QString::fromLatin1(buffer, int(end - buffer));
}

QString VelaXml::toStringDate(const QDate &date)
{
    char buffer[48];
    const char *end = putDate(buffer, date);
    return QString::fromLatin1(buffer, int(end - buffer));
}

QDateTime VelaXml::parseDateTime(const QString &text)
{
    // Text without a space is taken as a date alone and means midnight on that day.
    const int space = text.indexOf(QLatin1Char(' '));
    const bool hasTime = space > 0;
    const QDate date = parseDate(hasTime ? text.left(space) : text);
    QTime time(0, 0);
    if (hasTime) {
        // A time that is not two parts split by a colon leaves midnight in place. "25:00" does
        // have two parts and gives an invalid QTime, which is refused below.
        const QStringList parts = text.mid(space + 1).split(QLatin1Char(':'));
        if (parts.size() == 2)
            time = QTime(parts.at(0).toInt(), parts.at(1).toInt(), 0);
    }
    // QDateTime would quietly take an impossible time for midnight.
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return VelaClock::localDateTime(date, time);
}

QDate VelaXml::parseDate(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return QDate();
    int v[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts.at(i).toInt(&ok);
        // Zero and negative parts are refused along with non-numbers, so "0-0-0", which putDate()
        // writes for an invalid date, reads back as invalid. A day that does not exist, as in
        // "2023-2-30", is left to QDate, which makes it invalid.
        if (!ok || v[i] <= 0)
            return QDate();
    }
    return QDate(v[0], v[1], v[2]);
}

QList<int> VelaXml::parseIntList(const QString &text)
{
    QList<int> list;
    // Parts that are no numbers are skipped: "1,,x,3" gives 1 and 3, and an empty text gives an
    // empty list.
    const QStringList parts = text.split(QLatin1Char(','));
    for (const QString &p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (ok)
            list << v;
    }
    return list;
}

void VelaXml::writeEntry(QTextStream &stream, const VelaEntry &entry)
{
    // The entry is built as bytes and turned back into characters, because the stream applies its
    // own encoding. Characters outside Latin-9 are references by then and pass through as plain
    // ASCII.
    QByteArray bytes;
    writeEntry(bytes, entry);
    stream << fromLatin9(bytes);
}

void VelaXml::writeAccount(QTextStream &stream, const VelaAccount &account)
{
    QByteArray bytes;
    writeAccount(bytes, account);
    stream << fromLatin9(bytes);
}

void VelaXml::writeEntry(QByteArray &out, const VelaEntry &e)
{
    // For an instance out stays untouched, without even an empty element.
    if (e.isInstance())
        return;
    {
        // The inner scope ends this writer before the accounts are written. writeAccount() opens
        // its own writer on the same array and must find it trimmed to its real end.
        ByteWriter w(out);
        w.line("<entry>\n");
        w.leaf(" ", "localid", e.localid);
        w.leaf(" ", "globalid", e.globalid);
        w.leaf(" ", "dirty", e.dirty);
        w.leaf(" ", "title", e.title);
        w.leaf(" ", "start", e.start);
        w.leaf(" ", "end", e.end);
        w.leaf(" ", "type", e.type);
        if (e.user != 0)
            w.leaf(" ", "user", e.user);
        // Other types get just the lines above, then their accounts. Inside, a value is written
        // only when it is set, which keeps the file small.
        if (e.type > VelaWire::AnyType) {
            if (!e.description.isEmpty())
                w.leaf(" ", "description", e.description);
            if (e.access > 0)
                w.leaf(" ", "access", e.access);
            if (e.display > 0)
                w.leaf(" ", "display", e.display);
            if (e.priority > 0)
                w.leaf(" ", "priority", e.priority);
            if (e.notime)
                w.leaf(" ", "notime", 1);
            if (e.complete)
                w.leaf(" ", "complete", 1);
            if (e.reminder != 0)
                w.leaf(" ", "reminder", e.reminder);
            if (e.reminderfired)
                w.leaf(" ", "reminderfired", 1);
            if (e.recurringtype > 0)
                w.leaf(" ", "recurringtype", e.recurringtype);
            if (e.occurevery > 0)
                w.leaf(" ", "occurevery", e.occurevery);
            if (!e.occurdays.isEmpty())
                w.leaf(" ", "occurdays", e.occurdays);
            if (e.occurdaynumber != 0)
                w.leaf(" ", "occurdaynumber", e.occurdaynumber);
            // An invalid date is left out, since it would be written as "0-0-0".
            if (e.occurenddate.isValid())
                w.leaf(" ", "occurenddate", e.occurenddate);
            if (e.occurendcount > 0)
                w.leaf(" ", "occurendcount", e.occurendcount);
        }
    }
    for (const VelaAccount *a : e.accounts) {
        if (a)
            writeAccount(out, *a);
    }
    // The temporary writer is destroyed at the end of the statement, which trims out at once.
    ByteWriter(out).line("</entry>\n");
}

void VelaXml::writeAccount(QByteArray &out, const VelaAccount &a)
{
    ByteWriter w(out);
    w.line(" <account>\n");
    w.leaf("  ", "id", a.id);
    w.leaf("  ", "name", a.name);
    // An email, type or status left out here is read back by readAccount() as its starting value,
    // empty or 0.
    if (!a.email.isEmpty())
        w.leaf("  ", "email", a.email);
    if (a.type != 0)
        w.leaf("  ", "type", a.type);
    if (a.status != 0)
        w.leaf("  ", "status", a.status);
    if (a.attendee != VelaWire::RequiredAttendee)
        w.leaf("  ", "attendee", a.attendee);
    w.line(" </account>\n");
}

VelaAccount *VelaXml::readAccount(const QDomElement &element)
{
    quint32 id = 0;
    QString name;
    QString email;
    int type = 0;
    int status = 0;
    int attendee = 0;
    // Children may come in any order and unknown tags are ignored. If a tag is repeated, the last
    // one counts.
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        const QString tag = c.tagName();
        if (tag == QLatin1String("id"))
            id = toUInt(c);
        else if (tag == QLatin1String("name"))
            name = c.text();
        else if (tag == QLatin1String("email"))
            email = c.text();
        else if (tag == QLatin1String("type"))
            type = toInt(c);
        else if (tag == QLatin1String("status"))
            status = toInt(c);
        else if (tag == QLatin1String("attendee"))
            attendee = toInt(c);
    }
    // An invited outsider is known by address alone; only an account with
    // nothing to show or write to is worthless.
    if (name.isEmpty() && email.isEmpty())
        return nullptr;
    // The new account belongs to the caller; readEntry() puts it in its value list, whose
    // destructor frees it unless build() passes it on.
    auto *account = new VelaAccount(name, email, id);
    account->type = type;
    account->status = status;
    account->attendee = attendee;
    return account;
}

VelaXmlEntryValues::~VelaXmlEntryValues()
{
    // Frees the accounts that build() did not hand over, as when the entry had no valid start or
    // end. After a successful build() the list is empty.
    qDeleteAll(attendees);
}

VelaEntry *VelaXmlEntryValues::build()
{
    // Leaving here keeps attendees in place, so the destructor still frees them.
    if (!start.isValid() || !end.isValid())
        return nullptr;
    auto *e = new VelaEntry(localid, type, start, end);
    e->globalid = globalid;
    e->user = user;
    e->dirty = dirty;
    e->access = access;
    e->display = display;
    e->priority = priority;
    e->notime = notime != 0;
    e->complete = complete != 0;
    e->reminder = reminder;
    e->reminderfired = reminderfired != 0;
    e->recurringtype = recurringtype;
    e->occurevery = occurevery;
    e->occurdays = occurdays;
    e->occurdaynumber = occurdaynumber;
    e->occurenddate = occurenddate;
    e->occurendcount = occurendcount;
    e->title = title;
    e->description = description;
    // Ownership moves to the entry in three steps that belong together. Were the list not cleared,
    // the destructor would delete accounts the entry still points to.
    e->accounts = attendees;
    e->ownsAccounts = true;
    attendees.clear();
    return e;
}

VelaEntry *VelaXml::readEntry(const QDomElement &element)
{
    // Values are collected first because VelaEntry's constructor needs the id, type, start and
    // end, while the tags may come in any order.
    VelaXmlEntryValues v;
    for (QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        const QString tag = c.tagName();
        if (tag == QLatin1String("localid"))
            v.localid = toUInt(c);
        else if (tag == QLatin1String("globalid"))
            v.globalid = toUInt(c);
        else if (tag == QLatin1String("dirty"))
            v.dirty = toInt(c);
        else if (tag == QLatin1String("title"))
            v.title = c.text();
        else if (tag == QLatin1String("start"))
            v.start = parseDateTime(c.text());
        else if (tag == QLatin1String("end"))
            v.end = parseDateTime(c.text());
        else if (tag == QLatin1String("type"))
            v.type = toInt(c);
        else if (tag == QLatin1String("user"))
            v.user = toUInt(c);
        else if (tag == QLatin1String("description"))
            v.description = c.text();
        else if (tag == QLatin1String("access"))
            v.access = toInt(c);
        else if (tag == QLatin1String("display"))
            v.display = toInt(c);
        else if (tag == QLatin1String("priority"))
            v.priority = toInt(c);
        else if (tag == QLatin1String("notime"))
            v.notime = toInt(c);
        else if (tag == QLatin1String("complete"))
            v.complete = toInt(c);
        else if (tag == QLatin1String("reminder"))
            v.reminder = toUInt(c);
        else if (tag == QLatin1String("reminderfired"))
            v.reminderfired = toInt(c);
        else if (tag == QLatin1String("recurringtype"))
            v.recurringtype = toInt(c);
        else if (tag == QLatin1String("occurevery"))
            v.occurevery = toInt(c);
        else if (tag == QLatin1String("occurdays"))
            v.occurdays = parseIntList(c.text());
        else if (tag == QLatin1String("occurdaynumber"))
            v.occurdaynumber = toInt(c);
        else if (tag == QLatin1String("occurenddate"))
            v.occurenddate = parseDate(c.text());
        else if (tag == QLatin1String("occurendcount"))
            v.occurendcount = toInt(c);
        else if (tag == QLatin1String("account")) {
            // An account with neither name nor email comes back as null and is skipped, so the
            // list holds no null pointers.
            if (VelaAccount *a = readAccount(c))
                v.attendees << a;
        }
    }

    // Null if start or end was missing or unreadable; otherwise a new entry that the caller owns.
    // v is destroyed after build() has emptied its list.
    return v.build();
}

// Writes nothing for an entry that is an instance, as writeEntry() returns early for it.
QTextStream &operator<<(QTextStream &stream, const VelaEntry &entry)
{
    VelaXml::writeEntry(stream, entry);
    return stream;
}

QTextStream &operator<<(QTextStream &stream, const VelaAccount &account)
{
    VelaXml::writeAccount(stream, account);
    return stream;
}
