// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADESKTOP_H
#define VELADESKTOP_H

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWidget;

/**
 * What the program takes from the desktop only when the user asks for it:
 * files of other places (KIO), the mail composer and sound. Their libraries
 * (KIO, Qt Multimedia and what they load) are most of what the program would
 * otherwise load at its start, so they live in the module `orviadesktop`,
 * loaded at the first use (VelaDesktop::services()).
 */
class VelaDesktopServices
{
public:
    virtual ~VelaDesktopServices() = default;
    /// The contents of url, waited for in a nested event loop; false when it cannot be read.
    virtual bool fetch(const QUrl &url, QByteArray *data) = 0;
    /// Starts the desktop's mail composer; its failures are the desktop's to report.
    virtual void
    composeMail(QWidget *window, const QStringList &to, const QStringList &cc, const QString &subject, const QString &body, const QList<QUrl> &attachments) = 0;
    /// Plays file through the player "reminderSound" of owner (made at the first sound), stopping what it played.
    virtual void playSound(QObject *owner, const QUrl &file) = 0;
};

#define VelaDesktopServices_iid "org.kde.orvia.DesktopServices/1.0"
Q_DECLARE_INTERFACE(VelaDesktopServices, VelaDesktopServices_iid)

namespace VelaDesktop
{
/// The module's services, loaded at the first call; null (with a warning) when the module cannot be loaded.
VelaDesktopServices *services();
/// The contents of a local file, or of any other URL through the module; false when it cannot be read.
bool fetch(const QUrl &url, QByteArray *data);
}

#endif
