// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPREFERENCES_H
#define VELAPREFERENCES_H

#include <KPageDialog>

#include <QList>
#include <QMap>
#include <QPointer>

class KColorButton;
class KComboBox;
class KLineEdit;
class KPageWidgetItem;
class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
class UxFileEdit;
class UxFontButton;
class QStandardItemModel;
class UxTable;
class UxTimeInput;
class VelaApp;
class VelaPassword;
class VelaReminderWidget;
class VelaWeekDayWidget;

/**
 * The preferences of a calendar window: server connection and synchronisation,
 * the access rights other users have to the user's calendar on the server,
 * colours and fonts, reminders, working time and saving. Edits the window's
 * settings record on OK and Apply; reads and writes the rights through the
 * window's server queue.
 */
class VelaPreferences : public KPageDialog
{
    Q_OBJECT
public:
    enum Page { ServerPage = 0, RightsPage, AppearancePage, ReminderPage, MiscPage };

    explicit VelaPreferences(QWidget *parent = nullptr, const char *name = nullptr);
    ~VelaPreferences() override;

    /// Fills the controls from the settings record and forgets the rights loaded before.
    void updateData();
    /// Writes the controls back; false when something was refused or not confirmed, and then nothing is stored.
    bool storeChanges();

    KPageWidgetItem *page(Page which) const;
    bool isRightsChanged() const
    {
        return m_rightsChanged;
    }
    bool isRightsLoaded() const
    {
        return m_rightsLoaded;
    }

public Q_SLOTS:
    void slotOk();
    void slotApply();
    void pageChange(QWidget *page);
    void requestRights();
    void updateRights();
    void tableChanged(int row, int col);
    void defaultChanged(int index);
    void autosaveClicked();
    void autosyncClicked();
    void reminderSoundClicked();
    void reminderExecClicked();

    void accept() override;
    void reject() override;

private:
    QWidget *buildServerPage();
    QWidget *buildRightsPage();
    QWidget *buildAppearancePage();
    QWidget *buildReminderPage();
    QWidget *buildMiscPage();
    void clearRightsTable();
    /// Gives the keyboard to the first control of the current page, away from the dialog's buttons.
    void focusFirstControl();
    /// The calendar owner's own id, whose row the rights table leaves out.
    quint32 ownId() const;
    /// Shows the error box for input that cannot be stored and takes the user to it.
    void refuse(Page where, QWidget *control, const QString &text);
    /// The body of the setuserrights request for the rights shown.
    QString rightsData() const;

    QPointer<VelaApp> m_app;
    KPageWidgetItem *m_pages[5] = {};

    // Server
    KLineEdit *m_server = nullptr;
    KLineEdit *m_port = nullptr;
    KLineEdit *m_user = nullptr;
    KLineEdit *m_password = nullptr;
    QCheckBox *m_autoSync = nullptr;
    QLabel *m_autoSyncIntervalLabel = nullptr;
    QSpinBox *m_autoSyncInterval = nullptr;
    QCheckBox *m_autoSaveSync = nullptr;

    // Calendar rights
    UxTable *m_rightsTable = nullptr;
    QStandardItemModel *m_rights = nullptr;
    KComboBox *m_defaultRight = nullptr;
    /// The combo cells of the rights table, in row order; owned by the table.
    QList<QComboBox *> m_cells;
    /// The account each cell belongs to, so that a changed account list cannot move a right to another user.
    QList<quint32> m_cellIds;
    /// The rights as the server last sent them: kept for the accounts the table does not show.
    QMap<quint32, int> m_loadedRights;
    bool m_rightsChanged = false;
    bool m_rightsLoaded = false;
    bool m_rightsRequested = false;

    // Appearance
    KColorButton *m_mainColor1 = nullptr;
    KColorButton *m_mainColor2 = nullptr;
    KColorButton *m_dayHour = nullptr;
    KColorButton *m_dayOffHour = nullptr;
    KColorButton *m_entryBackground = nullptr;
    KColorButton *m_tentative = nullptr;
    KColorButton *m_selection = nullptr;
    UxFontButton *m_calendarFont = nullptr;
    UxFontButton *m_entryFont = nullptr;

    // Reminder
    VelaReminderWidget *m_reminderDefault = nullptr;
    QCheckBox *m_doReminderDialog = nullptr;
    QCheckBox *m_doReminderSound = nullptr;
    QLabel *m_reminderSoundLabel = nullptr;
    UxFileEdit *m_reminderSound = nullptr;
    QCheckBox *m_doReminderExec = nullptr;
    QLabel *m_reminderExecLabel = nullptr;
    UxFileEdit *m_reminderExec = nullptr;

    // Miscellaneous
    UxTimeInput *m_workdayBegin = nullptr;
    UxTimeInput *m_workdayEnd = nullptr;
    VelaWeekDayWidget *m_workdays = nullptr;
    QCheckBox *m_autoSave = nullptr;
    QLabel *m_autoSaveIntervalLabel = nullptr;
    QSpinBox *m_autoSaveInterval = nullptr;
    QCheckBox *m_dock = nullptr;

    VelaPassword *m_passDialog = nullptr; // child, made on first use
};

#endif
