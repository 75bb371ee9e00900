// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXTABLE_H
#define UXTABLE_H

#include <QList>
#include <QStringList>
#include <QTableView>

class KConfig;
class UxPopupMenu;

/// A table view with a column model of its own: declared columns that the user sorts by a header
/// click, hides and shows from a header menu, moves and resizes, with the layout kept in a group
/// of the configuration file.
///
/// A column keeps its declared number, the model's column (its place in the lists given to
/// setColumns); its display number is the place the header shows it at. The two differ only
/// after columns were moved. The model takes the titles and the sort arrow as header data and
/// sorts itself.
class UxTable : public QTableView
{
    Q_OBJECT
public:
    explicit UxTable(QWidget *parent = nullptr);
    ~UxTable() override;

    int rowCount() const;
    int columnCount() const;

    /// Declares the model's columns: titles, which are shown, the texts of the column menu (the
    /// titles when empty) and the widths in display order (each column fits its contents when
    /// empty).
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

    /// The column menu, null before the first setColumns.
    UxPopupMenu *columnMenu() const;

public Q_SLOTS:
    /// Sorts again by the current sort column and direction.
    void sortBy();
    /// Sorts by the declared column col, reversing the direction when it already is the sort column.
    void sortBy(int col);
    /// Exchanges two display columns with their headers, widths and shown states.
    void swapColumns(int c1, int c2);
    void hideColumn(int dispColumn);
    void showColumn(int dispColumn);
    /// A click on the header of the declared column col.
    void columnClicked(int col);
    void slotSizeChange(int section, int oldSize, int newSize);
    /// Hides the display column of a column menu row if it is shown, shows it otherwise.
    void columnDisplayChange(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillColumnMenu();
    void setMenuRowChecked(int row, bool on);
    void setColumnWidthQuietly(int col, int width);
    /// Gives each display column its width, shown or hidden.
    void setDisplayWidths(const QList<int> &widths);
    void setSortArrow(int col, const QIcon &icon);
    /// The width of a display column; of a hidden one, the width it had before it was hidden.
    int displayWidth(int dispColumn) const;

    QStringList m_colTitles;
    QStringList m_colNames;
    QList<bool> m_colActives;
    UxPopupMenu *m_columnMenu = nullptr;
    /// The width of each declared column before it was hidden.
    QList<int> m_colWidthList;
    bool m_autoSort = false;
    int m_sortCol = 0;
    bool m_sortAscending = true;
    bool m_sorted = false;
    bool m_hideFocus = false;
    bool m_widthsSet = false;
    // Set while the table changes widths itself, so that only the user's resizes count as set
    // widths.
    int m_quiet = 0;
};

#endif
