// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velamailer.h"

#include <KEMailClientLauncherJob>

#include <QWidget>

namespace
{
// Hands a message either to a replaceable function or to the KDE mail launcher; while this
// variable holds a function, compose calls it and starts no job.
std::function<void(const VelaMailer::Message &)> s_composer;
}

void VelaMailer::compose(QWidget *window, const Message &message)
{
    if (s_composer) {
        s_composer(message);
        return;
    }
    auto *job = new KEMailClientLauncherJob(window);
    job->setTo(message.to);
    job->setCc(message.cc);
    job->setSubject(message.subject);
    job->setBody(message.body);
    job->setAttachments(message.attachments);
    // Returns without waiting; the job deletes itself when finished.
    job->start();
}

void VelaMailer::setComposerForTesting(const std::function<void(const Message &)> &composer)
{
    s_composer = composer;
}
