// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velareminderdialog.h"

#include "model/velaclock.h"
#include "model/velaentry.h"
#include "widgets/velareminderwidget.h"

#include <KLocalizedString>

#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// Builds a modal window with an entry's title, the text from message() and two buttons, and
// reports the choice as the dialog result. The constructor calls message() once, so the wording
// stays fixed while the window is open. Both slots end in done(), with 0 for OK and 1 for the show
// button. A null entry still gives a window, without title or message.
VelaReminderDialog::VelaReminderDialog(QWidget *parent, const VelaEntry *entry, const char *name)
    : QDialog(parent)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("reminderDialog"));
    setModal(true);
    setWindowTitle(i18n("Reminder"));
    const bool task = entry && entry->type == 2;
    m_message = message(entry);

    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(this);
    label->setObjectName(QStringLiteral("reminderText"));
    // Plain text shows markup in a title literally and keeps the newline as a line break.
    label->setTextFormat(Qt::PlainText);
    label->setText((entry ? entry->title : QString()) + QLatin1Char('\n') + m_message);
    layout->addWidget(label);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    m_showButton = buttons->addButton(task ? i18n("Show task") : i18n("Show event"), QDialogButtonBox::ActionRole);
    m_showButton->setObjectName(QStringLiteral("showButton"));
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &VelaReminderDialog::slotOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &VelaReminderDialog::slotOk);
    // An ActionRole button triggers neither accepted() nor rejected() of the box, so it needs its
    // own connection.
    connect(m_showButton, &QPushButton::clicked, this, &VelaReminderDialog::slotUser1);
    layout->addWidget(buttons);
}

QString VelaReminderDialog::message(const VelaEntry *entry)
{
    if (!entry)
        return QString();
    const bool task = entry->type == 2;
    const QDateTime due = task ? entry->end : entry->start;
    // Whole minutes, rounded toward zero: 90 seconds give 1, 59 give 0. An invalid time also
    // counts as 0.
    const qint64 minutes = due.isValid() ? VelaClock::now().secsTo(due) / 60 : 0;
    if (minutes < 1)
        return task ? i18n("Task is overdue.") : i18n("Event has already started.");
    // Clamped while still 64 bits wide, so the cast to int cannot overflow.
    const QString lead = VelaReminderWidget::toString(int(qMin<qint64>(minutes, std::numeric_limits<int>::max())));
    return (task ? i18n("Task is due in") : i18n("Event is starting in")) + QLatin1Char(' ') + lead;
}

// 0 equals QDialog::Rejected, so OK and Escape give the caller the same result.
void VelaReminderDialog::slotOk()
{
    done(0);
}

void VelaReminderDialog::slotUser1()
{
    done(1);
}
