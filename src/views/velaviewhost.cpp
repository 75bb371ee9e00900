// SPDX-License-Identifier: GPL-2.0-or-later
#include "views/velaviewhost.h"

#include <KConfig>
#include <KConfigGroup>

#include "app/velaapp.h"
#include "app/velasettings.h"
#include "views/velaappviewhost.h"

namespace
{
// Finds the host and the settings that serve a widget. A window's own host goes before the default
// one, and settingsFor() builds on the same search, so it also works when there is no host at all.
VelaViewHost *s_default = nullptr;
}

VelaViewHost *VelaViewHost::find(const QWidget *widget)
{
    if (widget) {
        if (VelaApp *app = VelaApp::getApp(widget))
            return VelaAppViewHost::forApp(app);
    }
    return s_default;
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
    // Filled on first use and kept until the program ends; callers share this one object and must
    // not delete it.
    static VelaSettings *defaults = nullptr;
    if (!defaults) {
        // An in-memory configuration: every key takes its default.
        KConfig empty(QString(), KConfig::SimpleConfig);
        defaults = new VelaSettings;
        defaults->readPreferences(empty.group("Preferences"));
    }
    return defaults;
}
