// SPDX-License-Identifier: GPL-2.0-or-later
// VelaApp: reminding the user of an entry whose reminder is due.
#include "app/velaapp.h"

#include "app/velareminderdialog.h"
#include "app/velasettings.h"
#include "document/veladoc.h"
#include "views/velamainview.h"

#include <KLocalizedString>
#include <KNotification>

#include <QEvent>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace
{
QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}
}

void VelaApp::alarm(VelaEntry *entry)
{
    if (!entry)
        return;
    // The reminder window runs the event loop; a synchronisation may replace
    // or remove the entry meanwhile, so it is found again by its local id.
    const quint32 localid = entry->localid;
    const bool task = entry->type == 2;
    const QString title = entry->title;
    const QString message = VelaReminderDialog::message(entry);

    if (m_settings->doReminderExec && m_settings->reminderExec.isValid()) {
        // No shell and no quoting: the path is split at its spaces.
        const QStringList parts = localPath(m_settings->reminderExec).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!parts.isEmpty() && !QProcess::startDetached(parts.first(), parts.mid(1)))
            qWarning("Cannot start the reminder program %s", qPrintable(parts.first()));
    }
    if (m_settings->doReminderSound && m_settings->reminderSound.isValid()) {
        auto *player = findChild<QMediaPlayer *>(QStringLiteral("reminderSound"), Qt::FindDirectChildrenOnly);
        if (!player) {
            player = new QMediaPlayer(this);
            player->setObjectName(QStringLiteral("reminderSound"));
        }
        player->stop();
        player->setMedia(QUrl::fromLocalFile(localPath(m_settings->reminderSound)));
        player->play();
    }

    // Also on the desktop, where it is seen while the window is hidden or docked.
    auto *notification = new KNotification(QStringLiteral("reminder"), KNotification::CloseOnTimeout, this);
    notification->setObjectName(QStringLiteral("reminderNotification"));
    notification->setComponentName(QStringLiteral("orvia"));
    notification->setTitle(title.isEmpty() ? i18n("Reminder") : title);
    notification->setText(message);
    notification->setIconName(QStringLiteral("appointment-reminder"));
    notification->sendEvent();

    if (m_settings->doReminderDialog) {
        QPointer<VelaApp> self(this);
        VelaReminderDialog dialog(this, entry);
        const int result = dialog.exec();
        if (!self)
            return;
        VelaEntry *current = m_doc->getEntry(localid);
        if (result == 1 && current) {
            if (task) {
                showEntryDialog(current, false);
            } else {
                if (m_mainView)
                    m_mainView->setDate(current->start.date());
                showEntryInfo(current, 0, QString());
            }
            if (!self)
                return;
        }
    }
    if (VelaEntry *current = m_doc->getEntry(localid)) {
        current->reminderfired = true;
        current->uDirty(1);
        m_doc->setModified(true);
    }
}

bool VelaApp::event(QEvent *event)
{
    if (event->type() == QEvent::Paint && !m_painted) {
        m_painted = true;
        // Once this paint is on the screen.
        QTimer::singleShot(0, this, [this]() {
            systemTray();
        });
        if (!m_heldReminders.isEmpty())
            QTimer::singleShot(0, this, &VelaApp::giveHeldReminders);
    }
    return KXmlGuiWindow::event(event);
}

void VelaApp::giveHeldReminders()
{
    if (m_givingHeld)
        return;
    m_givingHeld = true;
    // Each reminder box runs the event loop: the window may go, the entry may change or go.
    QPointer<VelaApp> self(this);
    while (self && !m_heldReminders.isEmpty()) {
        if (VelaEntry *entry = m_doc->getEntry(m_heldReminders.takeFirst()))
            alarm(entry);
    }
    if (self)
        m_givingHeld = false;
}
