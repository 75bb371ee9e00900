// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velafastreader.h"

#include <QByteArray>
#include <QByteArrayMatcher>
#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>

#include "document/velaparallel.h"
#include "document/velaxml.h"
#include "model/velaclock.h"
#include "model/velawire.h"

namespace
{

// Lookup table filled at compile time with ASCII letters, digits, underscore, hyphen and dot. A
// colon or a byte above 0x7F is not in it, so a tag that holds one fails to scan.
struct NameChars {
    bool is[256];
    constexpr NameChars()
        : is()
    {
        for (int c = 0; c < 256; ++c)
            is[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
    }
};
constexpr NameChars nameChars;

// The uchar parameter matters: a plain char of 0x80 or more could be negative and index outside
// the table.
bool isNameChar(uchar c)
{
    return nameChars.is[c];
}

// Carriage return is left out on purpose of the match: skipBlanks() stops at it, the tag expected
// next does not match, and the whole read gives up.
bool isBlank(uchar c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

// A byte range of the input.
struct Span {
    const char *data = nullptr;
    int size = 0;
    // Lengths are compared first, so memcmp() stays inside the range; the bytes are not
    // null-terminated.
    bool is(const char *name) const
    {
        const int n = int(std::strlen(name));
        return n == size && std::memcmp(data, name, size_t(n)) == 0;
    }
};

// The text of a leaf: raw bytes, already checked, whether it holds
// references and whether it holds one of the bytes where ISO-8859-15 is not
// Latin-1.
struct Leaf {
    // Points into the input buffer, so a Leaf is usable only while those bytes stay alive and
    // unchanged.
    Span raw;
    // False once an "&" was seen; the bytes then cannot be taken as they stand.
    bool plain = true;
    bool latin1 = true;
};

// What the scanner does with each byte of a text.
enum TextByte : uchar {
    Take, ///< part of the text
    Close, ///< "<": the text ends
    GiveUp, ///< for VelaXml to judge: control characters, a carriage return (folded by XML), a raw ">" (which might close "]]>")
    Reference, ///< "&"
    Latin9, ///< one of the eight bytes ISO-8859-15 gives other characters than Latin-1
};

// Gives each byte value its TextByte. Value initialisation sets every slot to zero, which is Take,
// so Take must stay the first enumerator.
struct TextBytes {
    TextByte of[256];
    constexpr TextBytes()
        : of()
    {
        // Order matters here: all control characters are refused first, then tab and newline are
        // put back to Take.
        for (int c = 0; c < 0x20; ++c)
            of[c] = GiveUp;
        of[int('\t')] = Take;
        of[int('\n')] = Take;
        of[int('<')] = Close;
        of[int('>')] = GiveUp;
        of[int('&')] = Reference;
        for (int c : {0xA4, 0xA6, 0xA8, 0xB4, 0xB8, 0xBC, 0xBD, 0xBE})
            of[c] = Latin9;
    }
};
constexpr TextBytes textBytes;

// A cursor that moves forward over bytes it does not own. The three tag matchers move it only on
// success, so a caller can try endTag() and then startTag() at the same place. text() is
// different: it has already moved when it fails, and the read has to be abandoned.
class Scanner
{
public:
    Scanner(const char *begin, const char *end)
        : m_p(begin)
        , m_end(end)
    {
    }

    bool atEnd() const
    {
        return m_p >= m_end;
    }
    bool startsWith(const char *s) const
    {
        const size_t n = std::strlen(s);
        return size_t(m_end - m_p) >= n && std::memcmp(m_p, s, n) == 0;
    }
    // Checks no range; the caller must have matched at least n bytes here, as declaration() does
    // with startsWith().
    void skip(int n)
    {
        m_p += n;
    }
    void skipBlanks()
    {
        while (m_p < m_end && isBlank(uchar(*m_p)))
            ++m_p;
    }

    // "<name>" at the current place; nothing else (no attributes, no blanks, no "/>").
    bool startTag(Span *name)
    {
        // The shortest tag is three bytes, such as "<a>", which also makes the look at the first
        // name byte below valid.
        if (m_end - m_p < 3 || *m_p != '<')
            return false;
        const char *q = m_p + 1;
        const char *begin = q;
        // A name may not begin with a digit, hyphen or dot. The same test turns away "</", "<!"
        // and "<?", so comments, CDATA sections and processing instructions end the read.
        if (!((*q >= 'a' && *q <= 'z') || (*q >= 'A' && *q <= 'Z') || *q == '_'))
            return false;
        while (q < m_end && isNameChar(uchar(*q)))
            ++q;
        // Names of up to 64 bytes pass. A blank, "/" or attribute after the name is not ">" and
        // fails here.
        if (q >= m_end || *q != '>' || q - begin > 64)
            return false;
        name->data = begin;
        name->size = int(q - begin);
        m_p = q + 1;
        return true;
    }

    // "<name attribute="value">" at the current place, the value of name
    // characters only (nothing to decode or normalise).
    bool startTagWithAttribute(const char *tag, const char *attribute, Span *value)
    {
        const char *q = m_p;
        // Matches a literal at the local q, not at m_p, so a mismatch halfway leaves the scanner
        // where it was.
        const auto take = [&](const char *s) {
            const size_t n = std::strlen(s);
            if (size_t(m_end - q) < n || std::memcmp(q, s, n) != 0)
                return false;
            q += n;
            return true;
        };
        if (!take("<") || !take(tag) || !take(" ") || !take(attribute) || !take("=\""))
            return false;
        const char *begin = q;
        // Stops at the 65th byte at the latest, which is enough for the next test to refuse the
        // value.
        while (q < m_end && isNameChar(uchar(*q)) && q - begin <= 64)
            ++q;
        if (q - begin > 64 || !take("\">"))
            return false;
        value->data = begin;
        // The last take() moved q past the closing quote and ">", hence the 2. For the value
        // "save", q ends 6 bytes after begin and the size is 4.
        value->size = int(q - begin - 2);
        m_p = q;
        return true;
    }

    // "</name>" at the current place.
    bool endTag(const Span &name)
    {
        // Three bytes for "<", "/" and ">" plus the name: "</id>" needs 5. Checking this first
        // keeps the indexed reads inside the input. The match is exact, so "</id >" fails.
        const qint64 need = 3 + qint64(name.size);
        if (m_end - m_p < need || m_p[0] != '<' || m_p[1] != '/' || std::memcmp(m_p + 2, name.data, size_t(name.size)) != 0 || m_p[2 + name.size] != '>')
            return false;
        m_p += need;
        return true;
    }

    // The text up to the next "<"; only characters and references known here.
    bool text(Leaf *leaf)
    {
        const char *begin = m_p;
        bool plain = true;
        bool latin1 = true;
        // Runs to the first "<" without copying. References and Latin-9 bytes are only noted here;
        // decode() deals with them if the text is wanted.
        for (; m_p < m_end; ++m_p) {
            const TextByte kind = textBytes.of[uchar(*m_p)];
            if (kind == Take)
                continue;
            if (kind == Close)
                break;
            if (kind == GiveUp)
                return false;
            if (kind == Reference)
                plain = false;
            else
                latin1 = false;
        }
        // Input that ends inside a text is refused. On success the cursor stands on the "<", where
        // endTag() expects it; the text itself may be empty.
        if (m_p >= m_end)
            return false;
        leaf->raw.data = begin;
        leaf->raw.size = int(m_p - begin);
        leaf->plain = plain;
        leaf->latin1 = latin1;
        return true;
    }

    const char *m_p;
    const char *m_end;
};

// Decodes a leaf's bytes; false on a reference that is not one of the five or a valid character.
bool decode(const Leaf &leaf, QString *out)
{
    // Most texts: Qt's own conversion, which takes many bytes at a time.
    if (leaf.plain && leaf.latin1) {
        *out = QString::fromLatin1(leaf.raw.data, leaf.raw.size);
        return true;
    }
    const uchar *p = reinterpret_cast<const uchar *>(leaf.raw.data);
    const uchar *end = p + leaf.raw.size;
    // One character per input byte is always enough room: a plain byte gives one character, and
    // the shortest reference, such as "&lt;", is four bytes and gives at most two. So d needs no
    // bounds check.
    QString s(leaf.raw.size, Qt::Uninitialized);
    QChar *d = s.data();
    QChar *const first = d;
    while (p < end) {
        const uchar c = *p;
        if (c != '&') {
            *d++ = QChar(VelaXml::latin9Char(c));
            ++p;
            continue;
        }
        const uchar *semi = p + 1;
        // The search for ";" is bounded, so a stray "&" in a long text fails soon instead of
        // scanning to the end.
        while (semi < end && semi - p <= 12 && *semi != ';')
            ++semi;
        if (semi >= end || *semi != ';')
            return false;
        const uchar *name = p + 1;
        const int n = int(semi - name);
        if (n == 3 && std::memcmp(name, "amp", 3) == 0) {
            *d++ = QLatin1Char('&');
        } else if (n == 2 && std::memcmp(name, "lt", 2) == 0) {
            *d++ = QLatin1Char('<');
        } else if (n == 2 && std::memcmp(name, "gt", 2) == 0) {
            *d++ = QLatin1Char('>');
        } else if (n == 4 && std::memcmp(name, "quot", 4) == 0) {
            *d++ = QLatin1Char('"');
        } else if (n == 4 && std::memcmp(name, "apos", 4) == 0) {
            *d++ = QLatin1Char('\'');
        } else if (n >= 2 && name[0] == '#') {
            // Numeric reference, built digit by digit. "&#x20AC;" runs through 2, 32, 522 and
            // 8364, the euro sign.
            uint v = 0;
            // Only a lower-case "x" marks hexadecimal, as in XML; "&#X41;" fails at the X, which
            // is no decimal digit.
            const bool hex = name[1] == 'x';
            const uchar *q = name + (hex ? 2 : 1);
            // At least one digit and at most eight, leading zeros included. Eight hexadecimal
            // digits just fill 32 bits, so v cannot wrap round to a valid character.
            if (q >= semi || semi - q > 8)
                return false;
            for (; q < semi; ++q) {
                const uchar h = *q;
                uint digit;
                if (h >= '0' && h <= '9')
                    digit = h - '0';
                else if (hex && h >= 'a' && h <= 'f')
                    digit = h - 'a' + 10;
                else if (hex && h >= 'A' && h <= 'F')
                    digit = h - 'A' + 10;
                else
                    return false;
                v = v * (hex ? 16 : 10) + digit;
            }
            // XML characters only.
            if (v > 0x10FFFF || (v < 0x20 && v != 0x09 && v != 0x0A && v != 0x0D) || (v >= 0xD800 && v <= 0xDFFF) || v == 0xFFFE || v == 0xFFFF)
                return false;
            // Characters above 0xFFFF take two QChars: 0x1F600 is stored as 0xD83D and 0xDE00.
            if (QChar::requiresSurrogates(v)) {
                // A reference is at least four bytes, so two characters always fit.
                *d++ = QChar(QChar::highSurrogate(v));
                *d++ = QChar(QChar::lowSurrogate(v));
            } else {
                *d++ = QChar(ushort(v));
            }
        } else {
            return false;
        }
        p = semi + 1;
    }
    // Cuts off the unused room: "a&lt;b" reserved 6 characters and used 3.
    s.resize(int(d - first));
    *out = s;
    return true;
}

// Plain decimal digits, as QString::toUInt / toInt read them, without a QString.
bool smallNumber(const Leaf &leaf, int *value)
{
    // Nine digits at most, since 999999999 fits an int and ten digits might not. False means only
    // "not in this simple form": callers then take the slower way through a QString.
    if (!leaf.plain || leaf.raw.size < 1 || leaf.raw.size > 9)
        return false;
    int v = 0;
    for (int i = 0; i < leaf.raw.size; ++i) {
        const char c = leaf.raw.data[i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *value = v;
    return true;
}

// Digits from *p up to stop (1 to maxDigits of them); *p moves past them.
bool digits(const char **p, const char *end, int maxDigits, int *value)
{
    // Works on a copy, so *p and *value are unchanged when the digits do not fit.
    const char *q = *p;
    int v = 0;
    // Reads one digit more than allowed so that too long a number is noticed: with maxDigits 4,
    // "20245" gives five digits and is refused rather than cut to 2024.
    while (q < end && *q >= '0' && *q <= '9' && q - *p < maxDigits + 1) {
        v = v * 10 + (*q - '0');
        ++q;
    }
    if (q == *p || q - *p > maxDigits)
        return false;
    *p = q;
    *value = v;
    return true;
}

// A local date-time a piece read on another thread leaves to the calling
// thread: building one takes a lock of Qt's that all threads would queue on.
struct WallTime {
    QDate date;
    QTime time;
};
struct DeferredTime {
    VelaEntry *entry;
    QDateTime VelaEntry::*field;
    WallTime at;
};

class Reader
{
public:
    /// With deferred, the local date-times of entries are noted there, the entries holding UTC ones meanwhile.
    Reader(const char *begin, const char *end, const VelaXmlLimits &limits, std::vector<DeferredTime> *deferred = nullptr)
        : m_s(begin, end)
        , m_limits(limits)
        , m_deferred(deferred)
    {
    }

    /// The children of the calendar element in [begin, end); first: after the declaration and its start tag, last: up to its end tag.
    bool read(std::vector<VelaFastReader::Part> *parts, bool first, bool last);
    bool readRequest(VelaFastReader::Request *request);

private:
    bool leafText(const Span &name, Leaf *leaf)
    {
        return m_s.text(leaf) && m_s.endTag(name);
    }
    bool string(const Leaf &leaf, QString *out)
    {
        if (leaf.raw.size == 0) {
            *out = QString();
            return true;
        }
        return decode(leaf, out);
    }
    bool uintValue(const Leaf &leaf, quint32 *out)
    {
        int v;
        if (smallNumber(leaf, &v)) {
            *out = quint32(v);
            return true;
        }
        QString s;
        if (!string(leaf, &s))
            return false;
        bool ok = false;
        const quint32 r = s.trimmed().toUInt(&ok);
        *out = ok ? r : 0;
        return true;
    }
    bool intValue(const Leaf &leaf, int *out)
    {
        if (smallNumber(leaf, out))
            return true;
        QString s;
        if (!string(leaf, &s))
            return false;
        bool ok = false;
        const int r = s.trimmed().toInt(&ok);
        *out = ok ? r : 0;
        return true;
    }
    // An element nobody reads: its references must still be valid.
    bool checked(const Leaf &leaf)
    {
        QString ignored;
        return leaf.plain || string(leaf, &ignored);
    }
    /// *wall holds the date and time when building the local date-time is left to the caller.
    bool dateTimeValue(const Leaf &leaf, QDateTime *out, std::optional<WallTime> *wall);
    bool dateValue(const Leaf &leaf, QDate *out);
    bool countNode()
    {
        // Well below what VelaXml would count for the same element, so that
        // whatever it refuses for size is never read here.
        return ++m_nodes <= m_limits.maxElementNodes / 4;
    }

    bool readMeta(VelaFastReader::Part *part);
    bool readRight(VelaFastReader::Part *part);
    bool readLeaves(const Span &self, QList<QPair<QString, QString>> *values);
    bool declaration();
    bool readAccount(const Span &name, std::unique_ptr<VelaAccount> *account);
    bool readEntry(const Span &name, std::unique_ptr<VelaEntry> *entry);

    Scanner m_s;
    const VelaXmlLimits &m_limits;
    std::vector<DeferredTime> *const m_deferred;
    // Child elements met in the current top-level element; read() and readRequest() reset it
    // before each one.
    qint64 m_nodes = 0;
};

// Short way for year, month and day in plain digits, with one-digit months and days allowed, as in
// "2024-3-7". Any other form goes to VelaXml::parseDate(). An impossible date such as 2024-02-30
// is stored as an invalid QDate and still returns true.
bool Reader::dateValue(const Leaf &leaf, QDate *out)
{
    if (leaf.plain) {
        const char *p = leaf.raw.data;
        const char *end = p + leaf.raw.size;
        int y, m, d;
        // Each p < end test must come before its *p++, and p == end at the close makes trailing
        // characters fall through to the general parser.
        if (digits(&p, end, 4, &y) && p < end && *p++ == '-' && digits(&p, end, 2, &m) && p < end && *p++ == '-' && digits(&p, end, 2, &d) && p == end) {
            *out = (y > 0 && m > 0 && d > 0) ? QDate(y, m, d) : QDate();
            return true;
        }
    }
    QString s;
    if (!string(leaf, &s))
        return false;
    *out = VelaXml::parseDate(s);
    return true;
}

bool Reader::dateTimeValue(const Leaf &leaf, QDateTime *out, std::optional<WallTime> *wall)
{
    wall->reset();
    if (leaf.plain) {
        const char *p = leaf.raw.data;
        const char *end = p + leaf.raw.size;
        int y, m, d, h, min;
        if (digits(&p, end, 4, &y) && p < end && *p++ == '-' && digits(&p, end, 2, &m) && p < end && *p++ == '-' && digits(&p, end, 2, &d) && p < end
            && *p++ == ' ' && digits(&p, end, 2, &h) && p < end && *p++ == ':' && digits(&p, end, 2, &min) && p == end) {
            const QDate date = (y > 0 && m > 0 && d > 0) ? QDate(y, m, d) : QDate();
            const QTime time(h, min, 0);
            if (!date.isValid() || !time.isValid()) {
                *out = QDateTime();
            } else if (m_deferred) {
                *out = QDateTime(date, time, Qt::UTC);
                *wall = WallTime{date, time};
            } else {
                *out = VelaClock::localDateTime(date, time);
            }
            return true;
        }
    }
    QString s;
    if (!string(leaf, &s))
        return false;
    *out = VelaXml::parseDateTime(s);
    return true;
}

bool Reader::readMeta(VelaFastReader::Part *part)
{
    static const Span meta{"meta", 4};
    part->kind = VelaFastReader::Part::Header;
    return readLeaves(meta, &part->header);
}

// <right id="N" right="N"/> as the server writes it, with plain digits; anything else is VelaXml's.
bool Reader::readRight(VelaFastReader::Part *part)
{
    const auto take = [this](const char *s) {
        if (!m_s.startsWith(s))
            return false;
        m_s.skip(int(std::strlen(s)));
        return true;
    };
    int id = 0;
    int right = 0;
    if (!take("<right id=\"") || !digits(&m_s.m_p, m_s.m_end, 9, &id) || !take("\" right=\"") || !digits(&m_s.m_p, m_s.m_end, 9, &right) || !take("\"/>"))
        return false;
    part->kind = VelaFastReader::Part::Right;
    part->rightId = quint32(id);
    part->right = right;
    return true;
}

// Collects the children as name and text in document order, duplicates included. At the end of the
// input neither tag matches, so the loop cannot run on. On failure, values may be partly filled
// and the callers discard it.
bool Reader::readLeaves(const Span &self, QList<QPair<QString, QString>> *values)
{
    for (;;) {
        m_s.skipBlanks();
        if (m_s.endTag(self))
            return true;
        Span name;
        Leaf leaf;
        QString value;
        if (!countNode() || !m_s.startTag(&name) || !leafText(name, &leaf) || !string(leaf, &value))
            return false;
        values->append({QString::fromLatin1(name.data, name.size), value});
    }
}

bool Reader::readAccount(const Span &self, std::unique_ptr<VelaAccount> *account)
{
    quint32 id = 0;
    QString name;
    QString email;
    int type = VelaWire::NoAccountType;
    int status = VelaWire::Unanswered;
    int attendee = VelaWire::RequiredAttendee;
    for (;;) {
        m_s.skipBlanks();
        if (m_s.endTag(self))
            break;
        Span tag;
        Leaf leaf;
        if (!countNode() || !m_s.startTag(&tag) || !leafText(tag, &leaf))
            return false;
        bool ok = true;
        if (tag.is("id"))
            ok = uintValue(leaf, &id);
        else if (tag.is("name"))
            ok = string(leaf, &name);
        else if (tag.is("email"))
            ok = string(leaf, &email);
        else if (tag.is("type"))
            ok = intValue(leaf, &type);
        else if (tag.is("status"))
            ok = intValue(leaf, &status);
        else if (tag.is("attendee"))
            ok = intValue(leaf, &attendee);
        else
            ok = checked(leaf);
        if (!ok)
            return false;
    }
    account->reset();
    if (name.isEmpty() && email.isEmpty())
        return true;
    account->reset(new VelaAccount(name, email, id));
    (*account)->type = type;
    (*account)->status = status;
    (*account)->attendee = attendee;
    return true;
}

bool Reader::readEntry(const Span &self, std::unique_ptr<VelaEntry> *entry)
{
    VelaXmlEntryValues v;
    std::optional<WallTime> startAt;
    std::optional<WallTime> endAt;
    for (;;) {
        m_s.skipBlanks();
        if (m_s.endTag(self))
            break;
        Span tag;
        if (!countNode() || !m_s.startTag(&tag))
            return false;
        if (tag.is("account")) {
            std::unique_ptr<VelaAccount> account;
            if (!readAccount(tag, &account))
                return false;
            if (account)
                v.attendees << account.release();
            continue;
        }
        Leaf leaf;
        if (!leafText(tag, &leaf))
            return false;
        bool ok = true;
        if (tag.is("localid"))
            ok = uintValue(leaf, &v.localid);
        else if (tag.is("globalid"))
            ok = uintValue(leaf, &v.globalid);
        else if (tag.is("dirty"))
            ok = intValue(leaf, &v.dirty);
        else if (tag.is("title"))
            ok = string(leaf, &v.title);
        else if (tag.is("start"))
            ok = dateTimeValue(leaf, &v.start, &startAt);
        else if (tag.is("end"))
            ok = dateTimeValue(leaf, &v.end, &endAt);
        else if (tag.is("type"))
            ok = intValue(leaf, &v.type);
        else if (tag.is("user"))
            ok = uintValue(leaf, &v.user);
        else if (tag.is("description"))
            ok = string(leaf, &v.description);
        else if (tag.is("access"))
            ok = intValue(leaf, &v.access);
        else if (tag.is("display"))
            ok = intValue(leaf, &v.display);
        else if (tag.is("priority"))
            ok = intValue(leaf, &v.priority);
        else if (tag.is("notime"))
            ok = intValue(leaf, &v.notime);
        else if (tag.is("complete"))
            ok = intValue(leaf, &v.complete);
        else if (tag.is("reminder"))
            ok = uintValue(leaf, &v.reminder);
        else if (tag.is("reminderfired"))
            ok = intValue(leaf, &v.reminderfired);
        else if (tag.is("recurringtype"))
            ok = intValue(leaf, &v.recurringtype);
        else if (tag.is("occurevery"))
            ok = intValue(leaf, &v.occurevery);
        else if (tag.is("occurdays")) {
            QString s;
            ok = string(leaf, &s);
            v.occurdays = VelaXml::parseIntList(s);
        } else if (tag.is("occurdaynumber"))
            ok = intValue(leaf, &v.occurdaynumber);
        else if (tag.is("occurenddate"))
            ok = dateValue(leaf, &v.occurenddate);
        else if (tag.is("occurendcount"))
            ok = intValue(leaf, &v.occurendcount);
        else
            ok = checked(leaf);
        if (!ok)
            return false;
    }

    // An entry without a valid start or end is dropped, its attendees with it.
    entry->reset(v.build());
    if (*entry) {
        if (startAt)
            m_deferred->push_back({entry->get(), &VelaEntry::start, *startAt});
        if (endAt)
            m_deferred->push_back({entry->get(), &VelaEntry::end, *endAt});
    }
    return true;
}

bool Reader::declaration()
{
    // The declaration Orvia writes, nothing else: another encoding, a
    // byte-order mark or a missing declaration are VelaXml's to read.
    if (!m_s.startsWith(VelaWire::Declaration))
        return false;
    m_s.skip(int(std::strlen(VelaWire::Declaration)));
    m_s.skipBlanks();
    return true;
}

bool Reader::readRequest(VelaFastReader::Request *request)
{
    // A DOM of the request has at most two nodes per element (the element
    // and its text), two more per reference, around which a text may come in
    // pieces, and the action's attribute: past the limit, VelaXml decides.
    // Elements are at most four deep here. Such a DOM has fewer nodes than
    // the request has bytes (an element takes seven, a reference four), so
    // only a request longer than the limit is counted.
    const qint64 size = m_s.m_end - m_s.m_p;
    // The usual short request skips the counting, and withinLimit() is then always true.
    const bool count = size > m_limits.maxNodes;
    // fromRawData() wraps the bytes without copying them. Every "&" is counted as a reference.
    const qint64 references = count ? QByteArray::fromRawData(m_s.m_p, int(size)).count('&') : 0;
    qint64 elements = 0;
    const auto withinLimit = [&]() {
        // Each call adds one element before it tests. Three elements and one reference come to 2 *
        // 3 + 1 + 2 = 9 nodes.
        return !count || 2 * ++elements + 1 + 2 * references <= m_limits.maxNodes;
    };
    // The four levels are calendar, entry, account and the account's leaves; with a lower limit no
    // request is read here.
    if (m_limits.maxDepth < 4)
        return false;
    Span root;
    if (!declaration() || !m_s.startTag(&root) || !root.is("calendar") || !withinLimit())
        return false;
    m_s.skipBlanks();
    static const Span action{"action", 6};
    Span type;
    if (!m_s.startTagWithAttribute("action", "type", &type) || !withinLimit())
        return false;
    request->type = QString::fromLatin1(type.data, type.size);
    m_nodes = 0;
    if (!readLeaves(action, &request->values))
        return false;
    // The children were counted in m_nodes, not by withinLimit(), so they are added afterwards.
    elements += count ? m_nodes : 0;
    for (;;) {
        m_s.skipBlanks();
        if (m_s.endTag(root))
            break;
        // After the one action only entries may follow; any other element gives up.
        Span tag;
        if (!m_s.startTag(&tag) || !tag.is("entry") || !withinLimit())
            return false;
        m_nodes = 0;
        std::unique_ptr<VelaEntry> entry;
        if (!readEntry(tag, &entry))
            return false;
        elements += count ? m_nodes : 0;
        // The entry's children have just been added, so the sum is tested again before the entry
        // is kept.
        if (!withinLimit())
            return false;
        if (entry)
            request->entries.push_back(std::move(entry));
    }
    // Only blanks may follow the root's end tag; even a trailing comment gives false.
    m_s.skipBlanks();
    return m_s.atEnd();
}

bool Reader::read(std::vector<VelaFastReader::Part> *parts, bool first, bool last)
{
    static const Span root{"calendar", 8};
    if (first) {
        Span tag;
        if (!declaration() || !m_s.startTag(&tag) || !tag.is("calendar"))
            return false;
    }
    for (;;) {
        m_s.skipBlanks();
        if (last ? m_s.endTag(root) : m_s.atEnd())
            break;
        m_nodes = 0;
        VelaFastReader::Part part;
        // A server reply's header: its type is not read.
        static const Span action{"action", 6};
        Span type;
        if (m_s.startsWith("<right ")) {
            if (!readRight(&part))
                return false;
            parts->push_back(std::move(part));
            continue;
        }
        if (m_s.startTagWithAttribute("action", "type", &type)) {
            part.kind = VelaFastReader::Part::Header;
            if (!readLeaves(action, &part.header))
                return false;
            parts->push_back(std::move(part));
            continue;
        }
        Span tag;
        if (!m_s.startTag(&tag))
            return false;
        if (tag.is("meta")) {
            if (!readMeta(&part))
                return false;
        } else if (tag.is("account")) {
            part.kind = VelaFastReader::Part::Account;
            if (!readAccount(tag, &part.account))
                return false;
            if (!part.account)
                continue;
        } else if (tag.is("entry")) {
            part.kind = VelaFastReader::Part::Entry;
            if (!readEntry(tag, &part.entry))
                return false;
            if (!part.entry)
                continue;
        } else {
            // Anything unknown.
            return false;
        }
        parts->push_back(std::move(part));
    }
    m_s.skipBlanks();
    return m_s.atEnd();
}

// Below this many bytes a piece is not worth a thread.
constexpr int MinPieceBytes = 512 * 1024;

/*
 * The bytes cut before an "<entry>" near each n-th of the file. Each piece
 * is read as a run of the calendar's children, the first with the
 * declaration and the root's start tag, the last with its end tag. When
 * every piece reads, the pieces' parts in order are what one pass makes: a
 * child read within a piece never looks past it. A cut that is not between
 * two children (inside a comment, say) makes a piece fail, and then one pass
 * decides.
 */
class Pieces
{
public:
    Pieces(const QByteArray &bytes, int count, const VelaXmlLimits &limits)
        : m_limits(limits)
    {
        const char *begin = bytes.constData();
        const char *end = begin + bytes.size();
        m_cuts.push_back(begin);
        const QByteArrayMatcher entry(QByteArrayLiteral("<entry>"));
        for (int i = 1; i < count; ++i) {
            const int from = int(qint64(bytes.size()) * i / count);
            const int at = entry.indexIn(bytes, std::max(from, int(m_cuts.back() - begin) + 1));
            if (at < 0)
                break;
            m_cuts.push_back(begin + at);
        }
        m_cuts.push_back(end);
        m_parts.resize(m_cuts.size() - 1);
        m_deferred.resize(m_cuts.size() - 1);
        m_read.resize(m_cuts.size() - 1);
    }

    int count() const
    {
        return int(m_parts.size());
    }

    /*
     * On the calling thread, with its table of local date-times: reads
     * pieces too, and builds the date-times of each piece read meanwhile,
     * until all are done; then the parts in file order. The threads cannot
     * build them as fast: each one takes a lock of Qt's.
     */
    bool readAll(std::vector<VelaFastReader::Part> *parts)
    {
        bool read = true;
        VelaParallel::run(
            count(),
            [this](int i) {
                readPiece(i);
            },
            [this, &read](int i) {
                read = read && m_read[size_t(i)] && localise(i);
            });
        if (!read)
            return false;
        size_t total = 0;
        for (const std::vector<VelaFastReader::Part> &piece : m_parts)
            total += piece.size();
        parts->reserve(total);
        for (std::vector<VelaFastReader::Part> &piece : m_parts)
            std::move(piece.begin(), piece.end(), std::back_inserter(*parts));
        return true;
    }

private:
    void readPiece(int i)
    {
        Reader reader(m_cuts[size_t(i)], m_cuts[size_t(i) + 1], m_limits, &m_deferred[size_t(i)]);
        m_read[size_t(i)] = reader.read(&m_parts[size_t(i)], i == 0, i == count() - 1);
    }

    // False when a date-time is not valid: an entry one pass drops, so that it decides.
    bool localise(int i)
    {
        for (const DeferredTime &d : m_deferred[size_t(i)]) {
            const QDateTime local = VelaClock::localDateTime(d.at.date, d.at.time);
            if (!local.isValid())
                return false;
            d.entry->*d.field = local;
        }
        return true;
    }

    const VelaXmlLimits m_limits;
    std::vector<const char *> m_cuts;
    std::vector<std::vector<VelaFastReader::Part>> m_parts;
    std::vector<std::vector<DeferredTime>> m_deferred;
    // Whether each piece read, one byte each: written from several threads.
    std::vector<char> m_read;
};

bool readInPieces(const QByteArray &bytes, int count, std::vector<VelaFastReader::Part> *parts, const VelaXmlLimits &limits)
{
    Pieces pieces(bytes, count, limits);
    return pieces.readAll(parts);
}
}

bool VelaFastReader::read(const QByteArray &bytes, std::vector<Part> *parts, const VelaXmlLimits &limits, int pieces)
{
    if (!parts)
        return false;
    parts->clear();
    if (bytes.size() > limits.maxBytes)
        return false;
    if (pieces <= 0)
        pieces = std::min(VelaParallel::cores(), bytes.size() / MinPieceBytes);
    if (pieces > 1) {
        if (readInPieces(bytes, pieces, parts, limits))
            return true;
        parts->clear();
    }
    Reader reader(bytes.constData(), bytes.constData() + bytes.size(), limits);
    if (!reader.read(parts, true, true)) {
        parts->clear();
        return false;
    }
    return true;
}

QString VelaFastReader::Request::value(const char *tag) const
{
    // As QDomElement::text() of the first such child: empty for an empty one, null for none.
    for (const QPair<QString, QString> &v : values) {
        // The first of several children with the same name counts.
        if (v.first == QLatin1String(tag))
            return v.second.isNull() ? QString::fromLatin1("") : v.second;
    }
    return QString();
}

bool VelaFastReader::readRequest(const QByteArray &bytes, Request *request, const VelaXmlLimits &limits)
{
    if (!request)
        return false;
    *request = Request();
    if (bytes.size() > limits.maxBytes)
        return false;
    Reader reader(bytes.constData(), bytes.constData() + bytes.size(), limits);
    if (!reader.readRequest(request)) {
        *request = Request();
        return false;
    }
    return true;
}
