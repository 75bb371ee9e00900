// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MODALDIALOGHELPER_H
#define MODALDIALOGHELPER_H

#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <functional>

/// Answers the next modal dialog of type T once it shows: the test arms it, then runs the code
/// that opens the dialog and waits in its exec(). A modal dialog the test already shows is named
/// as ignore, so a tick that comes before the new dialog is up cannot take it for the new one.
/// Gives up after about five seconds.
template<typename T>
void answerNextDialog(std::function<void(T *)> answer, const QWidget *ignore = nullptr)
{
    auto timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer, ignore]() {
        T *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (dialog && dialog != ignore && dialog->isVisible()) {
            timer->stop();
            timer->deleteLater();
            answer(dialog);
        } else if (++*tries > 500) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

#endif
