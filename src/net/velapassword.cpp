// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/velapassword.h"

#include "net/uxsecurity.h"

#include <KLocalizedString>
#include <KMessageBox>

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Asks for a password and closes as accepted only when the MD5 digest of the typed text matches
// the stored one. Mode 1 adds a field for the old password and makes the new one editable; in
// other modes the new field is a disabled placeholder and only the confirmation is checked. The
// caller must supply the digest through setPass or setOldPass before the user presses OK, as both
// fill the m_pass that slotOk compares with.
VelaPassword::VelaPassword(QWidget *parent, int mode, const char *name)
    : QDialog(parent)
    , m_mode(mode)
{
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("password"));
    setModal(true);
    setWindowTitle(mode == 1 ? i18n("Change password at the server") : i18n("Confirm password"));

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto makeEdit = [this](const char *objectName) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(objectName));
        edit->setEchoMode(QLineEdit::Password);
        return edit;
    };
    if (mode == 1) {
        m_oldEdit = makeEdit("oldEdit");
        form->addRow(i18n("Old password"), m_oldEdit);
    }
    m_newEdit = makeEdit("newEdit");
    m_newEdit->setEnabled(mode == 1);
    form->addRow(i18n("New password"), m_newEdit);
    m_confirmEdit = makeEdit("confirmEdit");
    form->addRow(i18n("Confirm password"), m_confirmEdit);
    layout->addLayout(form);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    layout->addWidget(line);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &VelaPassword::slotOk);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The digest has to be in the form UxSecurity::md5 returns, because slotOk compares the strings
// exactly. A length of 6 puts six asterisks in the new field; a negative one leaves it empty.
void VelaPassword::setPass(const QString &digest, int length)
{
    m_pass = digest;
    // Only the length of what was typed, never the digest.
    m_newEdit->setText(QString(qMax(0, length), QLatin1Char('*')));
    m_confirmEdit->clear();
    m_confirmEdit->setFocus();
}

void VelaPassword::setOldPass(const QString &digest)
{
    m_pass = digest;
    // The old password field exists only in mode 1.
    if (m_oldEdit)
        m_oldEdit->setFocus();
}

// Each mismatch returns without closing, so the user can correct the input and try again.
void VelaPassword::slotOk()
{
    if (m_mode == 1) {
        if (UxSecurity::md5(m_oldEdit->text()) != m_pass) {
            KMessageBox::error(this, i18n("Old Password does not match."));
            return;
        }
        if (m_newEdit->text() != m_confirmEdit->text()) {
            KMessageBox::error(this, i18n("Passwords do not match."));
            return;
        }
        // Set only after both checks have passed, so getNewPass stays empty after failed attempts.
        m_newPass = UxSecurity::md5(m_newEdit->text());
        accept();
        return;
    }
    if (UxSecurity::md5(m_confirmEdit->text()) != m_pass) {
        KMessageBox::error(this, i18n("Passwords do not match."));
        return;
    }
    accept();
}
