// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAFINDTIMEHOST_H
#define VELAFINDTIMEHOST_H

#include <QObject>
#include <QString>

class QWidget;
class VelaEntryList;

/**
 * Where the meeting planner asks for busy times: inside a calendar window
 * the host the window registered (its server connection); elsewhere, such as
 * in tests, a host set with setDefault(). Replies are handed to the planner
 * that asked, in the order of its requests.
 */
class VelaFindTimeHost : public QObject
{
    Q_OBJECT
public:
    explicit VelaFindTimeHost(QObject *parent = nullptr);
    ~VelaFindTimeHost() override;

    /**
     * Queues a userbusy request with data on behalf of requester. False when no
     * request can be sent at all; reason then tells the user why, or is left
     * empty when the user has been told already.
     */
    virtual bool requestBusy(QObject *requester, const QString &data, QString *reason) = 0;
    /// The name of the server account id, or a null string.
    virtual QString getAccountName(quint32 id) const = 0;

    /// The host of the calendar window that holds widget, else the default host, else null.
    static VelaFindTimeHost *find(const QWidget *widget);
    /// host answers for window and everything inside it; null forgets the window. Not owned.
    static void setWindowHost(const QWidget *window, VelaFindTimeHost *host);
    /// The host for planners outside a calendar window; not owned.
    static void setDefault(VelaFindTimeHost *host);

Q_SIGNALS:
    /// The reply to the oldest open request of requester; the receiver owns the list and its entries.
    void busyReady(QObject *requester, VelaEntryList *entries);
    /// Every open request of requester ended without a reply.
    void busyFailed(QObject *requester);
};

#endif
