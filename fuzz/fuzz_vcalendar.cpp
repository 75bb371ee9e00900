// SPDX-License-Identifier: GPL-2.0-or-later
// A vCalendar file imported into an empty calendar. What the program exports
// of it imports again to the same export.
#include <QBuffer>

#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "document/velavcalendar.h"
#include "fuzzsupport.h"

namespace
{
const char Target[] = "vcalendar";

/// Imports bytes into a new calendar and exports it again.
QByteArray importAndExport(const QByteArray &bytes, int *imported)
{
    FuzzSupport::Calendar calendar;
    VelaDoc &doc = calendar.doc;
    QBuffer in;
    in.setData(bytes);
    in.open(QIODevice::ReadOnly);
    const VelaImportReport report = VelaVCalendar::importCalendar(&doc, &in);
    *imported = report.imported();
    FUZZ_CHECK(Target, *imported >= 0 && report.skipped() >= 0, QStringLiteral("negative counts"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    FUZZ_CHECK(Target, VelaVCalendar::exportCalendar(&doc, &out), QStringLiteral("export to a buffer failed"));
    return out.data();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = FuzzSupport::bytes(data, size);
    // The text a file or a drop is read as, whatever its encoding.
    Q_UNUSED(VelaVCalendar::decodeFile(bytes))

    int imported = 0;
    const QByteArray exported = importAndExport(bytes, &imported);
    if (imported == 0)
        return 0;
    int again = 0;
    const QByteArray exportedAgain = importAndExport(exported, &again);
    FUZZ_CHECK(Target,
               again == imported,
               QStringLiteral("an exported calendar imports %1 entries of %2:\n%3").arg(again).arg(imported).arg(QString::fromUtf8(exported)));
    FUZZ_CHECK(Target,
               exportedAgain == exported,
               QStringLiteral("an exported calendar imported and exported again changed from\n%1\nto\n%2")
                   .arg(QString::fromUtf8(exported), QString::fromUtf8(exportedAgain)));
    return 0;
}
