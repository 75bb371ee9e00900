// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAENTRYINFO_H
#define VELAENTRYINFO_H

#include <QDialog>

class QDialogButtonBox;
class QGridLayout;
class QPushButton;
class VelaAccountList;
class VelaEntry;

/**
 * The entry information window: an entry's details, and for an invitation
 * of another user the buttons that answer it (mode 1), or a notice of a
 * cancellation or removal (mode 2). Mode 0 views an own entry, mode -1 an
 * entry fetched for the meeting planner.
 */
class VelaEntryInfo : public QDialog
{
    Q_OBJECT
public:
    /// parent is the calendar window (or a widget in it), whose calendar and accounts it reads.
    VelaEntryInfo(VelaEntry *entry, QWidget *parent, int mode, const QString &text, const char *name = nullptr);

    /// 0 none, 2 declined, 3 tentative, 4 accepted.
    int getChoice() const
    {
        return m_choice;
    }
    VelaEntry *getEntry() const
    {
        return m_entry;
    }
    /// The value shown beside a row label, or a null string when there is no such row.
    QString rowText(const QString &label) const;
    QPushButton *okButton() const;

public Q_SLOTS:
    void slotOk();
    void slotAccept();
    void slotTentative();
    void slotDecline();

protected:
    /// Adds the attendees of one role to grid from row; returns how many.
    int setAccounts(const VelaAccountList &list, QGridLayout *grid, int role, int row = 0);

private:
    void addRow(QGridLayout *grid, const QString &label, QWidget *value, bool alignTop = false);
    void addRow(QGridLayout *grid, const QString &label, const QString &value);

    VelaEntry *m_entry; // not owned
    int m_choice = 0;
    QPushButton *m_acceptButton = nullptr;
    QPushButton *m_tentativeButton = nullptr;
    QPushButton *m_declineButton = nullptr;
    QDialogButtonBox *m_buttons = nullptr;
};

#endif
