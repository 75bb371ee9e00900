// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAREMINDERDIALOG_H
#define VELAREMINDERDIALOG_H

#include <QDialog>

class QPushButton;
class VelaEntry;

/// The reminder window: an entry's title and how soon it starts or is due; the
/// result is 1 when the user asked to see the entry, 0 otherwise.
class VelaReminderDialog : public QDialog
{
    Q_OBJECT
public:
    VelaReminderDialog(QWidget *parent, const VelaEntry *entry, const char *name = nullptr);

    /// The line under the title: "Event is starting in 15 minutes", "Task is overdue.", ...
    QString getMessage() const
    {
        return m_message;
    }
    QPushButton *showButton() const
    {
        return m_showButton;
    }

    /// The message for entry at the current time of the model's clock.
    static QString message(const VelaEntry *entry);

public Q_SLOTS:
    void slotOk();
    void slotUser1();

private:
    QString m_message;
    QPushButton *m_showButton = nullptr;
};

#endif
