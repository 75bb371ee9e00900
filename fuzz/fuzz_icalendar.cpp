// SPDX-License-Identifier: GPL-2.0-or-later
// An iCalendar file imported into an empty calendar, through KCalendarCore.
// What the program exports of its own export imports to the same entries.
// The first round is allowed to lose what libical itself reads differently
// once written (an address holding "BEGIN:VCALENDAR", say); from then on
// nothing may change.
#include <QBuffer>

#include <algorithm>

#include "document/veladoc.h"
#include "document/velaicalendar.h"
#include "document/velaquiethost.h"
#include "document/velaxml.h"
#include "fuzzsupport.h"
#include "model/velaentry.h"

namespace
{
const char Target[] = "icalendar";

/// The entries as the calendar file writes them, less their local ids (the
/// order in which the library hands over a file's components is its own), sorted.
QByteArray entries(const VelaDoc &doc)
{
    QByteArrayList written;
    const VelaEntryList list = doc.getEntries();
    for (const VelaEntry *e : list) {
        QByteArray out;
        VelaXml::writeEntry(out, *e);
        const int from = out.indexOf("<localid>");
        const int to = out.indexOf('\n', from);
        if (from >= 0 && to > from)
            out.remove(from, to - from + 1);
        written << out;
    }
    std::sort(written.begin(), written.end());
    return written.join();
}

/// Imports bytes into a new calendar; its entries, and the calendar exported again.
QByteArray importAndExport(const QByteArray &bytes, QByteArray *exported)
{
    FuzzSupport::Calendar calendar;
    VelaDoc &doc = calendar.doc;
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    VelaICalendar::importCalendar(&doc, &in);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    FUZZ_CHECK(Target, VelaICalendar::exportCalendar(&doc, &out), QStringLiteral("export to a buffer failed"));
    *exported = out.data();
    return entries(doc);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray exported;
    if (importAndExport(FuzzSupport::bytes(data, size), &exported).isEmpty())
        return 0;
    QByteArray again;
    const QByteArray first = importAndExport(exported, &again);
    QByteArray thirdExport;
    const QByteArray second = importAndExport(again, &thirdExport);
    FUZZ_CHECK(Target,
               second == first,
               QStringLiteral("an exported calendar imports other entries:\n%1\nthen\n%2").arg(QString::fromUtf8(first), QString::fromUtf8(second)));
    return 0;
}
