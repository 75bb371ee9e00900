// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/velaaccount.h"

#include <QDataStream>

#include <algorithm>

#include "model/velastream.h"

// Sorts, searches and streams lists of account pointers. sort() takes its order from compare(),
// which returns 1 both ways round for different accounts of the same name; the < 0 test sees those
// as ties, in no fixed order.
void VelaAccountList::sort()
{
    std::sort(begin(), end(), [](const VelaAccount *a, const VelaAccount *b) {
        return compare(a, b) < 0;
    });
}

// Linear search that reads through each pointer, so the list must hold no null.
VelaAccount *VelaAccountList::get(quint32 id) const
{
    for (VelaAccount *account : *this) {
        if (account->id == id)
            return account;
    }
    return nullptr;
}

// Case-sensitive order puts "Zoe" before "adam".
int VelaAccountList::compare(const VelaAccount *a, const VelaAccount *b)
{
    if (*a == *b)
        return 0;
    // Code-unit order, case-sensitive; same name but another account sorts after.
    const int byName = QString::compare(a->name, b->name, Qt::CaseSensitive);
    if (byName < 0)
        return -1;
    return 1;
}

void VelaAccountList::writeItem(QDataStream &stream, const VelaAccount *account)
{
    stream << *account;
}

VelaAccount *VelaAccountList::readItem(QDataStream &stream)
{
    auto *account = new VelaAccount(QString(), QString(), 0);
    stream >> *account;
    // operator>> returns no result of its own, so the stream's state decides whether the blank
    // account was filled.
    if (!VelaStream::isOk(stream)) {
        delete account;
        return nullptr;
    }
    return account;
}
