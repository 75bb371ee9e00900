// SPDX-License-Identifier: GPL-2.0-or-later
// A calendar file opened as the window opens one. The one-pass reader either
// gives up or reads exactly what the hardened DOM reader reads, and whatever
// the program writes of an opened file opens again to the same file.
#include <QBuffer>
#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "document/veladoc.h"
#include "document/velafastreader.h"
#include "document/velaquiethost.h"
#include "document/velaxml.h"
#include "fuzzsupport.h"

namespace
{
const char Target[] = "calendar";

QTemporaryDir *folder()
{
    // In memory where the machine has it: every input is written once.
    static QTemporaryDir dir(QFile::exists(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm/orvia-fuzz-XXXXXX") : QString());
    return &dir;
}

QByteArray written(const VelaEntry &e)
{
    QByteArray out;
    VelaXml::writeEntry(out, e);
    return out;
}

QByteArray written(const VelaAccount &a)
{
    QByteArray out;
    VelaXml::writeAccount(out, a);
    return out;
}

/// The parts as the file writers write them, in order; header values as name=value.
QByteArrayList fastParts(const std::vector<VelaFastReader::Part> &parts)
{
    QByteArrayList out;
    for (const VelaFastReader::Part &p : parts) {
        switch (p.kind) {
        case VelaFastReader::Part::Header:
            for (const auto &h : p.header)
                out << (h.first + QLatin1Char('=') + h.second).toUtf8();
            break;
        case VelaFastReader::Part::Account:
            out << written(*p.account);
            break;
        case VelaFastReader::Part::Right:
            out << "right " + QByteArray::number(p.rightId) + ' ' + QByteArray::number(p.right);
            break;
        case VelaFastReader::Part::Entry:
            out << written(*p.entry);
            break;
        }
    }
    return out;
}

bool domParts(const QByteArray &bytes, QByteArrayList *out)
{
    return VelaXml::parseElements(bytes, [out](const QDomElement &element) {
        const QString tag = element.tagName();
        if (tag == QLatin1String("meta") || tag == QLatin1String("action")) {
            for (QDomElement h = element.firstChildElement(); !h.isNull(); h = h.nextSiblingElement())
                *out << (h.tagName() + QLatin1Char('=') + h.text()).toUtf8();
        } else if (tag == QLatin1String("right")) {
            *out << "right " + QByteArray::number(element.attribute(QStringLiteral("id")).trimmed().toUInt()) + ' '
                    + QByteArray::number(element.attribute(QStringLiteral("right")).trimmed().toInt());
        } else if (tag == QLatin1String("account")) {
            std::unique_ptr<VelaAccount> a(VelaXml::readAccount(element));
            if (a)
                *out << written(*a);
        } else if (tag == QLatin1String("entry")) {
            std::unique_ptr<VelaEntry> e(VelaXml::readEntry(element));
            if (e)
                *out << written(*e);
        }
    });
}

/// Opens bytes from a file as the window does; the calendar saved again, or a null array when refused.
QByteArray openAndSave(const QByteArray &bytes, VelaQuietHost *host)
{
    const QString path = folder()->filePath(QStringLiteral("input.xml"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        FuzzSupport::fail(Target, QStringLiteral("cannot write %1").arg(path));
    file.close();
    VelaDoc doc(host);
    if (!doc.openDocument(QUrl::fromLocalFile(path)))
        return QByteArray();
    // What a month view and the list view ask of an opened calendar.
    const VelaEntryList month = doc.getEntries(QDate(2002, 4, 29), 0, true, QDate(2002, 6, 9));
    const VelaEntryList all = doc.getEntries();
    Q_UNUSED(month)
    Q_UNUSED(all)
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    if (!doc.writeXml(&out, host->getAccountsForSave()))
        FuzzSupport::fail(Target, QStringLiteral("writing to a buffer failed"));
    return out.data();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);

    std::vector<VelaFastReader::Part> parts;
    const bool read = VelaFastReader::read(bytes, &parts, VelaXmlLimits(), 1);
    if (read) {
        QByteArrayList dom;
        FUZZ_CHECK(Target, domParts(bytes, &dom), QStringLiteral("the one-pass reader read what the DOM reader refuses"));
        FUZZ_CHECK(Target, fastParts(parts) == dom, QStringLiteral("the one-pass and DOM readers read different calendars"));
    } else {
        FUZZ_CHECK(Target, parts.empty(), QStringLiteral("the one-pass reader gave up but left parts"));
    }
    std::vector<VelaFastReader::Part> pieces;
    FUZZ_CHECK(Target, VelaFastReader::read(bytes, &pieces, VelaXmlLimits(), 3) == read, QStringLiteral("reading in pieces and in one pass disagree"));
    FUZZ_CHECK(Target, fastParts(pieces) == fastParts(parts), QStringLiteral("reading in pieces and in one pass read different calendars"));

    VelaQuietHost host;
    host.setPrintErrors(false);
    const QByteArray saved = openAndSave(bytes, &host);
    if (saved.isNull())
        return 0;
    VelaQuietHost again;
    again.setPrintErrors(false);
    const QByteArray savedAgain = openAndSave(saved, &again);
    FUZZ_CHECK(Target, !savedAgain.isNull(), QStringLiteral("a calendar the program saved does not open"));
    FUZZ_CHECK(Target, savedAgain == saved, QStringLiteral("a saved calendar opened and saved again changed"));
    return 0;
}
