// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velamailer.h"

#include "model/veladesktop.h"

#include <QWidget>

namespace
{
// Passes a prepared message to a replacement function, shared by the whole process, while one is
// set, and otherwise to the desktop services; with neither, compose() returns without doing
// anything.
std::function<void(const VelaMailer::Message &)> s_composer;
}

void VelaMailer::compose(QWidget *window, const Message &message)
{
    if (s_composer) {
        s_composer(message);
        return;
    }
    if (VelaDesktopServices *desktop = VelaDesktop::services())
        desktop->composeMail(window, message.to, message.cc, message.subject, message.body, message.attachments);
}

void VelaMailer::setComposerForTesting(const std::function<void(const Message &)> &composer)
{
    s_composer = composer;
}
