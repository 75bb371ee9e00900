// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAYLAYOUT_H
#define VELADAYLAYOUT_H

#include <QHash>
#include <QLayout>
#include <QList>
#include <QVector>

class QDate;
class VelaDayEntry;
class VelaEntry;

/// Where one entry stands among the entries it overlaps.
struct VelaOl {
    /// Highest column index of the overlap group: the width is divided into highest + 1 parts.
    int highest = 0;
    /// The entry's own column, from 0.
    int column = 0;
    /// Columns the entry covers from its own rightwards: those free for its whole time.
    int span = 1;
};

/**
 * The overlap records of one day column, kept in the order the entries were
 * placed, so that the walk over placed entries (and with it the result) does
 * not depend on where the entries happen to live in memory.
 */
class VelaOlTable
{
public:
    /// The record of an entry, or null when it was not placed.
    const VelaOl *get(const VelaEntry *entry) const;
    VelaOl *get(const VelaEntry *entry);
    void insert(const VelaEntry *entry, const VelaOl &record);
    int count() const
    {
        return m_placed.size();
    }
    bool isEmpty() const
    {
        return m_placed.isEmpty();
    }
    /// Entries in placement order.
    const QVector<const VelaEntry *> &placed() const
    {
        return m_placed;
    }

private:
    QVector<const VelaEntry *> m_placed; // not owned
    QVector<VelaOl> m_records;
    QHash<const VelaEntry *, int> m_index;
};

/**
 * Places the entry boxes of a day column: the vertical extent follows the
 * entry's times on that day, and overlapping entries share the width side by
 * side. The arithmetic is in static functions that need entries only.
 */
class VelaDayLayout : public QLayout
{
    Q_OBJECT
public:
    explicit VelaDayLayout(QWidget *parent = nullptr);
    ~VelaDayLayout() override;

    void addItem(QLayoutItem *item) override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &r) override;

    /// Overlap table of the boxes that have an entry and are not hidden.
    void calcOverlaps(VelaOlTable &table) const;
    QRect calcGeometry(const QRect &r, const VelaOlTable &table, int hourHeight, const VelaDayEntry *box) const;
    /// Uses the hour height of the column that holds the layout.
    int pixelsPerInterval(int minutes) const;

    /**
     * Packs the entries of date into columns, by start on that date, then local id. Each group
     * of entries that overlap one another, directly or through others, shares the width: an
     * entry takes the lowest column free at its start and widens into the columns to its
     * right that are free for its whole time, so entries whose times overlap never share
     * a column and entries that only touch keep the full width. An entry counts as lasting at least
     * shortest seconds (and at least one), the time its box's minimum height covers.
     */
    static VelaOlTable calcOverlaps(const QList<const VelaEntry *> &entries, const QDate &date, int shortest = 0);
    /// The rectangle of an entry on a date inside r, or a null rectangle when the table lacks it.
    static QRect calcGeometry(const QRect &r, const VelaOlTable &table, int hourHeight, const VelaEntry *entry, const QDate &date);
    static int pixelsPerInterval(int minutes, int hourHeight);

protected:
    /// The boxes placed by a pass: those with an entry that are not explicitly hidden.
    QList<VelaDayEntry *> placedBoxes() const;
    int columnHourHeight() const;

private:
    QList<QLayoutItem *> m_items; // owned
};

#endif
