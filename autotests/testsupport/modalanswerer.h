// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef MODALANSWERER_H
#define MODALANSWERER_H

#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

/**
 * Answers the next modal dialog of a type. The test makes one on its stack
 * before the code that opens the dialog; the answer runs on a turn of the
 * event loop inside the dialog's exec(), once the dialog is the active window
 * with its keyboard focus where a user finds it.
 *
 * Bounded and loud: when no such dialog shows within the time, or the dialog
 * is still open that long after its answer (a message box the answer opened on
 * top of it, a button that did nothing), the test fails at the line that made
 * the answerer, naming what it waited for and what was on screen, and every
 * modal window is closed so that each exec() returns. An answerer that never
 * answered fails the test when it goes.
 *
 * A modal dialog already open when it is made, or taken by another answerer,
 * is not taken for the next one; of two answerers waiting at once, the one of
 * the narrower type takes a dialog of that type.
 */
class ModalAnswerer : public QObject
{
public:
    using Answer = std::function<void(QDialog *)>;
    static constexpr int defaultTimeout = 10000;

    ModalAnswerer(const QMetaObject &type, Answer answer, int timeout = defaultTimeout, const char *file = __builtin_FILE(), int line = __builtin_LINE());
    ~ModalAnswerer() override;

    bool answered() const
    {
        return m_answered;
    }
    /// The answered dialog's title and the texts of its labels.
    QString title() const
    {
        return m_title;
    }
    QStringList texts() const
    {
        return m_texts;
    }

    /// Presses the first button of the dialog's own button box with role; rejects the dialog when there is none.
    static Answer press(QDialogButtonBox::ButtonRole role);
    /// Presses the button whose text, without accelerator marks, is label; rejects the dialog when there is none.
    static Answer pressLabel(const QString &label);
    /// In a file dialog: types path into the file name field, as a user does, and accepts.
    static Answer chooseFile(const QString &path);

    /// Closes every modal window, the topmost first; returns what each showed.
    static QStringList closeAllModals();
    /// A window's class, title and label texts, for messages.
    static QString describe(const QWidget *window);

private:
    void poll();
    bool waitsFor(const QDialog *dialog) const;
    bool takes(const QDialog *dialog) const;
    void fail(const QString &what);

    const QMetaObject &m_type;
    Answer m_answer;
    int m_timeout;
    const char *m_file;
    int m_line;
    QPointer<QWidget> m_ignore;
    QPointer<QDialog> m_dialog;
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_activation;
    bool m_answered = false;
    bool m_failed = false;
    QString m_title;
    QStringList m_texts;
};

/**
 * Records every modal dialog shown while it lives, as it shows (its Show
 * event), and closes it: for checks that an action opens none.
 */
class ModalRecorder : public QObject
{
public:
    ModalRecorder();
    ~ModalRecorder() override;

    /// ModalAnswerer::describe() of each dialog shown.
    QStringList shown() const
    {
        return m_shown;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QStringList m_shown;
};

/// A ModalAnswerer whose answer gets the dialog as its own type.
template<typename T>
class DialogAnswer : public ModalAnswerer
{
public:
    explicit DialogAnswer(std::function<void(T *)> answer, int timeout = defaultTimeout, const char *file = __builtin_FILE(), int line = __builtin_LINE())
        : ModalAnswerer(
            T::staticMetaObject,
            [answer](QDialog *dialog) {
                answer(static_cast<T *>(dialog));
            },
            timeout,
            file,
            line)
    {
    }
};

#endif
