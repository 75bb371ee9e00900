// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPRINT_H
#define VELAPRINT_H

#include <QString>

#include <functional>

class QFont;
class QPainter;
class QPrinter;
class QRect;
class QWidget;

/**
 * What every print shares: the program's printer, which keeps the settings
 * of the last print, its setup dialog, its preview, its PDF file, the
 * painter's font steps and the footer that ends each print.
 */
class VelaPrint
{
public:
    using Painter = std::function<void(QPainter &, QPrinter &)>;
    /// Where a print command sends its pages.
    enum Output { Printer, Preview };

    /// The printer of the program, at screen resolution; it keeps what the last print dialog set.
    static QPrinter *printer();
    /// Shows the print dialog for printer() over parent; true when the user accepted it.
    static bool setup(QWidget *parent);
    /// Setup, then paint on printer() between the painter's begin and end. False when the dialog
    /// was cancelled or the printer could not start; an error box says the latter.
    static bool print(QWidget *parent, const Painter &paint);
    /// The pages on printer() in a preview dialog over parent, from which they can be printed;
    /// true when they were.
    static bool preview(QWidget *parent, const Painter &paint);
    /// print() or preview().
    static bool run(Output output, QWidget *parent, const Painter &paint);
    /**
     * The pages in a PDF file at path, laid out as printer() lays them out,
     * without a printer or a dialog. False, with *error set, when the file
     * could not be written.
     */
    static bool exportPdf(const QString &path, const Painter &paint, QString *error = nullptr);

    /// "Printed" and the current date and time.
    static QString footerText();
    /// font made delta points larger (smaller for a negative delta), never below one point.
    static QFont sized(const QFont &font, int delta);
    /// The footer in the painter's font less two points, right-aligned in rect; the font is restored.
    static void drawFooter(QPainter &p, const QRect &rect, int flags);
    /// Height of the painter's font less two points.
    static int footerFontHeight(const QPainter &p);
};

#endif
