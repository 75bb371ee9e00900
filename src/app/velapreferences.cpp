// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velapreferences.h"

#include "app/velaapp.h"
#include "app/velasettings.h"
#include "document/veladoc.h"
#include "model/velaassert.h"
#include "model/velawire.h"
#include "net/uxsecurity.h"
#include "net/velapassword.h"
#include "net/velarequest.h"
#include "views/velamainview.h"
#include "widgets/uxfileedit.h"
#include "widgets/uxfontbutton.h"
#include "widgets/uxtable.h"
#include "widgets/uxtimeinput.h"
#include "widgets/velareminderwidget.h"
#include "widgets/velaweekdaywidget.h"

#include <KColorButton>
#include <KComboBox>
#include <KHelpClient>
#include <KLineEdit>
#include <KLocalizedString>
#include <KMessageBox>
#include <KPageWidget>
#include <KPageWidgetItem>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
// Long enough for any interval a user would want, short enough for the timers (minutes × 60000 fits an int).
const int MaxIntervalMinutes = 24 * 60;

// Names without an entry in the table, such as "reminder", are looked up unchanged. "identity"
// becomes "user-identity", and only if that gives no icon is "person" tried.
QIcon pageIcon(const QString &name)
{
    // The program's own pictures come first; the others are old theme names, the rights page falling back to our person.
    static const QHash<QString, QString> themeNames = {
        {QStringLiteral("identity"), QStringLiteral("user-identity")},
        {QStringLiteral("appearance"), QStringLiteral("preferences-desktop-color")},
        {QStringLiteral("misc"), QStringLiteral("preferences-other")},
    };
    const QIcon icon = VelaApp::getIcon(themeNames.value(name, name));
    if (icon.isNull() && name == QLatin1String("identity"))
        return VelaApp::getIcon(QStringLiteral("person"));
    return icon;
}

// Shared by the help of the rights table and that of the default access box, so both describe the
// levels in the same words.
QString rightsExplanation()
{
    return i18n(
        "Access rights:<ul><li><b>Default access</b> - User will have rights to your calendar according to default access right.<li><b>No access</b> - User "
        "cannot open or view your calendar.<li><b>Read access</b> - User can open and view your calendar, but cannot make any changes to it.<li><b>Write "
        "access</b> - User can open, view and edit your calendar, but cannot delete entries.<li><b>Full access</b> - User can do anything with your "
        "calendar.</ul>");
}

// The position in this list is the level itself: updateRights() uses the stored level 0 to 4 as
// the index, and rightsData() sends the index back as the level. Reordering or inserting a choice
// would change the rights that are sent.
QStringList cellChoices()
{
    return {i18n("Default"), i18n("No access"), i18n("Read access"), i18n("Write access"), i18n("Full access")};
}

// One row of a grid: the visible wording in column 0, the control in column 1.
QLabel *addRow(QGridLayout *grid, const QString &text, QWidget *control, const QString &whatsThis = QString())
{
    // An empty QGridLayout already counts one row, so the first control goes into row 1 and each
    // further call adds the next one. Row 0 stays empty and takes no height of its own.
    const int row = grid->rowCount();
    auto *label = new QLabel(text, control->parentWidget());
    // Makes a keyboard shortcut in the label's text move the focus to the control.
    label->setBuddy(control);
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
    if (!whatsThis.isEmpty()) {
        label->setWhatsThis(whatsThis);
        control->setWhatsThis(whatsThis);
    }
    return label;
}

// The text goes into a label in column 0 and the box itself has none, so check boxes line up with
// the other controls of the grid.
QCheckBox *addCheckRow(QGridLayout *grid, QWidget *parent, const char *name, const QString &text, const QString &whatsThis)
{
    auto *box = new QCheckBox(parent);
    box->setObjectName(QLatin1String(name));
    addRow(grid, text, box, whatsThis);
    return box;
}

// The lower limit of 1 keeps an interval from ever being zero. The upper limit of 1440 minutes is
// 86400000 ms, well below the largest int, 2147483647.
QSpinBox *intervalBox(QWidget *parent, const char *name)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(1, MaxIntervalMinutes);
    box->setSuffix(i18n(" minutes"));
    return box;
}

KColorButton *colorButton(QWidget *parent, const char *name)
{
    auto *button = new KColorButton(parent);
    button->setObjectName(QLatin1String(name));
    return button;
}
}

// Builds the pages with unfilled controls; updateData() fills them from the window's settings and
// storeChanges() writes them back. The window is found through the parent and may be missing or go
// away first, so the methods that use m_app test it.
VelaPreferences::VelaPreferences(QWidget *parent, const char *name)
    : KPageDialog(parent)
    , m_app(VelaApp::getApp(parent))
{
    VELA_ASSERT(m_app);
    setObjectName(name ? QString::fromLatin1(name) : QStringLiteral("preferences"));
    setWindowTitle(i18n("Preferences"));
    setModal(true);
    setFaceType(KPageDialog::List);
    setStandardButtons(QDialogButtonBox::Help | QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    // Cancel takes the default from Ok, so Enter in a plain field does not store anything by
    // accident. updateData() sets this again, because a button that gets the focus also takes over
    // the default.
    button(QDialogButtonBox::Ok)->setDefault(false);
    button(QDialogButtonBox::Cancel)->setDefault(true);
    connect(button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &VelaPreferences::slotApply);
    connect(buttonBox(), &QDialogButtonBox::helpRequested, this, []() {
        KHelpClient::invokeHelp(QStringLiteral("kapp-preferences"));
    });
    // The separator above the buttons, which the page view shows as its footer.
    if (KPageWidget *pages = pageWidget(); pages && pages->pageFooter() == buttonBox()) {
        // The new footer replaces the button box in the page view first; only then does its layout
        // take the box in, below the line. If the box is not the view's footer, the dialog is left
        // as it is.
        auto *footer = new QWidget(pages);
        auto *footerLayout = new QVBoxLayout(footer);
        footerLayout->setContentsMargins(0, 0, 0, 0);
        auto *line = new QFrame(footer);
        line->setObjectName(QStringLiteral("buttonSeparator"));
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        pages->setPageFooter(footer);
        footerLayout->addWidget(line);
        footerLayout->addWidget(buttonBox());
    }

    // Adds a page and records its item under its Page value. m_pages is indexed by that value
    // everywhere else, so each page must be added here before its entry is read.
    auto add = [this](Page which, QWidget *widget, const QString &listName, const QString &header, const char *icon) {
        KPageWidgetItem *item = addPage(widget, listName);
        item->setHeader(header);
        item->setIcon(pageIcon(QLatin1String(icon)));
        m_pages[which] = item;
    };
    add(ServerPage, buildServerPage(), i18n("Server"), i18n("Server connection"), "connect_creating");
    add(RightsPage, buildRightsPage(), i18n("Calendar rights"), i18n("Access rights for your calendar"), "identity");
    add(AppearancePage, buildAppearancePage(), i18n("Appearance"), i18n("Calendar colors and fonts"), "appearance");
    add(ReminderPage, buildReminderPage(), i18n("Reminder"), i18n("Reminder options"), "reminder");
    add(MiscPage, buildMiscPage(), i18n("Miscellaneous"), i18n("Work time and saving options"), "misc");

    // Connected only after all pages are added: pageChange() reads the item of the rights page,
    // which does not exist while the first page is being added.
    connect(this, &KPageDialog::currentPageChanged, this, [this](KPageWidgetItem *current) {
        pageChange(current ? current->widget() : nullptr);
    });
    if (m_app) {
        // The reply to requestRights() comes back through this signal, not as a return value;
        // updateRights() then reads the rights from the document.
        connect(m_app.data(), &VelaApp::rightsReady, this, &VelaPreferences::updateRights);
        // An account list that arrives after the rights completes the table, unless the user is editing it.
        connect(m_app.data(), &VelaApp::accountsReady, this, [this]() {
            if (m_rightsLoaded && !m_rightsChanged)
                updateRights();
        });
    }
    // Room for the rights table and the longest page without crowding the buttons.
    resize(sizeHint().expandedTo(QSize(640, 460)));
}

VelaPreferences::~VelaPreferences() = default;

// The items are created in the constructor and stay the same for the life of the dialog, so a
// caller can use the result to open the dialog on a certain page.
KPageWidgetItem *VelaPreferences::page(Page which) const
{
    return m_pages[which];
}

// Holds the account fields and the synchronisation options. The fields are only checked and stored
// by storeChanges(), so typing here has no effect on the connection until Ok or Apply.
QWidget *VelaPreferences::buildServerPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);

    m_server = new KLineEdit(page);
    m_server->setObjectName(QStringLiteral("server"));
    addRow(grid, i18n("Network address"), m_server, i18n("Orvia Server network address (host name or IP address)."));
    m_port = new KLineEdit(page);
    m_port->setObjectName(QStringLiteral("port"));
    m_port->setMaxLength(5);
    // Only keeps other characters than digits out while typing. It lets through numbers that are
    // no port, such as 0 or 70000; storeChanges() checks the real range from 1 to 65535.
    m_port->setValidator(new QIntValidator(0, 99999, m_port));
    addRow(grid, i18n("Network port"), m_port, i18n("Orvia Server network TCP port number. The default is 7070."));
    m_user = new KLineEdit(page);
    m_user->setObjectName(QStringLiteral("user"));
    addRow(grid, i18n("User name"), m_user, i18n("User name that has been assigned for you in the server."));
    // Never filled from the settings: updateData() empties it, and an empty field on storing means
    // that no password confirmation is asked for.
    m_password = new KLineEdit(page);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    addRow(grid, i18n("Password"), m_password, i18n("Password that has been assigned for you in the server."));

    auto *group = new QGroupBox(i18n("Synchronization"), page);
    auto *syncGrid = new QGridLayout(group);
    m_autoSync = addCheckRow(syncGrid,
                             group,
                             "autoSync",
                             i18n("Enable auto synchronization with the server"),
                             i18n("This will enable automatic synchronization with the server."));
    m_autoSyncInterval = intervalBox(group, "autoSyncInterval");
    // The label is kept as a member so that autosyncClicked() can grey it out together with its
    // spin box.
    m_autoSyncIntervalLabel = addRow(syncGrid, i18n("Auto synchronization interval"), m_autoSyncInterval, i18n("Minutes between automatic synchronizations."));
    m_autoSaveSync =
        addCheckRow(syncGrid,
                    group,
                    "autoSaveSync",
                    i18n("Auto save after synchronization"),
                    i18n("Enabling this will automatically save your local calendar file after synchronization. This should be enabled in most cases."));
    // addRow() uses columns 0 and 1, so the empty column 2 takes the spare width and the controls
    // stay next to their labels.
    syncGrid->setColumnStretch(2, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    connect(m_autoSync, &QCheckBox::toggled, this, &VelaPreferences::autosyncClicked);
    return page;
}

// Creates the table without rows. They are added by updateRights() once the server has sent the
// rights, and until then updateData() keeps the table and the default box disabled.
QWidget *VelaPreferences::buildRightsPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    m_rightsTable = new UxTable(page);
    m_rightsTable->setObjectName(QStringLiteral("rightsTable"));
    m_rights = new QStandardItemModel(0, 2, m_rightsTable);
    m_rightsTable->setModel(m_rights);
    m_rightsTable->setColumns({i18n("Name"), i18n("Access right")}, {true, true});
    m_rightsTable->verticalHeader()->hide();
    // The table only carries combo boxes in its second column, so neither selecting rows nor
    // editing the items themselves has a use.
    m_rightsTable->setSelectionMode(QAbstractItemView::NoSelection);
    m_rightsTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The names take the room; the choices are as wide as their longest text.
    m_rightsTable->horizontalHeader()->setStretchLastSection(false);
    m_rightsTable->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    // Interactive leaves the width to updateRights(), which sets it from the combo boxes; a
    // stretched section could not be given a width of its own.
    m_rightsTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Interactive);
    m_rightsTable->setWhatsThis(i18n("<p>Access rights for users.</p>") + rightsExplanation());
    layout->addWidget(m_rightsTable, 1);

    auto *row = new QHBoxLayout;
    m_defaultRight = new KComboBox(page);
    m_defaultRight->setObjectName(QStringLiteral("defaultRight"));
    // Has no "Default" entry, as this is the default the others refer to. Its index is therefore
    // counted from VelaWire::NoAccess, and both rightsData() and updateRights() shift by that
    // value; the indexes of the table cells are not shifted.
    m_defaultRight->addItems({i18n("No access"), i18n("Read access"), i18n("Write access"), i18n("Full access")});
    auto *label = new QLabel(i18n("Default access"), page);
    label->setBuddy(m_defaultRight);
    const QString whatsThis = i18n("<p>Default access rights for users.</p>") + rightsExplanation();
    label->setWhatsThis(whatsThis);
    m_defaultRight->setWhatsThis(whatsThis);
    row->addWidget(label);
    row->addWidget(m_defaultRight);
    row->addStretch(1);
    layout->addLayout(row);

    // activated() comes only from a choice by the user, so filling the box in updateRights() does
    // not count as a change.
    connect(m_defaultRight, QOverload<int>::of(&QComboBox::activated), this, &VelaPreferences::defaultChanged);
    return page;
}

// Two tabs, one for the colors and one for the fonts. The buttons hold the chosen values by
// themselves; the views see them only after storeChanges() has copied them into the settings.
QWidget *VelaPreferences::buildAppearancePage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *tabs = new QTabWidget(page);
    layout->addWidget(tabs);

    auto *colors = new QWidget(tabs);
    auto *colorGrid = new QGridLayout(colors);
    m_mainColor1 = colorButton(colors, "mainColor1");
    addRow(colorGrid, i18n("Main color 1"), m_mainColor1);
    m_mainColor2 = colorButton(colors, "mainColor2");
    addRow(colorGrid, i18n("Main color 2"), m_mainColor2);
    m_dayHour = colorButton(colors, "dayHour");
    addRow(colorGrid, i18n("Working hours"), m_dayHour);
    m_dayOffHour = colorButton(colors, "dayOffHour");
    addRow(colorGrid, i18n("Non-working hours"), m_dayOffHour);
    m_entryBackground = colorButton(colors, "entryBackground");
    addRow(colorGrid, i18n("Calendar entry background"), m_entryBackground);
    m_tentative = colorButton(colors, "tentative");
    addRow(colorGrid, i18n("Calendar entry tentative"), m_tentative);
    m_selection = colorButton(colors, "selection");
    addRow(colorGrid, i18n("Calendar selection"), m_selection);
    // The row after the last one takes the spare height, so the color rows stay together at the
    // top.
    colorGrid->setRowStretch(colorGrid->rowCount(), 1);
    colorGrid->setColumnStretch(2, 1);
    tabs->addTab(colors, i18n("Colors"));

    auto *fonts = new QWidget(tabs);
    auto *fontGrid = new QGridLayout(fonts);
    m_calendarFont = new UxFontButton(fonts);
    m_calendarFont->setObjectName(QStringLiteral("calendarFont"));
    addRow(fontGrid, i18n("Calendar view headings"), m_calendarFont);
    m_entryFont = new UxFontButton(fonts);
    m_entryFont->setObjectName(QStringLiteral("entryFont"));
    addRow(fontGrid, i18n("Calendar entries"), m_entryFont);
    fontGrid->setRowStretch(fontGrid->rowCount(), 1);
    // Unlike on the color tab, the control column itself stretches here, which gives the font
    // buttons the full width.
    fontGrid->setColumnStretch(1, 1);
    tabs->addTab(fonts, i18n("Fonts"));
    return page;
}

// Each reminder type has a check box, and the sound and the program also have a file field that
// follows its box. The slots connected at the end keep field and label enabled only while the box
// is ticked.
QWidget *VelaPreferences::buildReminderPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    m_reminderDefault = new VelaReminderWidget(page, false);
    m_reminderDefault->setObjectName(QStringLiteral("reminderDefault"));
    addRow(grid, i18n("Default reminder"), m_reminderDefault, i18n("Default reminder time for new events and tasks."));
    grid->setColumnStretch(2, 1);

    auto *group = new QGroupBox(i18n("Reminder types"), page);
    auto *types = new QGridLayout(group);
    m_doReminderDialog = addCheckRow(types, group, "doReminderDialog", i18n("Open Reminder dialog"), i18n("Enable to open Reminder dialog as the reminder."));
    m_doReminderSound = addCheckRow(types, group, "doReminderSound", i18n("Play sound"), i18n("Enable to play a sound as the reminder."));
    m_reminderSound = new UxFileEdit(i18n("Reminder sound file"), UxFileEdit::Open, group);
    m_reminderSound->setObjectName(QStringLiteral("reminderSound"));
    // Gives "WAV files (*.wav);;AU files (*.au);;All files (*)" in Qt's filter syntax. Only the
    // wording is translated; the patterns and separators stay outside i18n(), so a translation
    // cannot break them.
    m_reminderSound->setFilter(i18n("WAV files") + QStringLiteral(" (*.wav);;") + i18n("AU files") + QStringLiteral(" (*.au);;") + i18n("All files")
                               + QStringLiteral(" (*)"));
    m_reminderSoundLabel = addRow(types, i18n("Sound file"), m_reminderSound);
    m_doReminderExec =
        addCheckRow(types, group, "doReminderExec", i18n("Run executable program"), i18n("Enable to run an executable program as the reminder."));
    m_reminderExec = new UxFileEdit(i18n("Reminder executable file"), UxFileEdit::Open, group);
    m_reminderExec->setObjectName(QStringLiteral("reminderExec"));
    m_reminderExecLabel = addRow(types, i18n("Executable file"), m_reminderExec);
    types->setColumnStretch(1, 1);
    layout->addWidget(group);
    layout->addStretch(1);

    connect(m_doReminderSound, &QCheckBox::toggled, this, &VelaPreferences::reminderSoundClicked);
    connect(m_doReminderExec, &QCheckBox::toggled, this, &VelaPreferences::reminderExecClicked);
    return page;
}

// Working hours, work days, automatic saving and the tray option. That the day ends after it
// begins is not enforced while editing, only in storeChanges(), so the two times can be changed in
// either order.
QWidget *VelaPreferences::buildMiscPage()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    m_workdayBegin = new UxTimeInput(page);
    m_workdayBegin->setObjectName(QStringLiteral("workdayBegin"));
    addRow(grid, i18n("Work day begins at"), m_workdayBegin, i18n("Time when your work day begins."));
    m_workdayEnd = new UxTimeInput(page);
    m_workdayEnd->setObjectName(QStringLiteral("workdayEnd"));
    addRow(grid, i18n("Work day ends at"), m_workdayEnd, i18n("Time when your work day ends."));
    grid->setColumnStretch(2, 1);

    auto *days = new QGroupBox(i18n("Work days"), page);
    days->setWhatsThis(i18n("Weekly work days."));
    auto *daysLayout = new QVBoxLayout(days);
    // One box per day, addressed as 1 to 7 by updateData(), which unticks them all before it sets
    // the stored days.
    m_workdays = new VelaWeekDayWidget(days);
    m_workdays->setObjectName(QStringLiteral("workdays"));
    m_workdays->setWhatsThis(i18n("Weekly work days."));
    daysLayout->addWidget(m_workdays);
    layout->addWidget(days);

    auto *saving = new QGroupBox(i18n("Auto saving"), page);
    auto *savingGrid = new QGridLayout(saving);
    m_autoSave = addCheckRow(savingGrid,
                             saving,
                             "autoSave",
                             i18n("Enable auto saving of calendar contents"),
                             i18n("This will enable automatic saving of your calendar file."));
    m_autoSaveInterval = intervalBox(saving, "autoSaveInterval");
    m_autoSaveIntervalLabel = addRow(savingGrid, i18n("Auto save interval"), m_autoSaveInterval, i18n("Minutes between automatic save actions."));
    savingGrid->setColumnStretch(2, 1);
    layout->addWidget(saving);

    // A grid of its own, since the option stands below the groups and belongs to none of them.
    auto *dockGrid = new QGridLayout;
    m_dock = addCheckRow(dockGrid,
                         page,
                         "dock",
                         i18n("Dock to system tray when minimized"),
                         i18n("This will enable docking to system tray. Applications in system tray will automatically start after log-on."));
    dockGrid->setColumnStretch(2, 1);
    layout->addLayout(dockGrid);
    layout->addStretch(1);

    connect(m_autoSave, &QCheckBox::toggled, this, &VelaPreferences::autosaveClicked);
    return page;
}

// Brings every control back to the stored settings and forgets the rights loaded before. To be
// called before each opening: the dialog can be shown again after Cancel, and anything typed then
// would otherwise still be there.
void VelaPreferences::updateData()
{
    const VelaSettings *s = m_app ? m_app->getSettings() : nullptr;
    VELA_ASSERT(s);
    if (!s)
        return;

    m_server->setText(s->server);
    m_port->setText(QString::number(s->port));
    m_user->setText(s->user);
    // A password typed before and not stored is not kept for the next opening.
    m_password->clear();
    m_autoSync->setChecked(s->autoSync);
    m_autoSyncInterval->setValue(s->autoSyncInterval);
    // Called by hand because toggled() is only emitted on a change. With the option off on the
    // first opening, the box is already unticked, no signal comes, and the interval would stay
    // enabled.
    autosyncClicked();

    // The rights are fetched anew for each opening. With both flags cleared, the next visit to the
    // rights page sends a request, and m_rightsChanged being false keeps storeChanges() from
    // sending a list nobody has edited.
    clearRightsTable();
    m_rightsTable->setEnabled(false);
    // Until the server has said what the default is, there is nothing to change.
    m_defaultRight->setEnabled(false);
    m_loadedRights.clear();
    m_rightsChanged = false;
    m_rightsLoaded = false;
    m_rightsRequested = false;
    // If the rights page is already the current one, no page change will be signalled, so the
    // request has to be started from here.
    if (currentPage() == m_pages[RightsPage]) {
        if (isVisible()) {
            pageChange(m_pages[RightsPage]->widget());
        } else {
            // Any error box belongs over the dialog, which shows right after filling.
            QTimer::singleShot(0, this, [this]() {
                if (currentPage() == m_pages[RightsPage])
                    pageChange(m_pages[RightsPage]->widget());
            });
        }
    }

    m_mainColor1->setColor(s->mainColor1);
    m_mainColor2->setColor(s->mainColor2);
    m_dayHour->setColor(s->dayHour);
    m_dayOffHour->setColor(s->dayOffHour);
    m_entryBackground->setColor(s->entryBackground);
    m_tentative->setColor(s->tentative);
    m_selection->setColor(s->selection);
    m_calendarFont->setFont(s->calendarFont);
    m_entryFont->setFont(s->entryFont);

    // A negative value is taken as 0; converted straight to ulong, -1 would become the largest
    // number the type holds.
    m_reminderDefault->setReminder(ulong(qMax(0, s->reminderDefault)));
    m_doReminderDialog->setChecked(s->doReminderDialog);
    m_doReminderSound->setChecked(s->doReminderSound);
    // The file fields ignore an empty location; what was typed and cancelled must go as well.
    m_reminderSound->getLineEdit()->clear();
    m_reminderSound->setURL(s->reminderSound);
    // Needed for the same reason as autosyncClicked() above: an unchanged box emits no signal.
    reminderSoundClicked();
    m_doReminderExec->setChecked(s->doReminderExec);
    m_reminderExec->getLineEdit()->clear();
    m_reminderExec->setURL(s->reminderExec);
    reminderExecClicked();

    m_workdayBegin->setTime(s->workdayBegin);
    m_workdayEnd->setTime(s->workdayEnd);
    for (int day = 1; day <= 7; ++day)
        m_workdays->getBox(day)->setChecked(false);
    // The loop above has unticked all seven days, so a day ticked and then cancelled cannot
    // survive, whatever setList() does with days not in the list.
    m_workdays->setList(s->workdays);
    m_autoSave->setChecked(s->autoSave);
    m_autoSaveInterval->setValue(s->autoSaveInterval);
    m_autoSaveSync->setChecked(s->autoSaveSync);
    autosaveClicked();
    m_dock->setChecked(s->dock);

    // A dialog button that kept the focus from the last opening would become the default again.
    button(QDialogButtonBox::Cancel)->setDefault(true);
    // A field that already has the focus keeps it. Without any focus, or with it on a push button,
    // the first control of the page gets it, so that Cancel remains the default.
    if (!focusWidget() || qobject_cast<QPushButton *>(focusWidget()))
        focusFirstControl();
}

// Puts the focus on the first usable control of the current page. Nothing happens if that control
// is disabled.
void VelaPreferences::focusFirstControl()
{
    // Must be in the order of the Page values, as the loop uses one index for both arrays.
    QWidget *first[] = {m_server, m_rightsTable, m_mainColor1, m_reminderDefault->getNumber(), m_workdayBegin};
    for (int i = 0; i < 5; ++i) {
        if (currentPage() == m_pages[i]) {
            QWidget *target = first[i];
            if (i == RightsPage && !target->isEnabled())
                target = m_defaultRight;
            // While the rights are still awaited, the table and the default box are both disabled,
            // and the focus is left where it is.
            if (target->isEnabled())
                target->setFocus();
            return;
        }
    }
}

// Tells why storing was refused. The page is switched first, so the user sees the control
// concerned behind the message, and the focus is set after the box is closed, since the box takes
// it while open.
void VelaPreferences::refuse(Page where, QWidget *control, const QString &text)
{
    setCurrentPage(m_pages[where]);
    KMessageBox::error(this, text);
    if (control)
        control->setFocus();
}

// Checks everything, has a new password confirmed, sends changed rights and then writes the
// settings. Returns false if it stopped before that, with the settings untouched; slotOk() then
// keeps the dialog open.
bool VelaPreferences::storeChanges()
{
    VelaSettings *s = m_app ? m_app->getSettings() : nullptr;
    VELA_ASSERT(s);
    if (!s)
        return false;

    // Everything that can be refused is checked before the password is confirmed or a right is sent.
    bool portOk = false;
    const int port = m_port->text().trimmed().toInt(&portOk);
    // An empty field or one with other characters fails in toInt() and is refused like a number
    // out of range. 65535 passes, 65536 does not.
    if (!portOk || port < 1 || port > 65535) {
        refuse(ServerPage, m_port, i18n("The network port must be a number from 1 to 65535."));
        return false;
    }
    // Equal times are refused too: a day from 08:00 to 08:00 would have no length.
    if (m_workdayEnd->time() <= m_workdayBegin->time()) {
        refuse(MiscPage, m_workdayEnd, i18n("The work day must end after it begins."));
        return false;
    }
    // A missing file matters only while its reminder type is ticked; an unticked type may keep an
    // empty location.
    if (m_doReminderSound->isChecked() && m_reminderSound->getURL().isEmpty()) {
        refuse(ReminderPage, m_reminderSound->getLineEdit(), i18n("Choose the sound file to play as the reminder."));
        return false;
    }
    if (m_doReminderExec->isChecked() && m_reminderExec->getURL().isEmpty()) {
        refuse(ReminderPage, m_reminderExec->getLineEdit(), i18n("Choose the program to run as the reminder."));
        return false;
    }

    const QString typed = m_password->text();
    if (!typed.isEmpty()) {
        // Created on the first typed password and then used again, which is why its input has to
        // be cleared after each run.
        if (!m_passDialog)
            m_passDialog = new VelaPassword(this, 0);
        m_passDialog->setPass(UxSecurity::md5(typed), typed.length());
        // exec() runs an event loop of its own, in which this dialog can be deleted, for example
        // with its window. After that no member may be touched, so the method leaves at once.
        QPointer<VelaPreferences> self(this);
        const int result = m_passDialog->exec();
        if (!self)
            return false;
        // What was typed again is not kept in the hidden dialog either.
        m_passDialog->confirmEdit()->clear();
        if (result != QDialog::Accepted)
            return false;
    }

    // Rights the server has not sent are unknown: sending them would overwrite the stored ones.
    if (m_rightsChanged && m_rightsLoaded) {
        // Comes after the password confirmation, so cancelling that sends nothing. The flag is
        // cleared at once: pressing Apply and then Ok sends the list only once, unless it is
        // edited in between.
        m_app->netTask(VelaWire::SetUserRights, rightsData(), false);
        m_rightsChanged = false;
    }

    s->server = m_server->text().trimmed();
    s->port = port;
    s->user = m_user->text();
    // Uses the server and user stored just above, so it must follow them. With the password field
    // empty it is given no hash.
    m_app->signIn(typed.isEmpty() ? QString() : UxSecurity::md5(typed));
    // After Apply the dialog stays open; with the field emptied, a following Ok does not ask to
    // confirm the same password again.
    m_password->clear();

    s->autoSync = m_autoSync->isChecked();
    s->autoSyncInterval = m_autoSyncInterval->value();
    s->mainColor1 = m_mainColor1->color();
    s->mainColor2 = m_mainColor2->color();
    s->dayHour = m_dayHour->color();
    s->dayOffHour = m_dayOffHour->color();
    s->entryBackground = m_entryBackground->color();
    s->tentative = m_tentative->color();
    s->selection = m_selection->color();
    s->calendarFont = m_calendarFont->font();
    s->entryFont = m_entryFont->font();
    // These two colors have no button of their own on the Appearance page and follow the working
    // hours color and main color 1.
    s->dayHourAlt = s->dayHour;
    s->rulerColor = s->mainColor1;
    s->reminderDefault = int(m_reminderDefault->getReminder());
    s->doReminderDialog = m_doReminderDialog->isChecked();
    s->doReminderSound = m_doReminderSound->isChecked();
    // The location is stored even if the box is unticked, so the file is still there when the
    // reminder type is switched on again later.
    s->reminderSound = m_reminderSound->getURL();
    s->doReminderExec = m_doReminderExec->isChecked();
    s->reminderExec = m_reminderExec->getURL();
    s->workdayBegin = m_workdayBegin->time();
    s->workdayEnd = m_workdayEnd->time();
    s->workdays = m_workdays->getList();
    s->autoSave = m_autoSave->isChecked();
    s->autoSaveInterval = m_autoSaveInterval->value();
    s->autoSaveSync = m_autoSaveSync->isChecked();
    s->dock = m_dock->isChecked();
    // Stored at once, not at exit: windows opened meanwhile read the server, the user and the rest from there.
    m_app->savePreferences();

    // The window is refreshed only now that all settings are in place; the view is then given the
    // date it already shows. A window without a main view skips that step.
    m_app->updateAll();
    if (VelaMainView *view = m_app->getMainView())
        view->setDate(view->getDate());
    return true;
}

// Writes one right element per line: first the default under id 0, then the accounts in the table,
// then the loaded accounts the table did not show. With rights loaded for 0, 5 and 9 and only
// account 5 in the table, 0 and 5 come from the controls and 9 from m_loadedRights.
QString VelaPreferences::rightsData() const
{
    QString text = QStringLiteral("<right id=\"0\" right=\"%1\"/>\n").arg(m_defaultRight->currentIndex() + VelaWire::NoAccess);
    QSet<quint32> shown;
    // m_cells and m_cellIds run in parallel: entry i of one belongs to entry i of the other.
    // updateRights() appends to both together and clearRightsTable() empties both.
    for (int i = 0; i < m_cells.count(); ++i) {
        text += QStringLiteral("<right id=\"%1\" right=\"%2\"/>\n")
                    .arg(m_cellIds.at(i))
                    .arg(qBound(int(VelaWire::DefaultLevel), m_cells.at(i)->currentIndex(), int(VelaWire::FullAccess)));
        // Remembers the ids already written, so that the loop below does not add a second element
        // for the same account.
        shown.insert(m_cellIds.at(i));
    }
    // The server replaces the whole list: accounts missing from the table keep what they had.
    const quint32 own = ownId();
    for (auto it = m_loadedRights.cbegin(); it != m_loadedRights.cend(); ++it) {
        // Id 0 was written first from the default box, and the user's own account is never listed,
        // just as updateRights() leaves it out of the table.
        if (it.key() != 0 && it.key() != own && !shown.contains(it.key()))
            text += QStringLiteral("<right id=\"%1\" right=\"%2\"/>\n")
                        .arg(it.key())
                        .arg(qBound(int(VelaWire::DefaultLevel), it.value(), int(VelaWire::FullAccess)));
    }
    return text;
}

// The id of the user whose rights are edited. With origUserid 12 and a document of user 30 the
// result is 12; with origUserid 0 it is the document's 30. Without a window it is 0.
quint32 VelaPreferences::ownId() const
{
    if (!m_app)
        return 0;
    // In a window on another user's calendar the document's id is that user's; the rights are always one's own.
    const quint32 orig = m_app->getSettings()->origUserid;
    return orig ? orig : m_app->getDocument()->getUserId();
}

// Closes the dialog only if everything was stored. It calls the base class directly, because
// accept() of this class leads back here and would never end.
void VelaPreferences::slotOk()
{
    if (storeChanges())
        KPageDialog::accept();
}

// The result is not needed: the dialog stays open either way, and a refused value has already been
// reported by refuse().
void VelaPreferences::slotApply()
{
    storeChanges();
}

// The Ok button ends up in this virtual method, so overriding it puts the checks of storeChanges()
// before the dialog can close.
void VelaPreferences::accept()
{
    slotOk();
}

// Cancel, Escape and closing the window come through here. The typed password is dropped at once
// and does not wait in the hidden dialog for the next updateData(), which resets the other
// controls.
void VelaPreferences::reject()
{
    m_password->clear();
    KPageDialog::reject();
}

// Loads the rights on the first visit to their page, so opening the dialog for other settings
// needs no request. A null page is ignored, and the two flags stop a second request while one is
// open or after the reply has come.
void VelaPreferences::pageChange(QWidget *page)
{
    if (page && page == m_pages[RightsPage]->widget() && !m_rightsLoaded && !m_rightsRequested)
        requestRights();
}

// Queues the request and returns; the table is filled later, when rightsReady calls
// updateRights().
void VelaPreferences::requestRights()
{
    if (!m_app)
        return;
    // The document has no user id yet. m_rightsRequested stays false here, so the message appears
    // again on the next visit to the page, and after a synchronisation the request goes out.
    if (m_app->getDocument()->getUserId() == 0) {
        KMessageBox::error(this, i18n("You must synchronize once before setting rights to your calendar."));
        return;
    }
    m_rightsRequested = true;
    m_app->netTask(VelaWire::GetUserRights, QString(), false);
}

// The lists hold plain pointers to combo boxes that belong to the table and go away with its rows.
// They are emptied first, so no pointer to a deleted box is left in them.
void VelaPreferences::clearRightsTable()
{
    m_cells.clear();
    m_cellIds.clear();
    m_rights->setRowCount(0);
}

// Rebuilds the whole page from the document's rights and the window's accounts. It can run more
// than once per opening, as an account list may arrive after the rights, so it starts from an
// empty table.
void VelaPreferences::updateRights()
{
    if (!m_app)
        return;
    clearRightsTable();
    const QMap<quint32, int> rights = m_app->getDocument()->getRights();
    // Kept in full, including accounts that get no row below, because rightsData() has to send
    // those back unchanged.
    m_loadedRights = rights;
    // Clamped to the levels the box offers, then shifted to its index: the level
    // VelaWire::NoAccess becomes index 0. Without an entry for id 0 the box keeps its index.
    if (rights.contains(0))
        m_defaultRight->setCurrentIndex(qBound(int(VelaWire::NoAccess), rights.value(0), int(VelaWire::FullAccess)) - VelaWire::NoAccess);

    const VelaAccountList *accounts = m_app->getAccounts();
    // With no more than one account there is nobody else to give rights to, so no rows are made
    // and the table is not enabled; the default can still be set.
    if (accounts->count() > 1) {
        const QStringList choices = cellChoices();
        const quint32 own = ownId();
        for (const VelaAccount *account : *accounts) {
            if (!account || account->id == own)
                continue;
            auto *name = new QStandardItem(account->name);
            name->setFlags(Qt::ItemIsEnabled);
            // The row is added before name->row() is used below, since an item outside a model has
            // no row. The second item is empty and only makes the place for the combo box.
            m_rights->appendRow({name, new QStandardItem});
            auto *cell = new QComboBox;
            cell->addItems(choices);
            // An account the server sent no right for gets 0, which shows as "Default". A level
            // outside 0 to 4, such as 7, is shown as "Default" too.
            const int level = rights.value(account->id, 0);
            cell->setCurrentIndex(level >= 0 && level <= 4 ? level : 0);
            // Only a choice by the user emits activated(), so setting the index above marks
            // nothing as changed. The row is looked up when the signal comes, not when the box is
            // made.
            connect(cell, QOverload<int>::of(&QComboBox::activated), this, [this, cell]() {
                tableChanged(m_cells.indexOf(cell), 1);
            });
            // The table takes ownership of the box, so it is not deleted by hand anywhere.
            m_rightsTable->setIndexWidget(m_rights->index(name->row(), 1), cell);
            m_cells << cell;
            m_cellIds << account->id;
        }
        // The header cannot measure cell widgets itself.
        int width = m_rightsTable->horizontalHeader()->sectionSizeHint(1);
        // Starts from the header's own width and grows to the widest box: a header of 90 with
        // boxes of 110 and 130 gives 130.
        for (const QComboBox *cell : qAsConst(m_cells))
            width = qMax(width, cell->sizeHint().width());
        m_rightsTable->horizontalHeader()->resizeSection(1, width);
        m_rightsTable->setEnabled(true);
    }
    m_defaultRight->setEnabled(true);
    // From now on storeChanges() may send edited rights, and another visit to the page makes no
    // new request until updateData() resets the flag.
    m_rightsLoaded = true;
    m_rightsRequested = false;
}

// Only the fact that something was changed matters, as rightsData() reads all the boxes anyway.
// The flag also keeps a late account list from rebuilding the table over the user's edits.
void VelaPreferences::tableChanged(int row, int col)
{
    Q_UNUSED(row);
    Q_UNUSED(col);
    m_rightsChanged = true;
}

// Shares its flag with the table, because the default is sent in the same list as the single
// rights.
void VelaPreferences::defaultChanged(int index)
{
    Q_UNUSED(index);
    m_rightsChanged = true;
}

// Reads the state from the box rather than from the signal, so updateData() can call it without an
// argument. The interval keeps its value while disabled and is still stored.
void VelaPreferences::autosyncClicked()
{
    const bool on = m_autoSync->isChecked();
    m_autoSyncIntervalLabel->setEnabled(on);
    m_autoSyncInterval->setEnabled(on);
}

// Concerns only the timed saving. Saving after a synchronisation is a separate option on the
// server page and does not depend on this box.
void VelaPreferences::autosaveClicked()
{
    const bool on = m_autoSave->isChecked();
    m_autoSaveIntervalLabel->setEnabled(on);
    m_autoSaveInterval->setEnabled(on);
}

// A disabled sound file keeps its text, so unticking and ticking the box again loses nothing.
void VelaPreferences::reminderSoundClicked()
{
    const bool on = m_doReminderSound->isChecked();
    m_reminderSoundLabel->setEnabled(on);
    m_reminderSound->setEnabled(on);
}

// Works like reminderSoundClicked(), for the program's file field; the two types can be on at the
// same time.
void VelaPreferences::reminderExecClicked()
{
    const bool on = m_doReminderExec->isChecked();
    m_reminderExecLabel->setEnabled(on);
    m_reminderExec->setEnabled(on);
}
