// SPDX-License-Identifier: GPL-2.0-or-later
// The module orviadesktop: VelaDesktopServices on KIO and Qt Multimedia.
#include "model/veladesktop.h"

#include <KEMailClientLauncherJob>
#include <KIO/StoredTransferJob>

#include <QMediaPlayer>
#include <QWidget>

// Fetches files, opens the mail program and plays reminder sounds for the program, which reaches
// it through the VelaDesktopServices plugin interface. fetch() waits for its result, while the
// other two start their work and return.
class VelaDesktopPlugin : public QObject, public VelaDesktopServices
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VelaDesktopServices_iid)
    Q_INTERFACES(VelaDesktopServices)
public:
    bool fetch(const QUrl &url, QByteArray *data) override
    {
        KIO::StoredTransferJob *job = KIO::storedGet(url, KIO::NoReload, KIO::HideProgressInfo);
        // exec() runs a nested event loop until the transfer ends; data is left unchanged on
        // failure.
        if (!job->exec())
            return false;
        *data = job->data();
        return true;
    }

    void composeMail(QWidget *window, const QStringList &to, const QStringList &cc, const QString &subject, const QString &body, const QList<QUrl> &attachments)
        override
    {
        auto *job = new KEMailClientLauncherJob(window);
        job->setTo(to);
        job->setCc(cc);
        job->setSubject(subject);
        job->setBody(body);
        job->setAttachments(attachments);
        // The job deletes itself when it has finished.
        job->start();
    }

    void playSound(QObject *owner, const QUrl &file) override
    {
        // One player per owner is found again by its object name, so a new reminder replaces the
        // sound still playing instead of mixing with it.
        auto *player = owner->findChild<QMediaPlayer *>(QStringLiteral("reminderSound"), Qt::FindDirectChildrenOnly);
        if (!player) {
            player = new QMediaPlayer(owner);
            player->setObjectName(QStringLiteral("reminderSound"));
        }
        player->stop();
        player->setMedia(file);
        player->play();
    }
};

#include "veladesktopplugin.moc"
