// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velaentryinfo.h"

#include "document/veladoc.h"
#include "model/velaaccount.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "net/velaaccounthost.h"
#include "widgets/uxpixmapwidget.h"
#include "widgets/velapicture.h"
#include "widgets/velareminderwidget.h"

#include <KLocalizedString>

#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <memory>

VelaEntryInfo::VelaEntryInfo(VelaEntry *entry, QWidget *parent, int mode, const QString &text, const char *name)
    : QDialog(parent)
    , m_entry(entry)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("entryInfo"));
    setModal(true);
    setMinimumWidth(400);
    setWindowTitle(entry && entry->type == VelaWire::Todo ? i18n("To-Do task") : i18n("Event"));

    const VelaAccountHost *host = VelaAccountHost::find(parent);
    const VelaDoc *doc = host ? host->getDocument() : nullptr;
    const quint32 userId = doc ? doc->getUserId() : 0;
    const bool full = !doc || VelaWire::mayDelete(doc->getOrigRight());

    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    grid->setColumnStretch(1, 1);

    if (entry && (mode == 1 || mode == 2)) {
        if (!text.isEmpty() && full) {
            auto *label = new QLabel(text, this);
            label->setObjectName(QStringLiteral("infoText"));
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
            layout->addWidget(label);
        }
        const int status = entry->getAccountStatus(userId);
        if (mode == 1 && full) {
            auto *row = new QHBoxLayout;
            m_acceptButton = new QPushButton(i18n("&Accept"), this);
            m_acceptButton->setObjectName(QStringLiteral("acceptButton"));
            m_acceptButton->setEnabled(status != VelaWire::Accepted);
            m_tentativeButton = new QPushButton(i18n("Accept &tentatively"), this);
            m_tentativeButton->setObjectName(QStringLiteral("tentativeButton"));
            m_tentativeButton->setEnabled(status != VelaWire::Tentative);
            m_declineButton = new QPushButton(i18n("&Decline"), this);
            m_declineButton->setObjectName(QStringLiteral("declineButton"));
            connect(m_acceptButton, &QPushButton::clicked, this, &VelaEntryInfo::slotAccept);
            connect(m_tentativeButton, &QPushButton::clicked, this, &VelaEntryInfo::slotTentative);
            connect(m_declineButton, &QPushButton::clicked, this, &VelaEntryInfo::slotDecline);
            row->addWidget(m_acceptButton);
            row->addWidget(m_tentativeButton);
            row->addWidget(m_declineButton);
            layout->addLayout(row);
        }
        addRow(grid, i18n("Appointment organizer"), host ? host->getAccountName(entry->user) : QString());
        const QString statusText = entry->getAccountStatusStr(userId);
        if (!statusText.isEmpty())
            addRow(grid, i18n("Status"), statusText);
    }

    if (entry) {
        if (!(entry->access == 2 && !full))
            addRow(grid, i18n("Title"), entry->title);
        addRow(grid, i18n("Start time"), entry->getStartStr());
        addRow(grid, i18n("End time"), entry->getEndStr());
        if (entry->recurringtype > 0)
            addRow(grid, i18n("Recurrence"), entry->getRecurrenceText());
        if (!entry->description.isEmpty()) {
            auto *description = new QTextBrowser(this);
            description->setObjectName(QStringLiteral("description"));
            // The description is the organiser's text: shown as it is, never as markup.
            description->setPlainText(entry->description);
            description->setReadOnly(true);
            addRow(grid, i18n("Description"), description, true);
        }

        auto people = std::make_unique<QGridLayout>();
        people->setColumnStretch(1, 1);
        int row = 0;
        const QString headings[VelaWire::AttendeeRoles] = {i18n("Attendees"), i18n("Optional"), i18n("Resources")};
        for (int role = 0; role < VelaWire::AttendeeRoles; ++role) {
            bool any = false;
            for (const VelaAccount *a : qAsConst(entry->accounts))
                any = any || (a && a->attendee == role);
            if (!any)
                continue;
            auto *heading = new QLabel(headings[role], this);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            people->addWidget(heading, row++, 0, 1, 2);
            row += setAccounts(entry->accounts, people.get(), role, row);
        }
        // Without an attendee row the layout is not shown, and goes.
        if (row > 0) {
            const int gridRow = grid->rowCount();
            grid->addLayout(people.release(), gridRow, 0, 1, 2);
        }

        const bool own = doc ? doc->isOwner(entry) : true;
        if (entry->type == VelaWire::Event && own) {
            addRow(grid, i18n("Access"), entry->getAccessStr());
            if (entry->display != 0)
                addRow(grid, i18n("Show time as"), entry->getDisplayStr());
        }
        if (entry->type == VelaWire::Todo)
            addRow(grid, i18n("Priority"), QString::number(entry->priority));
        if (entry->reminder != 0)
            addRow(grid, i18n("Reminder"), VelaReminderWidget::toString(int(entry->reminder)));
    }
    layout->addLayout(grid);
    layout->addStretch(1);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &VelaEntryInfo::slotOk);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(m_buttons);
    // An unanswered invitation is left with an answer, or by closing the window.
    if (m_acceptButton && entry->getAccountStatus(userId) == 0)
        okButton()->setEnabled(false);
}

// Usable only after the constructor has created m_buttons, which it does after all the rows.
QPushButton *VelaEntryInfo::okButton() const
{
    return m_buttons->button(QDialogButtonBox::Ok);
}

// Appends below whatever the grid holds at this moment, so the order of the calls is the order on
// screen. The object name and the buddy set here are what rowText searches by; a row added in
// another way would not be found.
void VelaEntryInfo::addRow(QGridLayout *grid, const QString &label, QWidget *value, bool alignTop)
{
    const int row = grid->rowCount();
    auto *name = new QLabel(label, this);
    name->setObjectName(QStringLiteral("rowLabel"));
    name->setBuddy(value);
    grid->addWidget(name, row, 0, alignTop ? Qt::AlignTop : Qt::Alignment());
    grid->addWidget(value, row, 1);
}

void VelaEntryInfo::addRow(QGridLayout *grid, const QString &label, const QString &value)
{
    auto *text = new QLabel(this);
    // Plain text keeps characters such as "<" in a title or a name visible instead of letting the
    // label detect and render markup.
    text->setTextFormat(Qt::PlainText);
    text->setText(value);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    addRow(grid, label, text);
}

int VelaEntryInfo::setAccounts(const VelaAccountList &list, QGridLayout *grid, int role, int row)
{
    int added = 0;
    for (const VelaAccount *a : list) {
        if (!a || a->attendee != role)
            continue;
        const QString pix = a->getStatusPixName();
        auto *picture = new UxPixmapWidget(pix.isEmpty() ? QPixmap() : VelaPicture::pixmap(pix), a->getStatusStr(), this);
        auto *name = new QLabel(this);
        name->setTextFormat(Qt::PlainText);
        name->setText(a->name.isEmpty() ? a->email : a->name);
        grid->addWidget(picture, row + added, 0);
        grid->addWidget(name, row + added, 1);
        ++added;
    }
    return added;
}

// Compares with the label as displayed, so a caller must pass the translated text, and the first
// match wins. The buddy is tried as a label first and then as a text browser, the two kinds of
// value widget the constructor adds.
QString VelaEntryInfo::rowText(const QString &label) const
{
    const QList<QLabel *> labels = findChildren<QLabel *>(QStringLiteral("rowLabel"));
    for (const QLabel *l : labels) {
        if (l->text() != label)
            continue;
        if (const auto *value = qobject_cast<const QLabel *>(l->buddy()))
            return value->text();
        if (const auto *browser = qobject_cast<const QTextBrowser *>(l->buddy()))
            return browser->toPlainText();
        return QString();
    }
    return QString();
}

// Pressing OK directly leaves m_choice at 0, so an accepted dialog does not by itself mean that an
// answer was given.
void VelaEntryInfo::slotOk()
{
    accept();
}

void VelaEntryInfo::slotAccept()
{
    // The choice numbers match the account status values tested in the constructor. It is set
    // before slotOk, because accept() ends the dialog and code reacting to that may read getChoice
    // at once.
    m_choice = 4;
    slotOk();
}

void VelaEntryInfo::slotTentative()
{
    m_choice = 3;
    slotOk();
}

void VelaEntryInfo::slotDecline()
{
    m_choice = 2;
    slotOk();
}
