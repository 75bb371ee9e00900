// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velacredential.h"

#include <algorithm>
#include <vector>

VelaCredential::VelaCredential(const Account &account, const QString &digest)
    : m_account(account)
    , m_digest(digest)
{
}

std::shared_ptr<VelaCredential> VelaCredential::shared(const Account &account, const QString &digest)
{
    // The credentials some connection holds; the last one to let go of a credential ends it.
    static std::vector<std::weak_ptr<VelaCredential>> held;
    held.erase(std::remove_if(held.begin(),
                              held.end(),
                              [](const std::weak_ptr<VelaCredential> &credential) {
                                  return credential.expired();
                              }),
               held.end());
    for (const std::weak_ptr<VelaCredential> &entry : held) {
        std::shared_ptr<VelaCredential> credential = entry.lock();
        if (credential->account() == account)
            return credential;
    }
    std::shared_ptr<VelaCredential> credential(new VelaCredential(account, digest));
    held.push_back(credential);
    return credential;
}
