// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velanewaccount.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <KComboBox>
#include <KHelpClient>
#include <KLineEdit>
#include <KLocalizedString>

// Builds a modal form for one new person and hands the input back through plain getters. The
// constructor creates the fields and wires the button box: Ok runs slotOk(), which accepts, and
// Cancel rejects. Nothing is checked or stored here. The caller runs the dialog, looks at its
// result and reads the getters while the object still lives, since they read the widgets directly.
VelaNewAccount::VelaNewAccount(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(i18n("New addressee"));
    setModal(true);

    auto *grid = new QGridLayout;
    auto *nameLabel = new QLabel(i18n("Name"), this);
    m_name = new KLineEdit(this);
    m_name->setWhatsThis(i18n("The full name of the new attendee."));
    nameLabel->setBuddy(m_name);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_name, 0, 1);

    auto *emailLabel = new QLabel(i18n("Email"), this);
    m_email = new KLineEdit(this);
    m_email->setWhatsThis(i18n("The e-mail address to which invitations for the new attendee are sent."));
    emailLabel->setBuddy(m_email);
    grid->addWidget(emailLabel, 1, 0);
    grid->addWidget(m_email, 1, 1);

    auto *addToLabel = new QLabel(i18n("Add to"), this);
    m_addTo = new KComboBox(this);
    // The position of these two items is the result: getAddTo() returns the index, 0 for the first
    // and 1 for the second. A further choice belongs at the end, or the numbers shift for the
    // callers.
    m_addTo->addItem(i18n("Attendees"));
    m_addTo->addItem(i18n("Optional attendees"));
    m_addTo->setWhatsThis(i18n("Whether the new person is a required or an optional attendee."));
    addToLabel->setBuddy(m_addTo);
    grid->addWidget(addToLabel, 2, 0);
    grid->addWidget(m_addTo, 2, 1);

    auto *storeRow = new QHBoxLayout;
    // The box carries its own text, so that a click on the words ticks it.
    m_store = new QCheckBox(i18n("Add to KDE Address Book"), this);
    m_store->setWhatsThis(i18n("Also keep the new person in the desktop address book, so that it can be chosen again later."));
    storeRow->addWidget(m_store);
    storeRow->addStretch(10);
    grid->addLayout(storeRow, 3, 0, 1, 2);

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Help | QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The button exists because Ok is among the flags above; as the default it is also pressed by
    // Return in a line edit.
    m_buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &VelaNewAccount::slotOk);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_buttons, &QDialogButtonBox::helpRequested, this, [] {
        KHelpClient::invokeHelp(QStringLiteral("kapp-event-dialog"));
    });

    auto *top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addWidget(separator);
    top->addWidget(m_buttons);

    m_name->setFocus();
}

QString VelaNewAccount::getName() const
{
    return m_name->text();
}

QString VelaNewAccount::getEmail() const
{
    return m_email->text();
}

int VelaNewAccount::getAddTo() const
{
    return m_addTo->currentIndex();
}

bool VelaNewAccount::getStore() const
{
    return m_store->isChecked();
}

// Closes with an accepted result whatever was typed, an empty name or e-mail included, so the
// caller has to judge the values.
void VelaNewAccount::slotOk()
{
    accept();
}
