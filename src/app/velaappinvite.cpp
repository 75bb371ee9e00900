// SPDX-License-Identifier: GPL-2.0-or-later
// VelaApp: the entry information window with the answers to invitations,
// and e-mail invitations for attendees who are not users of the server.
#include "app/velaapp.h"

#include "document/veladoc.h"
#include "net/velaentryinfo.h"
#include "net/velamailer.h"
#include "views/velaview.h"

#include <KLocalizedString>

#include <QDir>
#include <QLocale>
#include <QPointer>
#include <QTemporaryFile>
#include <QTextStream>

namespace
{
QString longDateTime(const QDateTime &dt)
{
    const QLocale locale;
    return locale.toString(dt.date(), QLocale::LongFormat) + QLatin1Char(' ') + locale.toString(dt.time(), QLocale::ShortFormat);
}
}

int VelaApp::showEntryInfo(VelaEntry *entry, int mode, const QString &text)
{
    if (!entry)
        return 0;
    // A window still open (a reminder asked while an invitation is being
    // answered) stays for its user; it deletes itself when closed.
    if (m_entryInfo && !m_entryInfo->isVisible())
        delete m_entryInfo;
    if (mode == 0 && !m_doc->isOwner(entry))
        mode = 1;

    QPointer<VelaApp> self(this);
    QPointer<VelaEntryInfo> info = new VelaEntryInfo(entry, this, mode, text);
    m_entryInfo = info.data();
    const int result = info->exec();
    if (!self || !info)
        return 0;
    const int choice = info->getChoice();
    info->deleteLater();
    if (result != QDialog::Accepted || choice == 0)
        return 0;

    VelaAccount *own = entry->accounts.get(m_doc->getUserId());
    if (!own)
        return 0;
    own->status = choice;
    entry->uDirty(1);
    if (choice == 2) {
        if (VelaView *view = getCurrentView())
            view->clearSelectedEntry(false);
        // A stored invitation becomes a tombstone that tells the organiser.
        m_doc->deleteEntry(entry, false);
    }
    m_doc->slotUpdateAllViews(nullptr);
    return choice;
}

void VelaApp::informChanges(VelaEntry *entry)
{
    if (!entry || entry->accounts.isEmpty())
        return;
    QStringList addresses;
    for (const VelaAccount *a : qAsConst(entry->accounts)) {
        if (a && a->id == 0 && !a->email.isEmpty())
            addresses << a->email;
    }
    if (addresses.isEmpty())
        return;
    if (askYesNo(i18n("Invitations"), i18n("Do you want to send invitations via email?")) != Yes)
        return;

    // Named for what it holds, so that the mail program offers it as a calendar.
    auto *file = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/orvia-invitation-XXXXXX.vcs"));
    if (!file->open()) {
        delete file;
        showError(i18n("Cannot write to the file."));
        return;
    }
    m_tempFiles.append(file);
    {
        QTextStream stream(file);
        stream.setCodec("UTF-8");
        stream << entry->asvCalendar(m_doc, 0, true);
    }
    file->close();

    QString body = i18n("Start:") + QLatin1Char(' ') + longDateTime(entry->start) + QLatin1Char('\n');
    body += i18n("End:") + QLatin1Char(' ') + longDateTime(entry->end) + QLatin1Char('\n');
    if (entry->recurringtype > 0)
        body += entry->getRecurrenceText() + QLatin1Char('\n');
    body += QLatin1Char('\n') + entry->description;

    VelaMailer::Message message;
    message.to = QStringList{addresses.takeFirst()};
    if (!addresses.isEmpty())
        message.cc = QStringList{addresses.join(QLatin1Char(';'))};
    message.subject = entry->title;
    message.body = body;
    message.attachments = {QUrl::fromLocalFile(file->fileName())};
    VelaMailer::compose(this, message);
}
