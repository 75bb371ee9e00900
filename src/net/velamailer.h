// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAMAILER_H
#define VELAMAILER_H

#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QWidget;

/// Hands a prepared message to the user's mail program.
class VelaMailer
{
public:
    struct Message {
        QStringList to;
        QStringList cc;
        QString subject;
        QString body;
        QList<QUrl> attachments;
    };

    /// Starts the desktop's mail composer with message; its failures are the desktop's to report.
    static void compose(QWidget *window, const Message &message);
    /// Tests see the message instead of a mail program; an empty function restores the composer.
    static void setComposerForTesting(const std::function<void(const Message &)> &composer);
};

#endif
