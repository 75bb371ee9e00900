// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELANEWACCOUNT_H
#define VELANEWACCOUNT_H

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class KComboBox;
class KLineEdit;

/**
 * The small dialog in which the user types a new addressee who is not yet
 * known: name, e-mail, the list to add it to and whether to keep it in the
 * desktop's address book.
 */
class VelaNewAccount : public QDialog
{
    Q_OBJECT
public:
    explicit VelaNewAccount(QWidget *parent);

    QString getName() const;
    QString getEmail() const;
    /// 0 attendees, 1 optional attendees.
    int getAddTo() const;
    /// Whether the addressee goes into the address book as well.
    bool getStore() const;

    KLineEdit *nameField() const
    {
        return m_name;
    }
    KLineEdit *emailField() const
    {
        return m_email;
    }
    KComboBox *addToChooser() const
    {
        return m_addTo;
    }
    QCheckBox *storeBox() const
    {
        return m_store;
    }
    QDialogButtonBox *buttonBox() const
    {
        return m_buttons;
    }

public Q_SLOTS:
    void slotOk();

private:
    KLineEdit *m_name;
    KLineEdit *m_email;
    KComboBox *m_addTo;
    QCheckBox *m_store;
    QDialogButtonBox *m_buttons;
};

#endif
