// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAQUIETHOST_H
#define VELAQUIETHOST_H

#include <QList>
#include <QString>
#include <QStringList>

#include "document/veladochost.h"
#include "model/velaaccount.h"

/**
 * A document host without a display, for command-line tools and tests:
 * errors go to standard error as one line, questions get configured answers,
 * and it keeps its own account list. Tests subclass it to record more.
 */
class VelaQuietHost : public VelaDocHost
{
public:
    VelaQuietHost();
    ~VelaQuietHost() override;
    VelaQuietHost(const VelaQuietHost &) = delete;
    VelaQuietHost &operator=(const VelaQuietHost &) = delete;

    void showError(const QString &text) override;
    Answer askYesNo(const QString &caption, const QString &text) override;
    Answer askYesNoCancel(const QString &caption, const QString &text) override;
    void setSaveEnabled(bool enabled) override;
    void setEditLock(bool locked) override;
    bool runSaveAs() override;
    VelaAccountList *getAccounts() override;
    VelaAccountList *getAccountsForSave() override;
    void setOrigUserId(quint32 id) override;
    bool isQuietTask() const override;
    bool isAutoSave() const override;
    void fireReminders(const VelaEntryList &entries) override;

    // What the questions and preferences answer.
    void setYesNoAnswer(Answer a)
    {
        m_yesNo = a;
    }
    void setYesNoCancelAnswer(Answer a)
    {
        m_yesNoCancel = a;
    }
    void setSaveAsResult(bool saved)
    {
        m_saveAsResult = saved;
    }
    void setQuietTask(bool quiet)
    {
        m_quietTask = quiet;
    }
    void setAutoSave(bool autoSave)
    {
        m_autoSave = autoSave;
    }
    /// When false, errors are only recorded, not printed.
    void setPrintErrors(bool print)
    {
        m_printErrors = print;
    }

    // What the document asked for.
    QStringList errors() const
    {
        return m_errors;
    }
    QStringList questions() const
    {
        return m_questions;
    }
    bool isSaveEnabled() const
    {
        return m_saveEnabled;
    }
    bool isEditLocked() const
    {
        return m_editLock;
    }
    quint32 getOrigUserId() const
    {
        return m_origUserId;
    }
    int saveAsCount() const
    {
        return m_saveAsCount;
    }
    /// Local ids of the entries reminded of, in order.
    QList<quint32> reminders() const
    {
        return m_reminders;
    }
    void clearRecords();

private:
    VelaAccountList m_accounts; // owned
    QStringList m_errors;
    QStringList m_questions;
    QList<quint32> m_reminders;
    Answer m_yesNo = No;
    Answer m_yesNoCancel = Cancel;
    bool m_saveAsResult = false;
    bool m_quietTask = false;
    bool m_autoSave = false;
    bool m_printErrors = true;
    bool m_saveEnabled = false;
    bool m_editLock = false;
    quint32 m_origUserId = 0;
    int m_saveAsCount = 0;
};

#endif
