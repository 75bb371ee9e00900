// SPDX-License-Identifier: GPL-2.0-or-later
#include "velaserverconfig.h"

#include <KLocalizedString>

#include <QFile>
#include <QStandardPaths>
#include <QTextStream>

namespace
{
// Reads the server's settings from text and checks that they can be used. loadFile() goes through
// the file line by line, joins group and key into one name and passes the value to the parse
// function for its type; the first bad line ends the load with its number in the message. The
// parse functions write their result only on success, so a refused value leaves the earlier one in
// place. validate() is the last check, once all sources are merged.
bool parseInt(const QString &text, int min, int max, int *value)
{
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < min || v > max)
        return false;
    *value = v;
    return true;
}
}

// Splits at the last colon, because an IPv6 address has colons of its own: "[::1]:7070" gives the
// host "[::1]" and port 7070, and the brackets are then removed. The results are assigned together
// at the end, so an error changes neither.
bool VelaServerConfig::parseListen(const QString &text, QHostAddress *address, quint16 *port, QString *error)
{
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        *error = i18n("listen address \"%1\" has no port (ADDRESS:PORT)", text);
        return false;
    }
    QString host = text.left(colon);
    bool ok = false;
    // Parsed as int so that 70000 is refused and not wrapped into 16 bits. Port 0 is allowed and
    // means any free port.
    const int p = text.mid(colon + 1).toInt(&ok);
    if (!ok || p < 0 || p > 65535) {
        *error = i18n("bad port in listen address \"%1\"", text);
        return false;
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    QHostAddress a;
    // ":7070" and "*:7070" listen on every interface, and localhost means the IPv4 loopback
    // address. Other host names are refused, as nothing is looked up here.
    if (host.isEmpty() || host == QLatin1String("*"))
        a = QHostAddress(QHostAddress::Any);
    else if (host == QLatin1String("localhost"))
        a = QHostAddress(QHostAddress::LocalHost);
    else if (!a.setAddress(host)) {
        *error = i18n("listen address \"%1\" is not an IP address", host);
        return false;
    }
    *address = a;
    *port = quint16(p);
    return true;
}

// Accepts a whole number with an optional K, M or G in either case, counted in steps of 1024:
// "16M" gives 16 * 1048576 = 16777216. Fractions such as "1.5M" fail.
bool VelaServerConfig::parseSize(const QString &text, qint64 *bytes)
{
    QString t = text.trimmed().toUpper();
    qint64 factor = 1;
    if (t.endsWith(QLatin1Char('K')))
        factor = 1024;
    else if (t.endsWith(QLatin1Char('M')))
        factor = 1024 * 1024;
    else if (t.endsWith(QLatin1Char('G')))
        factor = 1024 * 1024 * 1024;
    if (factor != 1)
        t.chop(1);
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    // Dividing the limit instead of multiplying the value avoids an overflow in the test. The
    // largest result is 2^40 bytes: with G the limit is 1024, so "1024G" passes and "1025G" fails.
    if (!ok || v < 0 || v > (qint64(1) << 40) / factor)
        return false;
    *bytes = v * factor;
    return true;
}

// The result says whether the text was understood; the setting itself goes to *value.
bool VelaServerConfig::parseBool(const QString &text, bool *value)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("yes") || t == QLatin1String("on") || t == QLatin1String("1")) {
        *value = true;
        return true;
    }
    if (t == QLatin1String("false") || t == QLatin1String("no") || t == QLatin1String("off") || t == QLatin1String("0")) {
        *value = false;
        return true;
    }
    return false;
}

// Puts an IPv6 address in brackets so that the port stays distinct and parseListen() can read the
// text back.
QString VelaServerConfig::listenText() const
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(address.toString()) : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

// Uses the data directory of the user running the server: with /srv/data it gives
// sqlite:/srv/data/orvia-server/orvia.db.
QString VelaServerConfig::defaultDatabase()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QStringLiteral("sqlite:%1/orvia-server/orvia.db").arg(dir);
}

// Settings not named in the file keep their values, and a repeated key takes its last one. Lines
// before a bad one have already been applied when false is returned.
bool VelaServerConfig::loadFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = i18n("cannot read %1: %2", path, file.errorString());
        return false;
    }
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString group;
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Counted before blank lines and comments are skipped, so that messages match the line
        // numbers of an editor.
        ++lineNumber;
        // Comments are recognised only at the start of a line; a # after a value belongs to the
        // value.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        // Returns false so that a check can report and leave in one statement.
        auto bad = [&](const QString &why) {
            *error = i18n("%1, line %2: %3", path, lineNumber, why);
            return false;
        };
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                return bad(i18n("unfinished group name"));
            group = line.mid(1, line.size() - 2).trimmed();
            if (group != QLatin1String("server") && group != QLatin1String("limits") && group != QLatin1String("security"))
                return bad(i18n("unknown group [%1]", group));
            continue;
        }
        // Splits at the first equals sign, so a database URL may contain more of them. Zero is
        // refused too, as it means an empty key.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            return bad(i18n("expected key = value"));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A key before any group becomes "/key", which matches nothing below and is reported as
        // unknown.
        const QString full = group + QLatin1Char('/') + key;
        if (full == QLatin1String("server/listen")) {
            QString why;
            if (!parseListen(value, &address, &port, &why))
                return bad(why);
        } else if (full == QLatin1String("server/database")) {
            // Taken as it stands; a bad URL shows up only when the store is created or opened.
            database = value;
        } else if (full == QLatin1String("server/maintenance")) {
            if (!parseBool(value, &maintenance))
                return bad(i18n("maintenance must be true or false"));
        } else if (full == QLatin1String("server/verbose")) {
            if (!parseBool(value, &verbose))
                return bad(i18n("verbose must be true or false"));
        } else if (full == QLatin1String("server/threads")) {
            if (!parseInt(value, 1, 64, &threads))
                return bad(i18n("threads must be 1 to 64"));
        } else if (full == QLatin1String("limits/max-request-size")) {
            if (!parseSize(value, &maxRequestSize))
                return bad(i18n("max-request-size must be a size such as 16M"));
        } else if (full == QLatin1String("limits/max-connections")) {
            if (!parseInt(value, 1, 100000, &maxConnections))
                return bad(i18n("max-connections must be 1 to 100000"));
        } else if (full == QLatin1String("limits/idle-timeout")) {
            if (!parseInt(value, 1, 86400, &idleTimeout))
                return bad(i18n("idle-timeout must be 1 to 86400 seconds"));
        } else if (full == QLatin1String("limits/request-timeout")) {
            if (!parseInt(value, 1, 86400, &requestTimeout))
                return bad(i18n("request-timeout must be 1 to 86400 seconds"));
        } else if (full == QLatin1String("security/hash-opslimit")) {
            // Parsed into a local int because the field is unsigned and wider than parseInt() can
            // fill.
            int ops = 0;
            if (!parseInt(value, 1, 1000, &ops))
                return bad(i18n("hash-opslimit must be 1 to 1000"));
            hash.opsLimit = quint64(ops);
        } else if (full == QLatin1String("security/hash-memlimit")) {
            qint64 bytes = 0;
            if (!parseSize(value, &bytes))
                return bad(i18n("hash-memlimit must be a size such as 16M"));
            hash.memLimit = quint64(bytes);
        } else if (full == QLatin1String("security/hash-concurrency")) {
            if (!parseInt(value, 1, 64, &hash.concurrentHashes))
                return bad(i18n("hash-concurrency must be 1 to 64"));
        } else if (full == QLatin1String("security/credential-cache-seconds")) {
            // Zero is allowed here, unlike for the other numbers in this file.
            if (!parseInt(value, 0, 86400, &hash.cacheSeconds))
                return bad(i18n("credential-cache-seconds must be 0 to 86400"));
        } else {
            return bad(i18n("unknown setting %1", group.isEmpty() ? key : full));
        }
    }
    return true;
}

// Repeats some ranges of loadFile() because command-line values do not pass through it.
bool VelaServerConfig::validate(QString *error) const
{
    // Narrower than parseSize(), which accepts "0" and "2G"; both are refused here.
    if (maxRequestSize < 1024 || maxRequestSize > qint64(1) << 30) {
        *error = i18n("the maximum request size must be between 1K and 1G");
        return false;
    }
    if (threads < 1 || threads > 64) {
        *error = i18n("threads must be 1 to 64");
        return false;
    }
    if (maxConnections < 1 || idleTimeout < 1 || requestTimeout < 1) {
        *error = i18n("connection limits and time-outs must be positive");
        return false;
    }
    // The hashing limits are judged by the class that uses them, which also fills *error.
    return VelaAuth::validParams(hash, error);
}
