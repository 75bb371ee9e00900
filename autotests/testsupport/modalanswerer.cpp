// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport/modalanswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace
{
const char answeredProperty[] = "orviaTestAnswered";

QList<const ModalAnswerer *> &liveAnswerers()
{
    static QList<const ModalAnswerer *> live;
    return live;
}

/// The texts of the window's own labels, not those of a window it holds.
QStringList labelTexts(const QWidget *window)
{
    QStringList texts;
    const QList<QLabel *> labels = window->findChildren<QLabel *>();
    for (const QLabel *label : labels) {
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

ModalAnswerer::ModalAnswerer(const QMetaObject &type, Answer answer, int timeout, const char *file, int line)
    : m_type(type)
    , m_answer(std::move(answer))
    , m_timeout(timeout)
    , m_file(file)
    , m_line(line)
    , m_ignore(QApplication::activeModalWidget())
{
    liveAnswerers().append(this);
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    m_timer.start(5);
    m_clock.start();
}

ModalAnswerer::~ModalAnswerer()
{
    liveAnswerers().removeOne(this);
    if (m_dialog)
        m_dialog->setProperty(answeredProperty, QVariant());
    if (!m_answered && !m_failed && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(QStringLiteral("no %1 showed up to be answered").arg(QLatin1String(m_type.className()))), m_file, m_line);
}

void ModalAnswerer::poll()
{
    QWidget *modal = QApplication::activeModalWidget();
    if (!m_answered) {
        auto *dialog = qobject_cast<QDialog *>(modal);
        const bool mine = dialog && dialog != m_ignore && dialog->isVisible() && takes(dialog);
        // A window manager gives a new modal dialog the focus; the offscreen platform does not always (a
        // dialog shown again), so the answer goes to one left inactive after it was asked to take the focus.
        if (mine && !dialog->isActiveWindow() && !m_activation.isValid()) {
            dialog->activateWindow();
            m_activation.start();
        }
        if (mine && (dialog->isActiveWindow() || m_activation.hasExpired(100))) {
            dialog->setProperty(answeredProperty, true);
            m_answered = true;
            m_dialog = dialog;
            m_title = dialog->windowTitle();
            m_texts = labelTexts(dialog);
            m_clock.restart();
            // Posted, not run in this tick: a modal loop the answer opens must not stop the polls that bound it.
            QMetaObject::invokeMethod(
                this,
                [this]() {
                    if (m_dialog)
                        m_answer(m_dialog);
                },
                Qt::QueuedConnection);
        } else if (m_clock.hasExpired(m_timeout)) {
            fail(QStringLiteral("no %1 showed within %2 ms").arg(QLatin1String(m_type.className())).arg(m_timeout));
        }
        return;
    }
    if (!m_dialog || !m_dialog->isVisible()) {
        m_timer.stop();
        // Shown again, a kept dialog is there for the next answerer.
        if (m_dialog)
            m_dialog->setProperty(answeredProperty, QVariant());
    } else if (m_clock.hasExpired(m_timeout))
        fail(QStringLiteral("%1 still open %2 ms after its answer").arg(describe(m_dialog)).arg(m_timeout));
}

bool ModalAnswerer::waitsFor(const QDialog *dialog) const
{
    return !m_answered && dialog->metaObject()->inherits(&m_type);
}

bool ModalAnswerer::takes(const QDialog *dialog) const
{
    if (!waitsFor(dialog) || dialog->property(answeredProperty).toBool())
        return false;
    // An answerer of a narrower type (a file dialog among dialogs) has it first.
    for (const ModalAnswerer *other : qAsConst(liveAnswerers())) {
        if (other != this && &other->m_type != &m_type && other->m_type.inherits(&m_type) && other->waitsFor(dialog))
            return false;
    }
    return true;
}

void ModalAnswerer::fail(const QString &what)
{
    m_timer.stop();
    m_failed = true;
    const QStringList closed = closeAllModals();
    const QString message = closed.isEmpty() ? what : what + QStringLiteral("; closed: ") + closed.join(QStringLiteral("; "));
    QTest::qFail(qPrintable(message), m_file, m_line);
}

QStringList ModalAnswerer::closeAllModals()
{
    QStringList closed;
    // A window that refuses to close is hidden; the bound keeps a stubborn one from looping.
    for (int i = 0; i < 32; ++i) {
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

QString ModalAnswerer::describe(const QWidget *window)
{
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QLatin1String(window->metaObject()->className()), window->windowTitle(), labelTexts(window).join(QStringLiteral(" | ")));
}

ModalAnswerer::Answer ModalAnswerer::press(QDialogButtonBox::ButtonRole role)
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
        dialog->reject();
    };
}

ModalAnswerer::Answer ModalAnswerer::pressLabel(const QString &label)
{
    return [label](QDialog *dialog) {
        const QList<QAbstractButton *> buttons = dialog->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            if (button->text().remove(QLatin1Char('&')) == label) {
                button->click();
                return;
            }
        }
        dialog->reject();
    };
}

ModalAnswerer::Answer ModalAnswerer::chooseFile(const QString &path)
{
    // QFileDialog::selectFile() leaves the file name field alone while it has the keyboard focus,
    // which it gets once the dialog is the active window: typing is what a user does either way.
    return [path](QDialog *dialog) {
        auto *lineEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (lineEdit)
            lineEdit->setText(path);
        else if (auto *fileDialog = qobject_cast<QFileDialog *>(dialog))
            fileDialog->selectFile(path);
        dialog->accept();
    };
}

ModalRecorder::ModalRecorder()
{
    qApp->installEventFilter(this);
}

ModalRecorder::~ModalRecorder()
{
    qApp->removeEventFilter(this);
}

bool ModalRecorder::eventFilter(QObject *watched, QEvent *event)
{
    auto *dialog = qobject_cast<QDialog *>(watched);
    if (event->type() == QEvent::Show && dialog && dialog->isModal()) {
        m_shown << ModalAnswerer::describe(dialog);
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    }
    return false;
}
