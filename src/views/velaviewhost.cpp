// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velaviewhost.h"

#include <KConfig>
#include <KConfigGroup>

#include "app/velasettings.h"
#include "widgets/velawindowhosts.h"

namespace
{
// Finds the host that answers for a widget: the one registered for its window, or else a single
// default shared by the whole program. Settings are looked up through that host, with built-in
// defaults as the last resort, so settingsFor() never returns null.
VelaViewHost *s_default = nullptr;
}

VelaViewHost *VelaViewHost::find(const QWidget *widget)
{
    if (VelaViewHost *host = VelaWindowHosts<VelaViewHost>::find(widget))
        return host;
    return s_default;
}

void VelaViewHost::setWindowHost(const QWidget *window, VelaViewHost *host)
{
    VelaWindowHosts<VelaViewHost>::set(window, host);
}

void VelaViewHost::setDefault(VelaViewHost *host)
{
    s_default = host;
}

VelaSettings *VelaViewHost::settingsFor(const QWidget *widget)
{
    if (VelaViewHost *host = find(widget)) {
        if (VelaSettings *settings = host->getSettings())
            return settings;
    }
    static VelaSettings *defaults = nullptr;
    if (!defaults) {
        // An in-memory configuration: every key takes its default.
        KConfig empty(QString(), KConfig::SimpleConfig);
        // Created on first need and kept from then on; all callers without a host's settings share
        // this one object.
        defaults = new VelaSettings;
        defaults->readPreferences(empty.group("Preferences"));
    }
    return defaults;
}
