// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velaprint.h"

#include <KLocalizedString>
#include <KMessageBox>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>

#include "app/velaapp.h"
#include "model/velaclock.h"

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
    if (!s_printer) {
        s_printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        // Its print system connection goes with the application, not after it.
        qAddPostRoutine(dropPrinter);
    }
    return s_printer.get();
}

bool VelaPrint::setup(QWidget *parent)
{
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
    if (!p.begin(device)) {
        KMessageBox::error(parent, i18n("Cannot print."));
        return false;
    }
    paint(p, *device);
    p.end();
    return true;
}

QString VelaPrint::footerText()
{
    return i18n("Printed") + QLatin1Char(' ') + VelaApp::getDateTime(VelaClock::now());
}

QFont VelaPrint::sized(const QFont &font, int delta)
{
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
    return QFontMetrics(sized(p.font(), -2), p.device()).height();
}
