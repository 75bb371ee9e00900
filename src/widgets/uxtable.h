// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXTABLE_H
#define UXTABLE_H

#include <QList>
#include <QMap>
#include <QStringList>
#include <QTableWidget>

class KConfig;
class UxPopupMenu;

/// A table with a column model of its own: declared columns that the user sorts by a header
/// click, hides and shows from a header menu and resizes, with the layout kept in a group of the
/// configuration file.
///
/// A column keeps its declared number (its place in the lists given to setColumns); its display
/// number is the table column that shows it. The two differ only after columns were swapped.
class UxTable : public QTableWidget
{
    Q_OBJECT
public:
    explicit UxTable(QWidget *parent = nullptr);
    UxTable(int rows, int columns, QWidget *parent = nullptr);
    ~UxTable() override;

    /// Declares the columns: titles, which are shown, the texts of the column menu (the titles
    /// when empty) and the widths (each column fits its contents when empty).
    void setColumns(const QStringList &titles, const QList<bool> &actives, const QStringList &names = QStringList(), const QList<int> &widths = QList<int>());

    /// Declares the columns with the layout stored in the group "UxTable_<name>" of config;
    /// defaultActives (one per title) apply when the group holds no column states.
    void
    readConfig(KConfig *config, const QString &name, const QStringList &titles, const QList<bool> &defaultActives, const QStringList &names = QStringList());
    void writeConfig(KConfig *config, const QString &name) const;

    QStringList colTitles() const;
    QList<bool> colActives() const;
    QList<int> colActivesInt() const;
    /// The widths to store: empty unless widths were given or the user resized a column; a hidden
    /// column reports the width it had before it was hidden.
    QList<int> colWidths() const;
    bool colWidthsSet() const;

    int getOrigColumn(int dispColumn) const;
    int getDispColumn(int origColumn) const;

    /// Shows every active declared column and hides every other one.
    void setActives();
    /// Lets every active column fit its contents.
    void adjustAll();

    bool autoSort() const;
    void setAutoSort(bool on);
    int sortColumn() const;
    bool sortAscending() const;
    bool hideFocus() const;
    void setHideFocus(bool on);

    /// s, prefixed with the fill character up to two characters.
    QString pad(const QString &s) const;

    /// The column menu, null before the first setColumns.
    UxPopupMenu *columnMenu() const;

public Q_SLOTS:
    /// Sorts again by the current sort column and direction.
    void sortBy();
    /// Sorts by the declared column col, reversing the direction when it already is the sort column.
    void sortBy(int col);
    /// Exchanges two display columns with their headers, widths and shown states.
    void swapColumns(int c1, int c2);
    /// Exchanges two display columns; without swapHeader only the cells move.
    void swapColumns(int c1, int c2, bool swapHeader);
    void hideColumn(int dispColumn);
    void showColumn(int dispColumn);
    /// A click on the header of a display column.
    void columnClicked(int dispColumn);
    void slotSizeChange(int section, int oldSize, int newSize);
    /// Hides the display column of a column menu row if it is shown, shows it otherwise.
    void columnDisplayChange(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void init();
    void fillColumnMenu();
    void setMenuRowChecked(int row, bool on);
    void setColumnWidthQuietly(int dispColumn, int width);
    void slotSectionMoved(int logical, int oldVisual, int newVisual);
    void recordSwap(int c1, int c2);

    QChar m_fill = QLatin1Char('0');
    QStringList m_colTitles;
    QStringList m_colNames;
    QList<bool> m_colActives;
    UxPopupMenu *m_columnMenu = nullptr;
    QMap<int, int> m_origToDisp;
    QMap<int, int> m_dispToOrig;
    QList<int> m_colWidthList;
    bool m_autoSort = false;
    int m_sortCol = 0;
    bool m_sortAscending = true;
    bool m_sorted = false;
    bool m_hideFocus = false;
    bool m_widthsSet = false;
    // Set while the table changes widths or moves sections itself, so that only the user's
    // resizes count as set widths.
    int m_quiet = 0;
};

#endif
