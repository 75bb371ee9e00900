// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAENTRYDIALOG_H
#define VELAENTRYDIALOG_H

#include <KPageDialog>

#include <QDateTime>
#include <QPointer>

#include "model/velaentry.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QToolButton;
class QTreeWidgetItem;
class KComboBox;
class KLineEdit;
class KPageWidgetItem;
class KTextEdit;
class UxDateTimeWidget;
class VelaApp;
class VelaDoc;
class VelaEntryDialogHost;
class VelaEntryRecurDialog;
class VelaFindTimeDialog;
class VelaNewAccount;
class VelaPersonList;
class VelaReminderWidget;

/**
 * The modal dialog in which the user creates or edits one event or to-do
 * task in place: title, times, description and options on the first page,
 * for events the attendees on a second page and the recurrence rule in a
 * dialog of its own.
 */
class VelaEntryDialog : public KPageDialog
{
    Q_OBJECT
public:
    /// Result of showEntryDialog() when the entry could not be edited and was shown read-only.
    enum { ShownReadOnly = -1 };

    VelaEntryDialog(VelaEntryDialogHost *host, VelaEntry *entry, QWidget *parent);
    ~VelaEntryDialog() override;

    /**
     * What VelaApp::showEntryDialog(entry, isNew) runs: an existing entry that
     * the calendar does not own, or any existing entry while the edit lock is
     * set, is shown read-only; otherwise the dialog runs modally under the
     * edit lock, and a new entry that was neither confirmed nor applied is
     * deleted again. last is the window's previous entry dialog, replaced.
     * Returns QDialog::Accepted, QDialog::Rejected or ShownReadOnly.
     */
    static int showEntryDialog(VelaEntryDialogHost *host, VelaEntry *entry, bool isNew, QPointer<QDialog> &last);
    /// The same for a calendar window (defined beside the window's host adapter).
    static int showEntryDialog(VelaApp *app, VelaEntry *entry, bool isNew, QPointer<QDialog> &last);

    /// The events of doc other than entry (and its occurrences) that overlap start..end, earliest first.
    static VelaEntryList findConflicts(const VelaDoc *doc, const VelaEntry *entry, const QDateTime &start, const QDateTime &end);

    /**
     * Validates the contents and writes them into the entry, then refreshes
     * the views and, for an event, offers the invitations. False (with an
     * error box) writes nothing.
     */
    bool updateData();
    /// Whether Apply stored the contents at least once.
    bool wasApplied() const
    {
        return m_applied;
    }
    VelaEntry *getEntry() const
    {
        return m_entry;
    }
    /// The accounts of the three target lists, attendees first; each gets its role on the way.
    VelaAccountList getAccounts(bool copy);
    void moveTo(VelaPersonList *target);
    void moveFrom(VelaPersonList *list);

    // Controls, for the tests and the meeting planner.
    KLineEdit *titleField() const
    {
        return m_title;
    }
    UxDateTimeWidget *startField() const
    {
        return m_start;
    }
    UxDateTimeWidget *endField() const
    {
        return m_end;
    }
    QLabel *conflictLine() const
    {
        return m_conflicts;
    }
    QCheckBox *recurringBox() const
    {
        return m_recurring;
    }
    QPushButton *recurrenceButton() const
    {
        return m_setRecurrence;
    }
    QLabel *recurrenceLine() const
    {
        return m_recurrenceText;
    }
    QCheckBox *completeBox() const
    {
        return m_complete;
    }
    QCheckBox *noTimeBox() const
    {
        return m_noTime;
    }
    KComboBox *accessChooser() const
    {
        return m_access;
    }
    KComboBox *displayChooser() const
    {
        return m_display;
    }
    QSpinBox *priorityBox() const
    {
        return m_priority;
    }
    KTextEdit *descriptionField() const
    {
        return m_description;
    }
    VelaReminderWidget *reminderChooser() const
    {
        return m_reminder;
    }
    VelaEntryRecurDialog *recurDialog() const
    {
        return m_recurDialog;
    }
    KPageWidgetItem *attendeesPage() const
    {
        return m_attendeesPage;
    }
    KComboBox *sourceChooser() const
    {
        return m_sourceType;
    }
    VelaPersonList *sourceList() const
    {
        return m_sourceList;
    }
    VelaPersonList *attendeeList() const
    {
        return m_attendees;
    }
    VelaPersonList *optionalList() const
    {
        return m_optional;
    }
    VelaPersonList *resourceList() const
    {
        return m_resources;
    }
    QPushButton *plannerButton() const
    {
        return m_plannerButton;
    }
    QPushButton *newAttendeeButton() const
    {
        return m_newAttendeeButton;
    }
    VelaNewAccount *newAccountDialog() const
    {
        return m_newAccount;
    }
    /// The meeting planner, null before "Meeting Planner" was first pressed.
    VelaFindTimeDialog *findTimeDialog() const
    {
        return m_findDialog;
    }
    QString helpTopic() const
    {
        return m_helpTopic;
    }

public Q_SLOTS:
    void slotOk();
    void slotApply();
    void slotCancel();
    void accept() override;
    void reject() override;
    /// Gives the title field the focus when the entry has no title yet.
    void polish();

    void slotNoTime(bool hide);
    void slotRecurring(bool on);
    void slotRecurDialog();
    void slotFindDialog();
    void slotStartChanged(const QDateTime &oldStart, const QDateTime &newStart);
    void setDateTime(const QDateTime &start, const QDateTime &end);

    // Attendees page
    void slotSourceType(int type);
    void slotAccountsReady();
    void slotToAttClicked();
    void slotFromAttClicked();
    void slotToOptClicked();
    void slotFromOptClicked();
    void slotToResClicked();
    void slotFromResClicked();
    void slotListChanged();
    void slotNewAddress();
    void slotSelectionChanged(QTreeWidgetItem *row);

    /// Recounts the events that overlap the times now shown.
    void updateConflicts();
    /// Shows the sentence of the rule that the recurrence controls describe.
    void updateRecurrenceText();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildMainPage();
    QWidget *buildAttendeesPage();
    VelaPersonList *makeTargetList(QWidget *parent, int mode);

    VelaEntryDialogHost *m_host;
    VelaDoc *m_doc;
    VelaEntry *m_entry;
    bool m_isEvent;
    bool m_applied = false;
    bool m_new = false; // the entry is stored only for the dialog and becomes the user's with the first OK or Apply
    bool m_recurDialogShown = false;
    QString m_helpTopic;

    KLineEdit *m_title = nullptr;
    UxDateTimeWidget *m_start = nullptr;
    UxDateTimeWidget *m_end = nullptr;
    QLabel *m_conflicts = nullptr;
    QCheckBox *m_recurring = nullptr;
    QPushButton *m_setRecurrence = nullptr;
    QLabel *m_recurrenceText = nullptr;
    QCheckBox *m_complete = nullptr;
    QCheckBox *m_noTime = nullptr;
    KComboBox *m_access = nullptr;
    KComboBox *m_display = nullptr;
    QSpinBox *m_priority = nullptr;
    KTextEdit *m_description = nullptr;
    VelaReminderWidget *m_reminder = nullptr;

    VelaEntryRecurDialog *m_recurDialog = nullptr; // child; events only

    KPageWidgetItem *m_attendeesPage = nullptr;
    KComboBox *m_sourceType = nullptr;
    VelaPersonList *m_sourceList = nullptr;
    VelaPersonList *m_attendees = nullptr;
    VelaPersonList *m_optional = nullptr;
    VelaPersonList *m_resources = nullptr;
    QToolButton *m_toAtt = nullptr;
    QToolButton *m_fromAtt = nullptr;
    QToolButton *m_toOpt = nullptr;
    QToolButton *m_fromOpt = nullptr;
    QToolButton *m_toRes = nullptr;
    QToolButton *m_fromRes = nullptr;
    QPushButton *m_plannerButton = nullptr;
    QPushButton *m_newAttendeeButton = nullptr;

    VelaNewAccount *m_newAccount = nullptr; // child, made on first use
    VelaFindTimeDialog *m_findDialog = nullptr; // child, made on first use
};

#endif
