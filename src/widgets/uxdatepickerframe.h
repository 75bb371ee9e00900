// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXDATEPICKERFRAME_H
#define UXDATEPICKERFRAME_H

#include <QDialog>

class VelaDayPicker;

/// The small dialog that holds a date navigator; the calendar popup of a date field.
class UxDatePickerFrame : public QDialog
{
    Q_OBJECT
public:
    explicit UxDatePickerFrame(QWidget *parent = nullptr);

    VelaDayPicker *getPicker() const;

private:
    VelaDayPicker *m_picker;
};

#endif
