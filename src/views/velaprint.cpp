// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velaprint.h"

#include <KLocalizedString>
#include <KMessageBox>

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <memory>

#include "model/velaclock.h"
#include "model/velaformat.h"

namespace
{
// One for the program, so that each print starts from the choices of the one before.
std::unique_ptr<QPrinter> s_printer;

void dropPrinter()
{
    s_printer.reset();
}
}

QPrinter *VelaPrint::printer()
{
    // Made on the first call, and the clean-up is registered in the same branch, so a run that
    // asks for no printer creates none.
    if (!s_printer) {
        s_printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        // Its print system connection goes with the application, not after it.
        qAddPostRoutine(dropPrinter);
    }
    return s_printer.get();
}

bool VelaPrint::setup(QWidget *parent)
{
    // The dialog works on the shared printer itself, so accepted choices hold for later prints,
    // previews and PDF files.
    QPrintDialog dialog(printer(), parent);
    dialog.setObjectName(QStringLiteral("printDialog"));
    // Every print is laid out whole: there is no selection, page range or current page to offer.
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    return dialog.exec() == QDialog::Accepted;
}

bool VelaPrint::print(QWidget *parent, const Painter &paint)
{
    if (!setup(parent))
        return false;
    QPrinter *device = printer();
    QPainter p;
    // begin() fails when the device cannot start; paint is not called then, so it can rely on an
    // active painter.
    if (!p.begin(device)) {
        KMessageBox::error(parent, i18n("Cannot print."));
        return false;
    }
    paint(p, *device);
    p.end();
    return true;
}

bool VelaPrint::preview(QWidget *parent, const Painter &paint)
{
    QPrintPreviewDialog dialog(printer(), parent);
    dialog.setObjectName(QStringLiteral("printPreviewDialog"));
    // The dialog asks for the pages again whenever it needs them, for example after a change of
    // page layout, so paint may run several times and must give the same result each time.
    // Capturing it by reference is enough because exec() blocks until the dialog closes.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&paint](QPrinter *device) {
        QPainter p(device);
        paint(p, *device);
    });
    return dialog.exec() == QDialog::Accepted;
}

bool VelaPrint::run(Output output, QWidget *parent, const Painter &paint)
{
    return output == Preview ? preview(parent, paint) : print(parent, paint);
}

bool VelaPrint::exportPdf(const QString &path, const Painter &paint, QString *error)
{
    // The resolution and page of the program's printer: the pages are those a print would make.
    QPrinter pdf(QPrinter::ScreenResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    // The page layout must be in place before begin(), since paint reads its width and height from
    // this device.
    pdf.setPageLayout(printer()->pageLayout());
    pdf.setCreator(QCoreApplication::applicationName());
    pdf.setDocName(QFileInfo(path).completeBaseName());
    pdf.setOutputFileName(path);
    QPainter p;
    if (!p.begin(&pdf)) {
        if (error)
            *error = i18n("Cannot write the file %1.", path);
        return false;
    }
    paint(p, pdf);
    // end() finishes the output, so a failure there also counts as a file that was not written.
    if (!p.end()) {
        if (error)
            *error = i18n("Cannot write the file %1.", path);
        return false;
    }
    return true;
}

QString VelaPrint::footerText()
{
    return i18n("Printed %1", VelaFormat::getDateTime(VelaClock::now()));
}

QFont VelaPrint::sized(const QFont &font, int delta)
{
    // A font has its size in points or in pixels, and the unused one reads -1. At 10 points a
    // delta of -2 gives 8, at 2 points it stops at 1; a font of 13 pixels with a delta of 3
    // becomes 16 pixels.
    QFont result = font;
    if (font.pointSizeF() > 0)
        result.setPointSizeF(qMax(1.0, font.pointSizeF() + delta));
    else if (font.pixelSize() > 0)
        result.setPixelSize(qMax(1, font.pixelSize() + delta));
    return result;
}

void VelaPrint::drawFooter(QPainter &p, const QRect &rect, int flags)
{
    const QFont font = p.font();
    p.setFont(sized(font, -2));
    p.drawText(rect, flags, footerText());
    p.setFont(font);
}

int VelaPrint::footerFontHeight(const QPainter &p)
{
    // The step of -2 must match drawFooter(), or callers reserve the wrong height. The painter's
    // device is passed so that the font is measured at its resolution.
    return QFontMetrics(sized(p.font(), -2), p.device()).height();
}
