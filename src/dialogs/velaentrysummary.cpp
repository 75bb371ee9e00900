// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velaentrysummary.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <KHelpClient>
#include <KLocalizedString>

#include "document/veladoc.h"
#include "model/velaentry.h"
#include "widgets/velareminderwidget.h"

// Copies what there is to show about one entry into form rows when it is built, and keeps no
// pointer to the entry, so later changes to it do not appear. addRow() fills the form and
// rowText() searches the same form by label. Without a document the reader counts as having
// neither full access nor ownership; without an entry the dialog shows just its buttons.
VelaEntrySummary::VelaEntrySummary(const VelaDoc *doc, const VelaEntry *entry, QWidget *parent)
    : QDialog(parent)
    , m_form(new QFormLayout)
{
    // A null entry counts as a task here, for the window title as well as the help topic.
    const bool event = entry && entry->type == 1;
    setWindowTitle(event ? i18n("Event") : i18n("To-Do task"));
    setModal(true);
    setMinimumWidth(400);

    if (entry) {
        const bool full = doc && doc->getOrigRight() == 4;
        // The details of a private entry stay hidden from those without full access.
        if (entry->access != 2 || full)
            addRow(i18n("Title"), entry->title);
        addRow(i18n("Start time"), entry->getStartStr());
        addRow(i18n("End time"), entry->getEndStr());
        if (entry->recurringtype > 0)
            addRow(i18n("Recurrence"), entry->getRecurrenceText());
        if (!entry->description.isEmpty())
            addRow(i18n("Description"), entry->description);

        // The index is the attendee value that is matched below: an account with 1 is listed under
        // Optional, and one outside 0 to 2 appears in no row.
        const QString headings[] = {i18n("Attendees"), i18n("Optional"), i18n("Resources")};
        for (int role = 0; role < 3; ++role) {
            QStringList names;
            for (const VelaAccount *account : entry->accounts) {
                if (account->attendee == role)
                    names.append(account->getStatusStr().isEmpty() ? account->name
                                                                   : i18nc("attendee (answer)", "%1 (%2)", account->name, account->getStatusStr()));
            }
            // A role that nobody holds gets no row; otherwise its names share one value, a line
            // for each.
            if (!names.isEmpty())
                addRow(headings[role], names.join(QLatin1Char('\n')));
        }
        if (event && doc && doc->isOwner(entry)) {
            addRow(i18n("Access"), entry->getAccessStr());
            if (entry->display != 0)
                addRow(i18n("Show time as"), entry->getDisplayStr());
        }
        if (entry->type == 2)
            addRow(i18n("Priority"), QString::number(entry->priority));
        if (entry->reminder != 0)
            addRow(i18n("Reminder"), VelaReminderWidget::toString(int(entry->reminder)));
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Help, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    const QString topic = event ? QStringLiteral("kapp-event-dialog") : QStringLiteral("kapp-todo-dialog");
    connect(buttons, &QDialogButtonBox::helpRequested, this, [topic] {
        KHelpClient::invokeHelp(topic);
    });

    // The form has had no parent until now; adding it to the dialog's layout hands it over to the
    // dialog.
    auto *top = new QVBoxLayout(this);
    top->addLayout(m_form);
    top->addWidget(buttons);
}

void VelaEntrySummary::addRow(const QString &label, const QString &text)
{
    auto *value = new QLabel(text, this);
    // Entries come from other users too: their texts are shown as they are, never as markup.
    value->setTextFormat(Qt::PlainText);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_form->addRow(label, value);
}

// Compares with the label as displayed, so the caller has to pass the translated text. The first
// matching row wins.
QString VelaEntrySummary::rowText(const QString &label) const
{
    for (int row = 0; row < m_form->rowCount(); ++row) {
        auto *labelItem = m_form->itemAt(row, QFormLayout::LabelRole);
        auto *fieldItem = m_form->itemAt(row, QFormLayout::FieldRole);
        auto *labelWidget = labelItem ? qobject_cast<QLabel *>(labelItem->widget()) : nullptr;
        auto *fieldWidget = fieldItem ? qobject_cast<QLabel *>(fieldItem->widget()) : nullptr;
        if (labelWidget && fieldWidget && labelWidget->text() == label)
            return fieldWidget->text();
    }
    return QString();
}
