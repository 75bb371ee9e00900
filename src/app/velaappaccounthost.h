// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAAPPACCOUNTHOST_H
#define VELAAPPACCOUNTHOST_H

#include "net/velaaccounthost.h"

class VelaApp;

/// The account host of a calendar window: forwards to the window. A child of the window, registered for it.
class VelaAppAccountHost : public VelaAccountHost
{
    Q_OBJECT
public:
    /// The window's host, made on first use.
    static VelaAppAccountHost *forApp(VelaApp *app);
    ~VelaAppAccountHost() override;

    const VelaDoc *getDocument() const override;
    const VelaAccountList *getAccounts() override;
    QString getAccountName(quint32 id) const override;
    void openRemote(int id) override;

private:
    explicit VelaAppAccountHost(VelaApp *app);
    VelaApp *m_app;
};

#endif
