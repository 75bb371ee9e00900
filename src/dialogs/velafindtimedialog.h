// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAFINDTIMEDIALOG_H
#define VELAFINDTIMEDIALOG_H

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>

#include "dialogs/velafindtimesearch.h"
#include "model/velaaccount.h"
#include "model/velaentry.h"
#include "views/veladayplanner.h"

class QDialogButtonBox;
class QSplitter;
class QTreeWidgetItem;
class VelaDayPicker;
class VelaDayView;
class VelaFindTimeHost;
class VelaFindTimePersonList;
class VelaFindTimeWidget;
class VelaSettings;

/**
 * The meeting planner: the busy times of an event's attendees and resources,
 * fetched from the server a week at a time and shown with one column per
 * person, and the search for a time at which all of them are free. OK hands
 * the proposal to the entry dialog.
 */
class VelaFindTimeDialog : public QDialog, public VelaDayPlanner
{
    Q_OBJECT
public:
    VelaFindTimeDialog(VelaEntry *entry, QWidget *parent = nullptr, const char *name = nullptr);
    ~VelaFindTimeDialog() override;

    /// The entry being planned; the search starts from its times.
    void setEntry(VelaEntry *entry);
    VelaEntry *getEntry() const
    {
        return m_entry;
    }
    /// Starts the search controls from these times instead of the entry's (the entry dialog's fields).
    void setTimes(const QDateTime &start, const QDateTime &end, bool noTime);
    /// The persons and resources to plan for, with their roles; copied. Earlier busy data is discarded.
    void setAccounts(const QList<VelaAccount *> &accounts);
    const VelaAccountList &getAccounts() const
    {
        return m_accounts;
    }

    // VelaDayPlanner
    /// The busy entries of one day (every one with a null date), without the planned entry's own.
    VelaEntryList getEntries(const QDate &date) override;
    VelaDayLayout *createLayout(VelaDay *column) override;

    /// Asks for the busy times of date's week unless they are in or on their way; true when nothing was asked.
    bool requestEntries(const QDate &date);
    /// The column of the person, -1 when the person is not shown.
    int getColumn(quint32 id) const;
    int getVisibleCount() const
    {
        return m_visibleCount;
    }
    /// A request for busy times is on its way.
    bool isRetrieving() const;
    /// The name of the account, from the accounts planned for or the server's list.
    QString getAccountName(quint32 id) const;

    /// The busy times the search must respect on date: those of the checked persons.
    VelaFindTimeSearch::DayState busyTimes(const QDate &date, QList<VelaTimeSlot> *busy);
    /// Tells the user why busy times could not be had, when the window has not.
    void showUnavailable();

    /// The window's settings, or the program's defaults outside a window.
    VelaSettings *getSettings() const;
    /// Where busy times are asked for; the window's, unless set.
    void setHost(VelaFindTimeHost *host);

    VelaDayView *getDayView() const
    {
        return m_dayView;
    }
    VelaDayPicker *getDayPicker() const
    {
        return m_dayPicker;
    }
    VelaFindTimePersonList *getPersonList() const
    {
        return m_personList;
    }
    VelaFindTimeWidget *getSearchWidget() const
    {
        return m_search;
    }
    QSplitter *getOuterSplitter() const
    {
        return m_splitter1;
    }
    QSplitter *getInnerSplitter() const
    {
        return m_splitter2;
    }
    QDialogButtonBox *getButtonBox() const
    {
        return m_buttons;
    }
    QString helpTopic() const;
    /// The busy entries received so far; owned by the dialog.
    const VelaEntryList *getBusyEntries() const
    {
        return m_busyEntries;
    }

public Q_SLOTS:
    void next();
    void prev();
    void setDate(const QDate &date);
    QDate getDate() const;
    /// Moves the display by a number of weeks.
    void moveTo(int weeks);
    /// Takes the entries of a reply to a request for busy times, and the list.
    void slotEntries(VelaEntryList *entries);
    /// Selects the proposal in the busy-time display.
    void slotPropDateChanged();
    void slotOk();
    void slotCancel();
    void slotDateChanged(const QDate &date);
    void slotPersonListChanged();
    /// Moves to today and shows the proposal; runs whenever the planner is shown.
    void polish();
    /// Writes the splitters' sizes, the size and the position into the settings.
    void storeOptions();
    void reject() override;

Q_SIGNALS:
    /// Busy data has arrived.
    void newAccounts();
    /// OK was pressed with this proposal.
    void dateTimeChosen(const QDateTime &start, const QDateTime &end);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Request {
        QDate monday;
        int generation;
    };
    static QDate mondayOf(const QDate &date);
    void connectHost();
    void slotBusyReady(QObject *requester, VelaEntryList *entries);
    void slotBusyFailed(QObject *requester);
    bool isPending(const QDate &monday) const;

    VelaDayView *m_dayView = nullptr;
    VelaDayPicker *m_dayPicker = nullptr;
    VelaFindTimePersonList *m_personList = nullptr;
    VelaFindTimeWidget *m_search = nullptr;
    QSplitter *m_splitter1 = nullptr;
    QSplitter *m_splitter2 = nullptr;
    QDialogButtonBox *m_buttons = nullptr;

    /// Busy entries received, null until the first reply; owns the list and its entries.
    VelaEntryList *m_busyEntries = nullptr;
    /// The weeks (by their Monday) asked for, answered or not.
    QSet<QDate> m_requestedWeeks;
    /// Requests on their way, oldest first, with the setAccounts() round they belong to.
    QList<Request> m_pending;
    int m_generation = 0;
    /// Why busy times could not be asked for, to be told once a search needs them.
    QString m_unavailable;
    VelaAccountList m_accounts; // owned copies
    VelaEntry *m_entry; // not owned
    int m_visibleCount = 0;
    QHash<quint32, int> m_columns;
    QPointer<VelaFindTimeHost> m_host;
    QDate m_shownFirst;
    int m_shownCount = 0;
};

#endif
