// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADAYPICKERITEM_H
#define VELADAYPICKERITEM_H

#include <QColor>
#include <QDate>
#include <QWidget>

class VelaDayPicker;

/// One day cell of the date navigator.
class VelaDayPickerItem : public QWidget
{
    Q_OBJECT
public:
    explicit VelaDayPickerItem(VelaDayPicker *picker, QWidget *parent);

    /// White inside the given month, light gray outside; clears the highlight.
    void setDate(const QDate &date, int month);
    QDate getDate() const
    {
        return m_date;
    }
    void setHighlighted(bool on)
    {
        m_highlighted = on;
    }
    bool isHighlighted() const
    {
        return m_highlighted;
    }
    QColor getBackground() const
    {
        return m_background;
    }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    VelaDayPicker *m_picker;
    QDate m_date;
    bool m_highlighted = false;
    QColor m_background = Qt::white;
};

#endif
