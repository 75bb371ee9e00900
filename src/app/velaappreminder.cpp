// SPDX-License-Identifier: GPL-2.0-or-later
// VelaApp: reminding the user of an entry whose reminder is due.
#include "app/velaapp.h"

#include "app/velareminderdialog.h"
#include "app/velasettings.h"
#include "document/veladoc.h"
#include "model/veladesktop.h"
#include "model/velawire.h"
#include "views/velamainview.h"

#include <KLocalizedString>
#include <KNotification>

#include <QEvent>
#include <QProcess>
#include <QTimer>

namespace
{
// A desktop notification of many reminders names the first few.
constexpr int MaxNotifiedTitles = 5;

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}
}

void VelaApp::alarm(const VelaEntryList &entries)
{
    if (entries.isEmpty())
        return;
    // The program, the sound and the desktop notification once for all the reminders due together.
    if (m_settings->doReminderExec && m_settings->reminderExec.isValid()) {
        // No shell and no quoting: the path is split at its spaces.
        const QStringList parts = localPath(m_settings->reminderExec).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!parts.isEmpty() && !QProcess::startDetached(parts.first(), parts.mid(1)))
            qWarning("Cannot start the reminder program %s", qPrintable(parts.first()));
    }
    if (m_settings->doReminderSound && m_settings->reminderSound.isValid()) {
        if (VelaDesktopServices *desktop = VelaDesktop::services())
            desktop->playSound(this, QUrl::fromLocalFile(localPath(m_settings->reminderSound)));
    }

    // Also on the desktop, where it is seen while the window is hidden or docked.
    auto *notification = new KNotification(QStringLiteral("reminder"), KNotification::CloseOnTimeout, this);
    notification->setObjectName(QStringLiteral("reminderNotification"));
    notification->setComponentName(QStringLiteral("orvia"));
    if (entries.size() == 1) {
        const VelaEntry *entry = entries.first();
        notification->setTitle(entry->title.isEmpty() ? i18n("Reminder") : entry->title);
        notification->setText(VelaReminderDialog::message(entry));
    } else {
        notification->setTitle(i18ncp("@title of the desktop notification", "Reminder", "%1 reminders", entries.size()));
        QStringList titles;
        for (int i = 0; i < qMin(entries.size(), MaxNotifiedTitles); ++i)
            titles << entries.at(i)->title;
        if (entries.size() > MaxNotifiedTitles)
            titles << QStringLiteral("…");
        notification->setText(titles.join(QLatin1Char('\n')));
    }
    notification->setIconName(QStringLiteral("appointment-reminder"));
    notification->sendEvent();

    if (m_settings->doReminderDialog) {
        if (!m_reminderDialog) {
            m_reminderDialog = new VelaReminderDialog(this);
            connect(m_reminderDialog, &VelaReminderDialog::showEntry, this, &VelaApp::showReminded);
        }
        m_reminderDialog->addReminders(entries);
        m_reminderDialog->show();
        m_reminderDialog->raise();
        m_reminderDialog->activateWindow();
    }
    // Given now: the marks go to the server with the next synchronisation.
    QList<quint32> shown;
    shown.reserve(entries.size());
    for (const VelaEntry *e : entries)
        shown << e->localid;
    m_doc->setRemindersShown(shown);
}

void VelaApp::showReminded(quint32 localid)
{
    VelaEntry *entry = m_doc->getEntry(localid);
    if (!entry)
        return;
    if (entry->type == VelaWire::Todo) {
        showEntryDialog(entry, false);
        return;
    }
    if (m_mainView)
        m_mainView->setDate(entry->start.date());
    showEntryInfo(entry, 0, QString());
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
    // The entries may have changed or gone while they waited.
    VelaEntryList entries;
    for (quint32 localid : std::as_const(m_heldReminders)) {
        if (VelaEntry *entry = m_doc->getEntry(localid))
            entries << entry;
    }
    m_heldReminders.clear();
    alarm(entries);
}
