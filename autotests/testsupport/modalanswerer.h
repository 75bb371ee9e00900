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
 * What answers modal dialogs in a test: made on the test's stack before the
 * code that opens them, it answers on a turn of the event loop inside the
 * dialog's exec().
 *
 * Bounded and loud: a dialog still open that long after its answer (a message
 * box the answer opened on top of it, a button that did nothing) fails the
 * test at the line that made the watch, naming the dialog, and every modal
 * window is closed so that each exec() returns.
 *
 * A modal dialog already open when the watch is made is left alone. Of the
 * watches alive at once, a ModalAnswerer goes before a ModalRecorder, a
 * narrower type before a wider one, an older watch before a newer one.
 */
class ModalWatch : public QObject
{
public:
    static constexpr int defaultTimeout = 10000;

    struct Seen {
        QString className;
        QString title;
        QStringList texts; ///< of its labels
    };

    ~ModalWatch() override;

    /// The dialogs answered, in order.
    QList<Seen> seen() const
    {
        return m_seen;
    }

    /// Presses the first button of the dialog's own button box with role; rejects the dialog when there is none.
    static std::function<void(QDialog *)> press(QDialogButtonBox::ButtonRole role);
    /// Presses the button whose text, without accelerator marks, is label; rejects the dialog when there is none.
    static std::function<void(QDialog *)> pressLabel(const QString &label);
    /// In a file dialog: types path into the file name field, as a user does, and accepts.
    static std::function<void(QDialog *)> chooseFile(const QString &path);

    /// Closes every modal window, the topmost first; returns what each showed.
    static QStringList closeAllModals();
    /// A window's class, title and label texts, for messages.
    static QString describe(const QWidget *window);

protected:
    /// type: the dialogs it takes, nullptr for all; focusFirst: answers once the dialog has the focus.
    ModalWatch(const QMetaObject *type, bool focusFirst, int timeout, const char *file, int line);

    virtual bool waitsFor(const QDialog *dialog) const;
    virtual void answer(QDialog *dialog) = 0;
    void fail(const QString &what);

    const QMetaObject *const m_type;
    const bool m_focusFirst;
    const int m_timeout;
    const char *const m_file;
    const int m_line;
    QList<Seen> m_seen;
    QElapsedTimer m_clock;
    bool m_failed = false;

private:
    struct Open {
        QPointer<QDialog> dialog;
        QElapsedTimer since;
    };

    void poll();
    bool outranks(const ModalWatch *other) const;
    bool takes(const QDialog *dialog) const;

    QPointer<QWidget> m_ignore;
    QList<Open> m_open;
    QTimer m_timer;
    QElapsedTimer m_activation;
};

/**
 * Answers the next modal dialog of a type, in the way of KDE's
 * CloseDialogHelper, once the dialog is the active window with the keyboard
 * focus where a user finds it: when none shows within the time the test fails
 * (and whatever modal window is up is closed); an answerer that never
 * answered fails the test when it goes.
 */
class ModalAnswerer : public ModalWatch
{
public:
    using Answer = std::function<void(QDialog *)>;

    ModalAnswerer(const QMetaObject &type, Answer answer, int timeout = defaultTimeout, const char *file = __builtin_FILE(), int line = __builtin_LINE());
    ~ModalAnswerer() override;

    bool answered() const
    {
        return !m_seen.isEmpty();
    }
    /// The answered dialog's title and the texts of its labels.
    QString title() const
    {
        return answered() ? m_seen.first().title : QString();
    }
    QStringList texts() const
    {
        return answered() ? m_seen.first().texts : QStringList();
    }

protected:
    bool waitsFor(const QDialog *dialog) const override;
    void answer(QDialog *dialog) override;

private:
    void checkShown();

    Answer m_answer;
    QTimer m_deadline;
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

/**
 * Records and answers every modal dialog shown while it lives that no
 * ModalAnswerer waits for, as soon as it shows: the handler first, when it returns true; otherwise
 * OK where the dialog has it enabled, else the dialog is rejected. For tests
 * where dialogs come in numbers (a synchronisation) or must not come at all.
 */
class ModalRecorder : public ModalWatch
{
public:
    explicit ModalRecorder(int timeout = defaultTimeout, const char *file = __builtin_FILE(), int line = __builtin_LINE());

    /// Returns true when it answered the dialog.
    std::function<bool(QDialog *)> handler;

    /// Every label text of every dialog seen, in order.
    QStringList allTexts() const;
    bool sawText(const QString &text) const
    {
        return allTexts().contains(text);
    }
    int countOf(const char *className) const;
    void clear()
    {
        m_seen.clear();
    }

protected:
    void answer(QDialog *dialog) override;
};

#endif
