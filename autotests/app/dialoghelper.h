// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef DIALOGHELPER_H
#define DIALOGHELPER_H

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

/**
 * Answers the next modal dialog (not a file dialog) from the event loop: it waits for the dialog
 * to appear, records its texts and presses the button with the given role.
 * Owned by the test; it answers only once.
 */
class DialogHelper : public QObject
{
public:
    explicit DialogHelper(QDialogButtonBox::ButtonRole role)
        : m_role(role)
    {
        connect(&m_timer, &QTimer::timeout, this, &DialogHelper::poll);
        m_timer.start(10);
    }

    bool answered() const
    {
        return m_answered;
    }
    /// Every label text of the answered dialog.
    QStringList texts() const
    {
        return m_texts;
    }
    QString title() const
    {
        return m_title;
    }

private:
    void poll()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // File dialogs are answered by the tests themselves.
        if (!dialog || !dialog->isVisible() || dialog->inherits("QFileDialog"))
            return;
        m_timer.stop();
        m_title = dialog->windowTitle();
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            if (!label->text().isEmpty())
                m_texts << label->text();
        }
        auto *box = dialog->findChild<QDialogButtonBox *>();
        if (box) {
            const QList<QAbstractButton *> buttons = box->buttons();
            for (QAbstractButton *button : buttons) {
                if (box->buttonRole(button) == m_role) {
                    m_answered = true;
                    button->click();
                    return;
                }
            }
        }
        m_answered = true;
        dialog->reject();
    }

    QDialogButtonBox::ButtonRole m_role;
    QTimer m_timer;
    bool m_answered = false;
    QStringList m_texts;
    QString m_title;
};

#endif
