// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MODALSCRIPT_H
#define MODALSCRIPT_H

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>

/**
 * Answers every modal dialog that appears while it lives: it records the
 * dialog's title and texts, then lets a test handler act, else presses the
 * next scripted button (by object name) of an entry information window, else
 * OK or the first button of a message box.
 */
class ModalScript : public QObject
{
public:
    struct Seen {
        QString className;
        QString title;
        QStringList texts;
    };

    ModalScript()
    {
        connect(&m_timer, &QTimer::timeout, this, &ModalScript::poll);
        m_timer.start(5);
    }

    /// Object names of buttons to press in the next entry information windows; "" closes one unanswered.
    QStringList buttons;
    /// Returns true when it dealt with the dialog.
    std::function<bool(QDialog *)> handler;
    QList<Seen> seen;

    /// Every text of every dialog seen, in order.
    QStringList allTexts() const
    {
        QStringList all;
        for (const Seen &s : seen)
            all << s.texts;
        return all;
    }
    bool sawText(const QString &text) const
    {
        return allTexts().contains(text);
    }
    int countOf(const char *className) const
    {
        int n = 0;
        for (const Seen &s : seen)
            n += s.className == QLatin1String(className) ? 1 : 0;
        return n;
    }
    void clear()
    {
        seen.clear();
    }

private:
    void poll()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_last)
            return;
        m_last = dialog;
        Seen s;
        s.className = QString::fromLatin1(dialog->metaObject()->className());
        s.title = dialog->windowTitle();
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        for (const QLabel *label : labels) {
            if (!label->text().isEmpty())
                s.texts << label->text();
        }
        seen << s;
        if (handler && handler(dialog))
            return;
        // A scripted button waits for a window that has it (notices have none).
        if (s.className == QLatin1String("VelaEntryInfo") && !buttons.isEmpty()) {
            const QString name = buttons.first();
            if (name.isEmpty()) {
                buttons.removeFirst();
                dialog->reject();
                return;
            }
            auto *button = dialog->findChild<QPushButton *>(name);
            if (button && button->isEnabled()) {
                buttons.removeFirst();
                button->click();
                return;
            }
        }
        auto *box = dialog->findChild<QDialogButtonBox *>();
        if (box) {
            if (QPushButton *ok = box->button(QDialogButtonBox::Ok)) {
                if (ok->isEnabled()) {
                    ok->click();
                    return;
                }
            }
        }
        dialog->reject();
    }

    QTimer m_timer;
    QPointer<QDialog> m_last;
};

#endif
