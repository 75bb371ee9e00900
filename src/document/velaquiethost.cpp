// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velaquiethost.h"

#include <QStringList>

#include <cstdio>

#include "model/velaentry.h"

// Answers each request of a document at once from preset fields and records what was asked, so a
// caller sets the answers first, runs the document, then reads the records back.
VelaQuietHost::VelaQuietHost() = default;

VelaQuietHost::~VelaQuietHost()
{
    // The list holds plain pointers, so the accounts must be deleted here; pointers got through
    // getAccounts() end with the host.
    qDeleteAll(m_accounts);
}

void VelaQuietHost::showError(const QString &text)
{
    // The record keeps the line breaks; only the printed copy is flattened.
    m_errors << text;
    if (m_printErrors) {
        QString line = text;
        line.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    }
}

VelaDocHost::Answer VelaQuietHost::askYesNo(const QString &caption, const QString &text)
{
    m_questions << caption + QLatin1String(": ") + text;
    // A preset Cancel is no answer to this question and comes back as No.
    return m_yesNo == Yes ? Yes : No;
}

VelaDocHost::Answer VelaQuietHost::askYesNoCancel(const QString &caption, const QString &text)
{
    m_questions << caption + QLatin1String(": ") + text;
    return m_yesNoCancel;
}

void VelaQuietHost::setSaveEnabled(bool enabled)
{
    m_saveEnabled = enabled;
}

void VelaQuietHost::setEditLock(bool locked)
{
    m_editLock = locked;
}

bool VelaQuietHost::runSaveAs()
{
    ++m_saveAsCount;
    return m_saveAsResult;
}

VelaAccountList *VelaQuietHost::getAccounts()
{
    return &m_accounts;
}

VelaAccountList *VelaQuietHost::getAccountsForSave()
{
    return &m_accounts;
}

void VelaQuietHost::setOrigUserId(quint32 id)
{
    m_origUserId = id;
}

bool VelaQuietHost::isQuietTask() const
{
    return m_quietTask;
}

bool VelaQuietHost::isAutoSave() const
{
    return m_autoSave;
}

void VelaQuietHost::fireReminders(const VelaEntryList &entries)
{
    // Ids outlive the entries; repeated calls append.
    for (const VelaEntry *e : entries)
        m_reminders << e->localid;
}

void VelaQuietHost::clearRecords()
{
    // Preset answers, accounts, the save and lock states and the original user id stay.
    m_errors.clear();
    m_questions.clear();
    m_reminders.clear();
    m_saveAsCount = 0;
}
