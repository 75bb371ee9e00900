// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport/modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace
{
// Marks a dialog that some watch has claimed for its current showing, so neither a later poll nor
// another watch answers it again. The mark is stored on the dialog itself because every watch has
// to see it.
const char answeredProperty[] = "orviaTestAnswered";

// The watches alive now, in order of construction. That order decides between two watches of the
// same type in outranks(), so new ones must go at the end.
QList<const ModalWatch *> &liveWatches()
{
    static QList<const ModalWatch *> live;
    return live;
}

/// The texts of the window's own labels, not those of a window it holds.
QStringList labelTexts(const QWidget *window)
{
    QStringList texts;
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        // findChildren() also descends into dialogs parented to this window, so the label's window
        // is compared to leave theirs out.
        if (label->window() == window && !label->text().isEmpty())
            texts << label->text();
    }
    return texts;
}

/// The dialog's own button box, not one of a dialog or page it holds.
QDialogButtonBox *ownButtonBox(QDialog *dialog)
{
    const auto boxes = dialog->findChildren<QDialogButtonBox *>();
    for (QDialogButtonBox *box : boxes) {
        if (box->window() == dialog)
            return box;
    }
    return nullptr;
}
}

// A modal window already open at this point is remembered and never answered. Polling by timer
// goes on inside the nested event loop of a dialog's exec(), while the test function itself is
// blocked there.
ModalWatch::ModalWatch(const QMetaObject *type, bool focusFirst, int timeout, const char *file, int line)
    : m_type(type)
    , m_focusFirst(focusFirst)
    , m_timeout(timeout)
    , m_file(file)
    , m_line(line)
    , m_ignore(QApplication::activeModalWidget())
{
    liveWatches().append(this);
    connect(&m_timer, &QTimer::timeout, this, &ModalWatch::poll);
    m_timer.start(5);
    m_clock.start();
}

ModalWatch::~ModalWatch()
{
    liveWatches().removeOne(this);
    // Dialogs still open lose their mark, so a watch that outlives this one or comes later can
    // answer them.
    for (const Open &open : qAsConst(m_open)) {
        if (open.dialog)
            open.dialog->setProperty(answeredProperty, QVariant());
    }
}

bool ModalWatch::waitsFor(const QDialog *dialog) const
{
    return !m_type || dialog->metaObject()->inherits(m_type);
}

// A typed watch goes before an untyped one, a derived type before its base, and the older before
// the newer for equal types. For a QFileDialog, a watch on QFileDialog beats one on QDialog, which
// beats a ModalRecorder.
bool ModalWatch::outranks(const ModalWatch *other) const
{
    if (!m_type != !other->m_type)
        return m_type;
    if (m_type && m_type != other->m_type)
        return m_type->inherits(other->m_type);
    return liveWatches().indexOf(this) < liveWatches().indexOf(other);
}

bool ModalWatch::takes(const QDialog *dialog) const
{
    if (dialog == m_ignore || !dialog->isVisible() || dialog->property(answeredProperty).toBool() || !waitsFor(dialog))
        return false;
    // Each watch polls on its own timer, so it must step back here whenever a better match is
    // alive, whichever timer fires first.
    for (const ModalWatch *other : qAsConst(liveWatches())) {
        if (other != this && other->waitsFor(dialog) && other->outranks(this))
            return false;
    }
    return true;
}

void ModalWatch::poll()
{
    // Answered dialogs are checked first: one that closed is dropped from the list, one that
    // outstays the timeout fails the test.
    for (auto it = m_open.begin(); it != m_open.end();) {
        if (!it->dialog || !it->dialog->isVisible()) {
            // Shown again, a kept dialog is there for the next answer.
            if (it->dialog)
                it->dialog->setProperty(answeredProperty, QVariant());
            it = m_open.erase(it);
        } else if (it->since.hasExpired(m_timeout)) {
            fail(QStringLiteral("%1 still open %2 ms after its answer").arg(describe(it->dialog)).arg(m_timeout));
            return;
        } else {
            ++it;
        }
    }

    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog || !takes(dialog)) {
        // The wait for focus starts afresh with the next dialog.
        m_activation.invalidate();
        return;
    }
    // A window manager gives a new modal dialog the focus; the offscreen platform does not always (a
    // dialog shown again), so the answer goes to one left inactive after it was asked to take the focus.
    if (m_focusFirst && !dialog->isActiveWindow()) {
        if (!m_activation.isValid()) {
            dialog->activateWindow();
            m_activation.start();
        }
        if (!m_activation.hasExpired(100))
            return;
    }
    m_activation.invalidate();
    // The mark is set and the texts are recorded before the answer runs, since the answer may
    // close the dialog or change its labels.
    dialog->setProperty(answeredProperty, true);
    m_seen.append({QString::fromLatin1(dialog->metaObject()->className()), dialog->windowTitle(), labelTexts(dialog)});
    Open open{dialog, {}};
    open.since.start();
    m_open.append(open);
    // Posted, not run in this tick: a modal loop the answer opens must not stop the polls that bound it.
    QPointer<QDialog> target = dialog;
    // The guarded pointer covers a dialog deleted before the call arrives; with this as context,
    // the call is dropped if the watch is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, target]() {
            if (target)
                answer(target);
        },
        Qt::QueuedConnection);
}

void ModalWatch::fail(const QString &what)
{
    // Polling stops before the windows are closed. Closing them lets blocked exec() calls return,
    // so the test function gets control back after the failure is reported.
    m_timer.stop();
    m_failed = true;
    const QStringList closed = closeAllModals();
    const QString message = closed.isEmpty() ? what : what + QStringLiteral("; closed: ") + closed.join(QStringLiteral("; "));
    QTest::qFail(qPrintable(message), m_file, m_line);
}

QStringList ModalWatch::closeAllModals()
{
    QStringList closed;
    // A window that refuses to close is hidden; the bound keeps a stubborn one from looping.
    for (int i = 0; i < 32; ++i) {
        // The active modal is the innermost one, so nested dialogs are closed from the inside out.
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal)
            break;
        closed << describe(modal);
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        if (modal->isVisible())
            modal->hide();
    }
    return closed;
}

QString ModalWatch::describe(const QWidget *window)
{
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QLatin1String(window->metaObject()->className()), window->windowTitle(), labelTexts(window).join(QStringLiteral(" | ")));
}

std::function<void(QDialog *)> ModalWatch::press(QDialogButtonBox::ButtonRole role)
{
    return [role](QDialog *dialog) {
        if (QDialogButtonBox *box = ownButtonBox(dialog)) {
            const QList<QAbstractButton *> buttons = box->buttons();
            for (QAbstractButton *button : buttons) {
                if (box->buttonRole(button) == role) {
                    button->click();
                    return;
                }
            }
        }
        // Without a button of that role the dialog is rejected, so its modal loop still ends.
        dialog->reject();
    };
}

std::function<void(QDialog *)> ModalWatch::pressLabel(const QString &label)
{
    return [label](QDialog *dialog) {
        const QList<QAbstractButton *> buttons = dialog->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            // Mnemonic markers are ignored: a button "&Save" matches the label "Save". The text is
            // a copy, so the button keeps its own.
            if (button->text().remove(QLatin1Char('&')) == label) {
                button->click();
                return;
            }
        }
        dialog->reject();
    };
}

std::function<void(QDialog *)> ModalWatch::chooseFile(const QString &path)
{
    // QFileDialog::selectFile() leaves the file name field alone while it has the keyboard focus,
    // which it gets once the dialog is the active window: typing is what a user does either way.
    return [path](QDialog *dialog) {
        auto *lineEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (lineEdit)
            lineEdit->setText(path);
        else if (auto *fileDialog = qobject_cast<QFileDialog *>(dialog))
            fileDialog->selectFile(path);
        // Called through QDialog, where accept() is public; QFileDialog declares it protected.
        dialog->accept();
    };
}

// The one timeout bounds two waits: for the dialog to show up, and for it to close after its
// answer.
ModalAnswerer::ModalAnswerer(const QMetaObject &type, Answer answer, int timeout, const char *file, int line)
    : ModalWatch(&type, true, timeout, file, line)
    , m_answer(std::move(answer))
{
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &ModalAnswerer::checkShown);
    m_deadline.start(timeout);
}

ModalAnswerer::~ModalAnswerer()
{
    // Stays silent if the test has already failed, so the first failure is not followed by a
    // misleading second one.
    if (!answered() && !m_failed && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(QStringLiteral("no %1 showed up to be answered").arg(QLatin1String(m_type->className()))), m_file, m_line);
}

// Once it has answered, it no longer competes, so a second answerer for the same type gets the
// next dialog.
bool ModalAnswerer::waitsFor(const QDialog *dialog) const
{
    return !answered() && ModalWatch::waitsFor(dialog);
}

void ModalAnswerer::answer(QDialog *dialog)
{
    m_answer(dialog);
}

void ModalAnswerer::checkShown()
{
    if (!answered() && !m_failed)
        fail(QStringLiteral("no %1 showed within %2 ms").arg(QLatin1String(m_type->className())).arg(m_timeout));
}

// With no type it accepts any dialog but yields to a waiting ModalAnswerer, and it answers without
// waiting for focus.
ModalRecorder::ModalRecorder(int timeout, const char *file, int line)
    : ModalWatch(nullptr, false, timeout, file, line)
{
}

QStringList ModalRecorder::allTexts() const
{
    QStringList all;
    for (const Seen &s : m_seen)
        all << s.texts;
    return all;
}

// Compares the exact class name, so dialogs of a derived class are not counted, unlike the
// matching in waitsFor().
int ModalRecorder::countOf(const char *className) const
{
    int n = 0;
    for (const Seen &s : m_seen)
        n += s.className == QLatin1String(className) ? 1 : 0;
    return n;
}

void ModalRecorder::answer(QDialog *dialog)
{
    // A handler returning true has dealt with the dialog; on false the default follows: an enabled
    // OK button is clicked, otherwise the dialog is rejected, as with a box offering only Yes and
    // No.
    if (handler && handler(dialog))
        return;
    if (QDialogButtonBox *box = ownButtonBox(dialog)) {
        QPushButton *ok = box->button(QDialogButtonBox::Ok);
        if (ok && ok->isEnabled()) {
            ok->click();
            return;
        }
    }
    dialog->reject();
}
