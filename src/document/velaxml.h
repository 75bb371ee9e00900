// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAXML_H
#define VELAXML_H

#include <QDateTime>
#include <QList>
#include <QString>

#include "model/velaaccount.h"
#include "model/velawire.h"

#include <functional>

class QByteArray;
class QDomDocument;
class QDomElement;
class QIODevice;
class QTextStream;
class VelaAccount;
class VelaEntry;

/// Limits for parsing untrusted XML (outside VelaXml so it can be a default argument there).
struct VelaXmlLimits {
    qint64 maxBytes = 64 * 1024 * 1024;
    int maxDepth = 32;
    /// Elements, attributes and text pieces of a whole document given to
    /// parse(); bounds the DOM's memory (some 470 bytes a node).
    qint64 maxNodes = 2 * 1024 * 1024;
    /// The same for each child of the root given to parseElements(): an entry
    /// with a thousand attendees has some 13,000.
    qint64 maxElementNodes = 64 * 1024;

    /// What a local calendar file may hold. The one-pass reader keeps the
    /// file and the entries read from it, some three times the file, so a
    /// file may be far larger than what comes over the network; saving
    /// refuses to write more than this, so that whatever is saved opens again.
    static VelaXmlLimits calendarFile()
    {
        VelaXmlLimits limits;
        limits.maxBytes = 512 * 1024 * 1024;
        return limits;
    }
};

/**
 * The values of one `entry` element as a reader found them, starting from the
 * defaults of absent elements. Both calendar readers fill one and build the
 * entry from it, so they cannot differ in how an entry is made.
 */
struct VelaXmlEntryValues {
    VelaXmlEntryValues() = default;
    VelaXmlEntryValues(const VelaXmlEntryValues &) = delete;
    VelaXmlEntryValues &operator=(const VelaXmlEntryValues &) = delete;
    ~VelaXmlEntryValues();

    /// The entry (owned by the caller, with the attendees), or null when start or end is not valid.
    VelaEntry *build();

    quint32 localid = 0;
    quint32 globalid = 0;
    quint32 user = 0;
    int dirty = 0;
    int type = VelaWire::Event;
    int access = 0;
    int display = 0;
    int priority = 0;
    int notime = 0; ///< non-zero means true
    int complete = 0;
    quint32 reminder = 0;
    int reminderfired = 0;
    int recurringtype = 0;
    int occurevery = 0;
    QList<int> occurdays;
    int occurdaynumber = 0;
    QDate occurenddate;
    int occurendcount = 0;
    QString title;
    QString description;
    QDateTime start;
    QDateTime end;
    /// Attendees read so far; owned until build() hands them to the entry.
    VelaAccountList attendees;
};

/**
 * The XML vocabulary of calendar files and server messages: value encodings,
 * the `entry` and `account` element writers and readers, and a hardened
 * parser. The client and the server both use these, so they cannot disagree.
 */
class VelaXml
{
public:
    using Limits = VelaXmlLimits;

    /// Parses bytes into a DOM: no DTD, no entities, bounded depth and size.
    /// On failure returns false and, when given, sets *error to a diagnostic.
    static bool parse(const QByteArray &bytes, QDomDocument *document, QString *error = nullptr, const Limits &limits = Limits());
    static bool parse(QIODevice *device, QDomDocument *document, QString *error = nullptr, const Limits &limits = Limits());
    /**
     * Parses bytes as hardened as parse() does, but hands each child element
     * of the root to handle as soon as it is complete, in a DOM of its own
     * that is freed afterwards: memory stays that of one element, whatever
     * the size of the document. False on malformed input, which handle may
     * have seen a part of.
     */
    static bool
    parseElements(const QByteArray &bytes, const std::function<void(const QDomElement &)> &handle, QString *error = nullptr, const Limits &limits = Limits());

    /// "&", "<", ">" escaped; characters ISO-8859-15 lacks as numeric references.
    static QString encode(const QString &text);
    /// What encode() makes of text, appended to out as the ISO-8859-15 bytes of a file.
    static void appendEncoded(QByteArray &out, const QString &text);
    /// ISO-8859-15 bytes as text.
    static QString fromLatin9(const QByteArray &bytes);
    /// text appended to out as ISO-8859-15 bytes, "?" for a character the encoding lacks (text is encode()d already).
    static void appendLatin9(QByteArray &out, const QString &text);
    /// The ISO-8859-15 byte of a character the encoding has, or 0.
    static char latin9Byte(uint c);
    /// The character of an ISO-8859-15 byte: Latin-1's but for eight.
    static constexpr ushort latin9Char(uchar b)
    {
        switch (b) {
        case 0xA4:
            return 0x20AC;
        case 0xA6:
            return 0x0160;
        case 0xA8:
            return 0x0161;
        case 0xB4:
            return 0x017D;
        case 0xB8:
            return 0x017E;
        case 0xBC:
            return 0x0152;
        case 0xBD:
            return 0x0153;
        case 0xBE:
            return 0x0178;
        default:
            return b;
        }
    }
    static QString toString(const QDateTime &dt);
    static QString toStringDate(const QDate &date);
    static QDateTime parseDateTime(const QString &text);
    static QDate parseDate(const QString &text);
    static QList<int> parseIntList(const QString &text);

    /// One `entry` element; nothing for a generated instance.
    static void writeEntry(QTextStream &stream, const VelaEntry &entry);
    /// One `account` element (one space of indent, children two).
    static void writeAccount(QTextStream &stream, const VelaAccount &account);
    /// The same elements appended to out in ISO-8859-15, as a calendar file holds them;
    /// the text writers above decode these bytes, so both write the same.
    static void writeEntry(QByteArray &out, const VelaEntry &entry);
    static void writeAccount(QByteArray &out, const VelaAccount &account);

    /// A new account owned by the caller, or null when it has neither name nor e-mail address.
    static VelaAccount *readAccount(const QDomElement &element);
    /// A new entry owned by the caller, or null when its start or end is not valid.
    static VelaEntry *readEntry(const QDomElement &element);
};

QTextStream &operator<<(QTextStream &stream, const VelaEntry &entry);
QTextStream &operator<<(QTextStream &stream, const VelaAccount &account);

#endif
