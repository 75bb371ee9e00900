// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAREMINDERDIALOG_H
#define VELAREMINDERDIALOG_H

#include <QDialog>

class QPushButton;
class QTreeView;
class VelaEntry;
class VelaEntryList;

/**
 * The reminder window: every reminder given and not dismissed yet, in the
 * order given, each with its title, when it starts or is due and how soon.
 * The user dismisses them one by one or all at once and may ask to see the
 * entry of one; reminders that fall due while it is open join the list. It
 * does not block the window it belongs to.
 */
class VelaReminderDialog : public QDialog
{
    Q_OBJECT
public:
    explicit VelaReminderDialog(QWidget *parent);
    ~VelaReminderDialog() override;

    /// Appends the reminders of entries that are not listed yet.
    void addReminders(const VelaEntryList &entries);
    /// Local ids of the entries listed, in order.
    QList<quint32> reminders() const;

    QTreeView *list() const
    {
        return m_list;
    }
    /// "Show event" or "Show task", for the current row.
    QPushButton *showButton() const
    {
        return m_showButton;
    }
    /// Dismisses the selected rows.
    QPushButton *dismissButton() const
    {
        return m_dismissButton;
    }
    QPushButton *dismissAllButton() const
    {
        return m_dismissAllButton;
    }

    /// "Event is starting in 15 minutes", "Task is overdue.", ... at the current time of the model's clock.
    static QString message(const VelaEntry *entry);

Q_SIGNALS:
    /// The user asked to see the entry of a reminder.
    void showEntry(quint32 localid);

public Q_SLOTS:
    /// Closing the window dismisses what it lists.
    void reject() override;

private:
    class Model;
    void dismissSelected();
    void dismissAll();
    void showCurrent();
    void updateButtons();

    Model *m_model;
    QTreeView *m_list;
    QPushButton *m_showButton;
    QPushButton *m_dismissButton;
    QPushButton *m_dismissAllButton;
};

#endif
