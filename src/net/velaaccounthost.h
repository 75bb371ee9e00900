// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAACCOUNTHOST_H
#define VELAACCOUNTHOST_H

#include <QObject>
#include <QString>

class QWidget;
class VelaAccountList;
class VelaDoc;

/**
 * What the entry information window and the remote-calendar dialog need
 * from their calendar window: its document, the server's accounts, and
 * opening another user's calendar. The window registers its host; a dialog
 * finds it through its parent.
 */
class VelaAccountHost : public QObject
{
    Q_OBJECT
public:
    explicit VelaAccountHost(QObject *parent = nullptr);

    virtual const VelaDoc *getDocument() const = 0;
    /// The persons and resources known to the server; asks the server for them while the list is empty.
    virtual const VelaAccountList *getAccounts() = 0;
    /// The name of the server account id as far as the window knows it, or a null string; asks nothing.
    virtual QString getAccountName(quint32 id) const = 0;
    /// Opens the calendar of the account id in a new window.
    virtual void openRemote(int id) = 0;

    /// The host of the calendar window that holds widget, or null.
    static VelaAccountHost *find(const QWidget *widget);
    /// host answers for window and everything inside it; null forgets the window. Not owned.
    static void setWindowHost(const QWidget *window, VelaAccountHost *host);

Q_SIGNALS:
    /// The server's account list arrived.
    void accountsReady();
};

#endif
