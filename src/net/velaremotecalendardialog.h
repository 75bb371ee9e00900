// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAREMOTECALENDARDIALOG_H
#define VELAREMOTECALENDARDIALOG_H

#include <QDialog>

class VelaPersonList;

/// Chooses the server account whose calendar opens in a new window.
class VelaRemoteCalendarDialog : public QDialog
{
    Q_OBJECT
public:
    /// parent is the calendar window; the list follows its account list.
    explicit VelaRemoteCalendarDialog(QWidget *parent, const char *name = nullptr);

    VelaPersonList *getList() const
    {
        return m_list;
    }

public Q_SLOTS:
    /// Refills the list from the window's accounts (asking the server for them while there are none).
    void update();
    void slotOk();

private:
    VelaPersonList *m_list;
};

#endif
