// SPDX-License-Identifier: GPL-2.0-or-later
#include "model/veladesktop.h"

#include <QCoreApplication>
#include <QFile>
#include <QPluginLoader>

namespace
{
// Finds the desktop plugin by trying three places in turn and shares its interface with the rest
// of the program. fetch() reads local files itself and asks the plugin for other URLs, so local
// reads work without it.
VelaDesktopServices *load()
{
    // Beside the program in the build tree (tests included), else where it is installed, else on Qt's plugin path.
    const QString candidates[] = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/orviadesktop"),
        QStringLiteral(ORVIA_DESKTOP_MODULE),
        QStringLiteral("orvia/orviadesktop"),
    };
    QString error;
    for (const QString &candidate : candidates) {
        QPluginLoader loader(candidate);
        // Destroying the loader does not unload the plugin, so the pointer outlives this loop.
        if (auto *services = qobject_cast<VelaDesktopServices *>(loader.instance()))
            return services;
        if (error.isEmpty())
            error = loader.errorString();
    }
    qWarning("Cannot load the desktop module orviadesktop: %s", qPrintable(error));
    return nullptr;
}
}

VelaDesktopServices *VelaDesktop::services()
{
    // The static runs load() once, even when first calls race; a null result is kept too, so a
    // failed load is not tried again.
    static VelaDesktopServices *const services = load();
    return services;
}

bool VelaDesktop::fetch(const QUrl &url, QByteArray *data)
{
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly))
            return false;
        *data = file.readAll();
        return true;
    }
    VelaDesktopServices *desktop = services();
    return desktop && desktop->fetch(url, data);
}
