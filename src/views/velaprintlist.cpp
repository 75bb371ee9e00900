// SPDX-License-Identifier: GPL-2.0-or-later
// The print of the event and to-do lists, over as many pages as the rows need,
// and the to-do list's print commands.
#include <KLocalizedString>

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include "model/velaentry.h"
#include "views/velalistmodel.h"
#include "views/velalistview.h"
#include "views/velaprint.h"
#include "widgets/uxtable.h"

namespace
{
// Prints a list view as a bordered table, breaking to a new printer page when rows run out of
// height, and hands that drawing to the print and preview commands as a callable. One column
// layout, chosen by list kind and page width, serves both the headings and the rows. The commands
// for a single entry do not use the table and go by the clicked row instead.
struct PrintColumn {
    int column; ///< declared column of the table
    int x;
    int width;
};

// One column takes the width that the fixed ones leave. With W = 700, column 4 of a to-do list is
// 400 wide from x = 200, and columns 5 and 6 follow at 600 and 650, ending at 700.
QList<PrintColumn> printColumns(int kind, int W)
{
    if (kind == VelaListView::TodoList)
        return {{1, 0, 100}, {3, 100, 100}, {4, 200, W - 300}, {5, W - 100, 50}, {6, W - 50, 50}};
    return {{0, 0, 150}, {2, 150, 150}, {4, 300, W - 450}, {5, W - 150, 150}};
}
}

void VelaListView::print(QPainter &p, QPrinter &printer) const
{
    const int rows = m_model->rowCount();
    if (rows <= 0)
        return;
    const int W = printer.width();
    const int H = printer.height();
    const QFont oldFont = p.font();
    // Set before the metrics are taken, because they describe the painter's current font.
    p.setFont(m_table->font());
    const QFontMetrics fm = p.fontMetrics();
    const int h = fm.height();
    // Leaves 2 units above and below the text.
    const int L = h + 4;
    const QList<PrintColumn> columns = printColumns(m_kind, W);
    p.setPen(QPen(Qt::black, 0));
    p.setBrush(Qt::NoBrush);

    auto printRow = [&](int line, const QStringList &texts) {
        for (int i = 0; i < columns.size(); ++i) {
            const PrintColumn &col = columns.at(i);
            p.drawRect(col.x, 20 + line * L, col.width, L);
            // Cut to the cell, so that a long title does not run into the next column.
            const int room = qMax(0, col.width - 4);
            p.drawText(QRect(QPoint(col.x + 2, 22 + line * L), QPoint(col.x + col.width - 2, h + 25 + line * L)),
                       Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                       fm.elidedText(texts.value(i), Qt::ElideRight, room));
        }
    };
    QStringList headerTexts;
    for (const PrintColumn &col : columns)
        headerTexts << m_model->headerData(col.column, Qt::Horizontal).toString();
    int page = 1;
    auto startPage = [&]() {
        p.eraseRect(0, 0, W, 20);
        p.drawText(QRect(QPoint(0, 0), QPoint(W - 1, 19)), Qt::AlignRight | Qt::AlignVCenter, i18n("Page %1", page));
        printRow(0, headerTexts);
    };
    // A row goes to the next page unless the whole of it fits on this one.
    auto fits = [&](int line) {
        return 20 + (line + 1) * L <= H;
    };
    auto newPage = [&]() {
        printer.newPage();
        // Counted up before startPage(), which reads page by reference for its label.
        ++page;
        startPage();
    };

    startPage();
    int line = 1;
    for (int row = 0; row < rows; ++row) {
        if (line > 1 && !fits(line)) {
            newPage();
            line = 1;
        }
        QStringList texts;
        for (const PrintColumn &col : columns) {
            const QModelIndex cell = m_model->index(row, col.column);
            if (m_kind == TodoList && col.column == VelaListModel::CompleteColumn)
                texts << (cell.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStringLiteral("X") : QString());
            else
                texts << cell.data().toString();
        }
        printRow(line, texts);
        ++line;
    }
    // The footer takes a line of its own after the last row, if need be on a further page.
    if (!fits(line)) {
        newPage();
        line = 1;
    }
    p.setFont(VelaPrint::sized(m_table->font(), -2));
    p.drawText(QRect(0, 20 + line * L, W, L), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, VelaPrint::footerText());
    p.setFont(oldFont);
}

void VelaListView::slotPrintEntry()
{
    if (const VelaEntry *entry = m_clickedRow >= 0 ? getEntry(m_clickedRow) : nullptr)
        entry->print(window());
}

void VelaListView::slotPreviewEntry()
{
    previewCard(m_clickedRow >= 0 ? getEntry(m_clickedRow) : nullptr);
}

void VelaListView::slotPrint()
{
    VelaPrint::print(window(), listPainter());
}

void VelaListView::slotPreview()
{
    VelaPrint::preview(window(), listPainter());
}

VelaPrint::Painter VelaListView::listPainter() const
{
    // The callable keeps only this, so the view must still exist when it is run.
    return [this](QPainter &p, QPrinter &printer) {
        print(p, printer);
    };
}
