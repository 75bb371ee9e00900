// SPDX-License-Identifier: GPL-2.0-or-later
// VelaApp: the preferences record and the window options in the configuration file.
#include "app/velaapp.h"

#include "app/velasettings.h"
#include "document/veladoc.h"
#include "views/velamainview.h"

#include <KConfigGroup>
#include <KRecentFilesAction>
#include <KToggleAction>
#include <KToolBar>
#include <QScreen>

namespace
{
// Toolbar position codes of the configuration file: 2 top, 3 bottom, 4 right, 5 left.
Qt::ToolBarArea areaFromCode(int code)
{
    switch (code) {
    case 3:
        return Qt::BottomToolBarArea;
    case 4:
        return Qt::RightToolBarArea;
    case 5:
        return Qt::LeftToolBarArea;
    // Code 2, and any value not listed above, gives the top.
    default:
        return Qt::TopToolBarArea;
    }
}
}

// The inverse of areaFromCode(); the two must agree, since saveOptions() writes the code and
// readOptions() reads it: a toolbar at the left is stored as 5 and comes back at the left.
int VelaApp::toolBarPosCode() const
{
    switch (toolBarArea(const_cast<VelaApp *>(this)->toolBar(QStringLiteral("mainToolBar")))) {
    case Qt::BottomToolBarArea:
        return 3;
    case Qt::RightToolBarArea:
        return 4;
    case Qt::LeftToolBarArea:
        return 5;
    default:
        return 2;
    }
}

void VelaApp::readPreferences()
{
    const KConfigGroup group(m_config, "Preferences");
    m_settings->readPreferences(group);
    // account() takes server, port and user from m_settings, so the preferences must be read
    // before signing in.
    m_net->signIn(account(), VelaSettings::readDigest(group));
    setAutoSaveTimer();
}

void VelaApp::readOptions()
{
    const KConfigGroup group(m_config, "General Options");
    m_viewToolBar->setChecked(group.readEntry("Show Toolbar", true));
    // Called directly because setChecked() emits nothing when the stored state equals the current
    // one, and the bar must still follow it.
    slotViewToolBar();
    m_viewStatusBar->setChecked(group.readEntry("Show Statusbar", true));
    slotViewStatusBar();

    addToolBar(areaFromCode(group.readEntry("ToolBarPos", 2)), toolBar(QStringLiteral("mainToolBar")));

    m_fileOpenRecent->loadEntries(KConfigGroup(m_config, "Recent Files"));

    const QSize stored = group.readEntry("Geometry", QSize());
    // A missing entry reads as QSize(), which is -1 by -1 and so leads to the first-start branch.
    if (stored.isValid() && !stored.isEmpty()) {
        resize(stored);
    } else if (const QScreen *screen = this->screen()) {
        // The first start: about three quarters of the screen, in its middle, as KDE programs open.
        const QRect available = screen->availableGeometry();
        // With 1920 by 1080 available at the origin this gives 1440 by 810, and the corner then
        // goes to 239, 134. The resize comes first because the move uses the new width and height.
        resize(available.size() * 3 / 4);
        move(available.center() - QPoint(width() / 2, height() / 2));
    }

    m_settings->splitterSizesFind1 = group.readEntry("SplitterSizesFind1", QList<int>());
    if (m_settings->splitterSizesFind1.isEmpty())
        m_settings->splitterSizesFind1 = {600, 200};
    m_settings->splitterSizesFind2 = group.readEntry("SplitterSizesFind2", QList<int>());
    if (m_settings->splitterSizesFind2.isEmpty())
        m_settings->splitterSizesFind2 = {200, 400};
    QSize findTime = group.readEntry("FindTimeGeometry", QSize());
    // Catches a missing entry, -1 by -1, as well as a stored size with a zero side.
    if (findTime.width() < 1 || findTime.height() < 1)
        findTime = QSize(800, 600);
    m_settings->findTimeGeometry = findTime;
}

void VelaApp::saveOptions()
{
    KConfigGroup group(m_config, "General Options");
    group.writeEntry("Geometry", size());
    group.writeEntry("Show Toolbar", m_viewToolBar->isChecked());
    group.writeEntry("Show Statusbar", m_viewStatusBar->isChecked());
    group.writeEntry("ToolBarPos", toolBarPosCode());
    // An untitled calendar stores an empty string. Otherwise toDisplayString() gives a plain path
    // for a local file and leaves a password out of a remote address.
    group.writeEntry("DocURL", m_doc->isUntitled() ? QString() : m_doc->URL().toDisplayString(QUrl::PreferLocalFile));

    KConfigGroup recent(m_config, "Recent Files");
    m_fileOpenRecent->saveEntries(recent);

    group.writeEntry("SplitterSizes1", m_mainView->getSplitter1Sizes());
    group.writeEntry("SplitterSizes2", m_mainView->getSplitter2Sizes());
    group.writeEntry("SplitterSizesFind1", m_settings->splitterSizesFind1);
    group.writeEntry("SplitterSizesFind2", m_settings->splitterSizesFind2);
    group.writeEntry("FindTimeGeometry", m_settings->findTimeGeometry);
    group.writeEntry("Docked", m_settings->dock && isHidden());

    m_mainView->writeConfig(m_config.data());

    // Last, because savePreferences() ends by syncing m_config, which puts the groups written
    // above on disk too.
    savePreferences();
}

void VelaApp::savePreferences()
{
    KConfigGroup preferences(m_config, "Preferences");
    m_settings->writePreferences(preferences);
    VelaSettings::writeDigest(preferences, m_net->credential().digest());
    syncConfig();
}

void VelaApp::syncConfig()
{
    // The file holds the password digest: private before and after KConfig writes it.
    protectConfigFile();
    m_config->sync();
    protectConfigFile();
}
