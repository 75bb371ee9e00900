// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/velawire.h"

#include <iterator>

namespace
{
struct Name {
    VelaWire::Request type;
    const char *name;
};

constexpr Name Names[] = {{VelaWire::Sync, "sync"},
                          {VelaWire::UserList, "userlist"},
                          {VelaWire::UserBusy, "userbusy"},
                          {VelaWire::GetUserRights, "getuserrights"},
                          {VelaWire::SetUserRights, "setuserrights"},
                          {VelaWire::ChangePass, "changepass"},
                          {VelaWire::GetEntries, "getentries"}};
}

QString VelaWire::requestName(int type)
{
    for (const Name &n : Names) {
        if (n.type == type)
            return QLatin1String(n.name);
    }
    return QString();
}

VelaWire::Request VelaWire::requestType(const QString &name)
{
    for (const Name &n : Names) {
        if (name == QLatin1String(n.name))
            return n.type;
    }
    return NoRequest;
}
