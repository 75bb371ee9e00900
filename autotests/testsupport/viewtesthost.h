// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VIEWTESTHOST_H
#define VIEWTESTHOST_H

#include <KConfig>
#include <KConfigGroup>
#include <QAction>
#include <QDomDocument>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>

#include <utility>

#include "app/velasettings.h"
#include "document/veladoc.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "views/velaviewhost.h"

/**
 * A calendar for view tests (and the view benchmark) without a window: a
 * document on a quiet host, default settings, named actions, and a record of
 * what the views told it. It installs itself as the default view host while
 * it lives. Header only, so that the benchmark shares it.
 */
class ViewTestHost : public VelaViewHost
{
public:
    ViewTestHost()
        : doc(&docHost)
    {
        KConfig empty(QString(), KConfig::SimpleConfig);
        settings.readPreferences(empty.group("Preferences"));
        for (const char *name : {"edit_entry", "view_entry", "edit_delete", "edit_cut", "edit_copy", "edit_paste", "new_entry", "go_today"}) {
            auto *action = new QAction(QLatin1String(name), nullptr);
            action->setObjectName(QLatin1String(name));
            actions.insert(QLatin1String(name), action);
        }
        VelaViewHost::setDefault(this);
    }
    ~ViewTestHost() override
    {
        VelaViewHost::setDefault(nullptr);
        qDeleteAll(actions);
    }

    VelaDoc *getDocument() override
    {
        return &doc;
    }
    VelaSettings *getSettings() override
    {
        return &settings;
    }
    bool getEditLock() const override
    {
        return editLock;
    }
    void setEditLock(bool lock) override
    {
        editLock = lock;
        lockHistory.append(lock);
    }
    void setCutCopy(VelaEntry *entry, bool selected) override
    {
        cutCopyEntry = entry;
        cutCopySelected = selected;
    }
    void clipboardChanged() override
    {
        ++clipboardChanges;
    }
    void informChanges(VelaEntry *entry) override
    {
        informed.append(entry);
    }
    QAction *getAction(const QString &name) override
    {
        return actions.value(name);
    }
    void editEntry() override
    {
        ++editCalls;
    }
    void showEntryDialog(VelaEntry *entry) override
    {
        dialogEntries.append(entry);
    }
    void showEntryInfo(VelaEntry *entry) override
    {
        infoEntries.append(entry);
    }
    void showBusyEntry(VelaEntry *entry) override
    {
        busyEntries.append(entry);
    }
    void fetchEntry(quint32 globalId, QObject *receiver, const std::function<void()> &done) override
    {
        fetchedIds.append(globalId);
        for (auto &fetch : waiting) {
            if (fetch.first == receiver) {
                fetch.second = done;
                return;
            }
        }
        waiting.append({receiver, done});
    }
    VelaEntry *fetchedEntry(quint32 globalId) override
    {
        return received.getByGlobalId(globalId);
    }
    /// The entries of the fetches arrive: every receiver that waits for them and is still there is told.
    void receiveEntries()
    {
        const auto told = std::exchange(waiting, {});
        for (const auto &fetch : told) {
            if (fetch.first)
                fetch.second();
        }
    }

    /// Adds an event to the calendar and returns it.
    VelaEntry *addEvent(const QDateTime &start, const QDateTime &end, const QString &title = QString())
    {
        VelaEntry *e = doc.newEntry(VelaWire::Event, start, end);
        e->title = title;
        doc.addEntry(e);
        return e;
    }

    /// The calendar's user and access right, as a calendar file's meta data gives them.
    void setRights(quint32 userId, int right)
    {
        QDomDocument dom;
        dom.setContent(
            QStringLiteral("<calendar><meta><userid>%1</userid><origright>%2</origright><synctime>0</synctime></meta></calendar>").arg(userId).arg(right));
        doc.readXml(dom, nullptr);
    }

    VelaQuietHost docHost;
    VelaDoc doc;
    VelaSettings settings;
    bool editLock = false;
    QList<bool> lockHistory;
    VelaEntry *cutCopyEntry = nullptr;
    bool cutCopySelected = false;
    int clipboardChanges = 0;
    QList<VelaEntry *> informed;
    int editCalls = 0;
    QList<VelaEntry *> dialogEntries;
    QList<VelaEntry *> infoEntries;
    QList<VelaEntry *> busyEntries;
    QList<quint32> fetchedIds;
    QList<QPair<QPointer<QObject>, std::function<void()>>> waiting;
    /// What fetchedEntry() finds; not owned.
    VelaEntryList received;
    QHash<QString, QAction *> actions;
};

/// Fixed locale and today, and no real configuration, for every view test.
inline void initViewTestEnvironment(const QDate &today)
{
    QStandardPaths::setTestModeEnabled(true);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    VelaClock::setNowForTesting(QDateTime(today, QTime(12, 0)));
}

#endif
