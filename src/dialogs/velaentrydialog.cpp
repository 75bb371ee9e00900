// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velaentrydialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

#include <KComboBox>
#include <KContacts/Addressee>
#include <KHelpClient>
#include <KLineEdit>
#include <KLocalizedString>
#include <KPageWidgetItem>
#include <KTextEdit>

#include "dialogs/velaaddressbook.h"
#include "dialogs/velaentrydialoghost.h"
#include "dialogs/velaentryrecurdialog.h"
#include "dialogs/velafindtimedialog.h"
#include "dialogs/velanewaccount.h"
#include "dialogs/velapersonlist.h"
#include "dialogs/velapersonlistitem.h"
#include "document/veladoc.h"
#include "model/velaassert.h"
#include "model/velawire.h"
#include "widgets/uxdatetimewidget.h"
#include "widgets/velareminderwidget.h"

namespace
{
/// The theme's arrow icon, or the style's own arrow where the theme has none.
void setArrow(QToolButton *button, const QString &iconName, Qt::ArrowType fallback)
{
    const QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull())
        button->setArrowType(fallback);
    else
        button->setIcon(icon);
}
}

// Fills the controls from the entry and writes nothing to it; updateData() does that on Apply or
// OK. m_isEvent is set before the pages are built because they branch on it. A task gets no
// attendees page, which is why slotListChanged(), getAccounts() and slotAccountsReady() test for
// its widgets.
VelaEntryDialog::VelaEntryDialog(VelaEntryDialogHost *host, VelaEntry *entry, QWidget *parent)
    : KPageDialog(parent)
    , m_host(host)
    , m_doc(host ? host->getDocument() : nullptr)
    , m_entry(entry)
    , m_isEvent(entry && entry->type == VelaWire::Event)
{
    VELA_ASSERT(host && m_doc && entry);
    setModal(true);
    setFaceType(KPageDialog::Tabbed);
    setStandardButtons(QDialogButtonBox::Help | QDialogButtonBox::Ok | QDialogButtonBox::Apply | QDialogButtonBox::Cancel);
    button(QDialogButtonBox::Ok)->setDefault(true);
    // Apply needs its own connection, since a button box does not report it as accepted. OK and
    // Cancel arrive through the overridden accept() and reject().
    connect(button(QDialogButtonBox::Apply), &QPushButton::clicked, this, &VelaEntryDialog::slotApply);
    m_helpTopic = m_isEvent ? QStringLiteral("kapp-event-dialog") : QStringLiteral("kapp-todo-dialog");
    connect(buttonBox(), &QDialogButtonBox::helpRequested, this, [this] {
        KHelpClient::invokeHelp(m_helpTopic);
    });

    const QString caption = m_isEvent ? i18n("Event") : i18n("To-Do task");
    setWindowTitle(caption);
    KPageWidgetItem *mainPage = addPage(buildMainPage(), caption);
    setCurrentPage(mainPage);
    if (m_isEvent)
        m_attendeesPage = addPage(buildAttendeesPage(), i18n("Attendees"));

    // The box was ticked before its signal was connected, so the slot is called once by hand to
    // set the button's state and the rule's sentence.
    if (m_recurring)
        slotRecurring(m_recurring->isChecked());
    updateConflicts();
}

VelaEntryDialog::~VelaEntryDialog() = default;

// Builds a grid of four columns that events and tasks share. Controls that belong to the other
// kind are not created, so code that runs for both kinds must check m_isEvent or the pointer
// before it uses one.
QWidget *VelaEntryDialog::buildMainPage()
{
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);

    // Row 0: title
    auto *titleLabel = new QLabel(i18n("Title"), page);
    m_title = new KLineEdit(m_entry->title, page);
    m_title->setWhatsThis(i18n("Short title for the entry."));
    titleLabel->setBuddy(m_title);
    grid->addWidget(titleLabel, 0, 0);
    grid->addWidget(m_title, 0, 1, 1, 3);

    // Row 1: start
    grid->addWidget(new QLabel(i18n("Start time"), page), 1, 0);
    m_start = new UxDateTimeWidget(page);
    // A start default of 0:00 and the end default of 23:59 below together span a whole day.
    m_start->setDefaultTime(QTime(0, 0));
    m_start->setDateTime(m_entry->start);
    m_start->hideTime(m_entry->notime);
    m_start->setWhatsThis(i18n("Start date (and optionally time) for the entry."));
    // Connected after the field is filled, because slotStartChanged() works on m_end, which does
    // not exist yet at this point.
    connect(m_start, &UxDateTimeWidget::dateChanged, this, &VelaEntryDialog::slotStartChanged);
    grid->addWidget(m_start, 1, 1, 1, 3);

    // Row 2: end; row 3: the overlap line of events, under the end field
    grid->addWidget(new QLabel(m_isEvent ? i18n("End time") : i18n("Due time"), page), 2, 0);
    m_end = new UxDateTimeWidget(page);
    m_end->setDefaultTime(QTime(23, 59));
    m_end->setDateTime(m_entry->end);
    m_end->hideTime(m_entry->notime);
    m_end->setWhatsThis(i18n("End date (and optionally time) for the entry."));
    grid->addWidget(m_end, 2, 1, 1, 3);
    if (m_isEvent) {
        m_conflicts = new QLabel(page);
        m_conflicts->setTextFormat(Qt::PlainText);
        m_conflicts->setWhatsThis(i18n("How many other events of this calendar overlap the chosen time. Point at the line to see their titles."));
        grid->addWidget(m_conflicts, 3, 1, 1, 3);
        connect(m_end, &UxDateTimeWidget::dateChanged, this, &VelaEntryDialog::updateConflicts);
    }

    // Row 4: recurrence or completion, and "No times"
    auto *optionsRow = new QHBoxLayout;
    if (m_isEvent) {
        m_recurring = new QCheckBox(i18n("Recurring event"), page);
        m_recurring->setChecked(m_entry->recurringtype != 0);
        m_recurring->setWhatsThis(i18n("Click the checkbox to indicate a recurring event."));
        connect(m_recurring, &QCheckBox::toggled, this, &VelaEntryDialog::slotRecurring);
        m_setRecurrence = new QPushButton(i18n("Set recurrence"), page);
        m_setRecurrence->setWhatsThis(i18n("Click to set recurrence for the event."));
        connect(m_setRecurrence, &QPushButton::clicked, this, &VelaEntryDialog::slotRecurDialog);
        optionsRow->addWidget(m_recurring);
        optionsRow->addWidget(m_setRecurrence);

        // Made together with the page and not at the first click: updateRecurrenceText() and
        // updateData() read the rule from its controls even if the user never opens it.
        m_recurDialog = new VelaEntryRecurDialog(m_doc, m_entry, this);
        connect(m_recurDialog, &VelaEntryRecurDialog::ruleChanged, this, &VelaEntryDialog::updateRecurrenceText);
    } else {
        m_complete = new QCheckBox(i18n("Complete"), page);
        m_complete->setChecked(m_entry->complete);
        m_complete->setWhatsThis(i18n("Click the checkbox to indicate that the To-Do task is completed."));
        optionsRow->addWidget(m_complete);
    }
    optionsRow->addStretch(10);
    grid->addLayout(optionsRow, 4, 0, 1, 3);
    m_noTime = new QCheckBox(i18n("No times"), page);
    m_noTime->setChecked(m_entry->notime);
    m_noTime->setWhatsThis(i18n("Hide start and end time making the entry last whole day(s)."));
    connect(m_noTime, &QCheckBox::toggled, this, &VelaEntryDialog::slotNoTime);
    grid->addWidget(m_noTime, 4, 3);

    // Row 5: description
    m_description = new KTextEdit(page);
    m_description->setAcceptRichText(false);
    m_description->setPlainText(m_entry->description);
    m_description->setWhatsThis(i18n("A longer description for the event."));
    grid->addWidget(m_description, 5, 0, 1, 4);
    grid->setRowStretch(5, 1);

    // Row 6: access and show-time-as, or priority
    auto *detailsRow = new QHBoxLayout;
    if (m_isEvent) {
        auto *accessLabel = new QLabel(i18n("Access"), page);
        m_access = new KComboBox(page);
        m_access->addItems({VelaEntry::accessName(1), VelaEntry::accessName(2)});
        // Stored values count from 1 and the box from 0, so an access of 2 selects index 1. A
        // value outside the range is pulled to the nearest choice: 0 shows the first one, and
        // updateData() then stores 1.
        m_access->setCurrentIndex(qBound(0, m_entry->access - 1, 1));
        m_access->setWhatsThis(
            i18n("Access level limits the way other users may see your event<ul><li>Public access means that other users may read the event "
                 "info.<li>Private access will hide the event details from other users.</ul>"));
        accessLabel->setBuddy(m_access);
        auto *displayLabel = new QLabel(i18n("Show time as"), page);
        m_display = new KComboBox(page);
        m_display->addItems({VelaEntry::displayName(1), VelaEntry::displayName(2), VelaEntry::displayName(3)});
        // The same shift as for the access, with three choices: a stored 3 selects index 2.
        m_display->setCurrentIndex(qBound(0, m_entry->display - 1, 2));
        m_display->setWhatsThis(
            i18n("Governs the event is displayed<ul><li>Busy means other users see the event time as unavailable.<li>Tentative means that you are not "
                 "necessarely attending the event.<li>Free means that other users see the event time as available.</ul>"));
        displayLabel->setBuddy(m_display);
        detailsRow->addWidget(accessLabel);
        detailsRow->addWidget(m_access);
        detailsRow->addStretch(10);
        detailsRow->addWidget(displayLabel);
        detailsRow->addWidget(m_display);
    } else {
        auto *priorityLabel = new QLabel(i18n("Priority"), page);
        m_priority = new QSpinBox(page);
        // The range comes before the value, which the spin box clamps to it: a stored priority of
        // 0 shows as 1 and is saved as 1.
        m_priority->setRange(1, 9);
        m_priority->setValue(m_entry->priority);
        m_priority->setWhatsThis(i18n("Task priority in relation to other tasks. 1 means very important, 9 means unimportant."));
        priorityLabel->setBuddy(m_priority);
        detailsRow->addWidget(priorityLabel);
        detailsRow->addWidget(m_priority);
        detailsRow->addStretch(10);
    }
    grid->addLayout(detailsRow, 6, 0, 1, 4);

    // Row 7: reminder
    m_reminder = new VelaReminderWidget(page, true);
    m_reminder->setWhatsThis(i18n("Set a reminder to alert you some minutes, hours or days before the start time."));
    // A reminder of 0 means that the entry has none; the host's default is handed to the widget in
    // that case.
    if (m_entry->reminder != 0)
        m_reminder->setReminder(m_entry->reminder);
    else
        m_reminder->setDefault(m_host ? m_host->getReminderDefault() : 0);
    grid->addWidget(m_reminder, 7, 0, 1, 4);

    // Row 8: the sentence of the recurrence rule
    if (m_isEvent) {
        m_recurrenceText = new QLabel(page);
        m_recurrenceText->setTextFormat(Qt::PlainText);
        m_recurrenceText->setWordWrap(true);
        m_recurrenceText->setWhatsThis(i18n("The recurrence rule of the event in words."));
        grid->addWidget(m_recurrenceText, 8, 0, 1, 4);
    }
    return page;
}

// Creates one of the three lists on the right. Attendees and optional attendees pass mode 1,
// resources mode 2. Any change to such a list leads to slotListChanged(), which keeps the planner
// button in step.
VelaPersonList *VelaEntryDialog::makeTargetList(QWidget *parent, int mode)
{
    auto *list = new VelaPersonList(parent, mode, true);
    list->setDocument(m_doc);
    list->setFixedSize(180, 122);
    list->setWhatsThis(
        i18n("Attendee statuses:<table><tr><td><img src=\"yes.png\"></td><td>Invitation accepted</tr><tr><td><img src=\"tentative.png\"></td><td>Invitation "
             "tentatively accepted</tr><tr><td><img src=\"no.png\"></td><td>Invitation declined</tr></table>If no icon appears before the user name, the "
             "user has not yet answered to the invitation or is not Orvia user."));
    connect(list, &VelaPersonList::listChanged, this, &VelaEntryDialog::slotListChanged);
    return list;
}

// Builds the source list on the left, the three target lists on the right and the arrow buttons
// between them, and then fills the lists. Filling comes last because it needs all the lists and
// their connections.
QWidget *VelaEntryDialog::buildAttendeesPage()
{
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(0, 0, 0, 0);

    grid->addWidget(new QLabel(i18n("Addressbook"), page), 0, 0, 1, 2);
    m_plannerButton = new QPushButton(i18n("&Meeting Planner"), page);
    m_plannerButton->setToolTip(i18n("Locate a free meeting time with Meeting Planner"));
    m_plannerButton->setWhatsThis(i18n("Opens the meeting planner, which shows when the chosen attendees and resources are busy and finds a free time."));
    connect(m_plannerButton, &QPushButton::clicked, this, &VelaEntryDialog::slotFindDialog);
    grid->addWidget(m_plannerButton, 0, 2);

    m_sourceType = new KComboBox(page);
    m_sourceType->addItems({i18n("Orvia"), i18n("KDE Addressbook")});
    m_sourceType->setWhatsThis(i18n("Choose the persons and resources from the server's users or from the desktop address book."));
    // activated() reports choices of the user only; code that changes the index must call
    // slotSourceType() itself.
    connect(m_sourceType, QOverload<int>::of(&KComboBox::activated), this, &VelaEntryDialog::slotSourceType);
    grid->addWidget(m_sourceType, 1, 0);

    m_sourceList = new VelaPersonList(page, 0, true);
    m_sourceList->setDocument(m_doc);
    m_sourceList->setAcceptDuplicates(true);
    m_sourceList->setFixedWidth(180);
    m_sourceList->setWhatsThis(
        i18n("Account types:<table><tr><td><img src=\"person.png\"></td><td>Person account</tr><tr><td><img src=\"resource.png\"></td><td>Resource "
             "account</tr></table>"));
    grid->addWidget(m_sourceList, 2, 0, 5, 1);

    m_newAttendeeButton = new QPushButton(i18n("New &Attendee"), page);
    m_newAttendeeButton->setToolTip(i18n("Create a new attendee."));
    m_newAttendeeButton->setWhatsThis(i18n("Type the name and e-mail address of a person who is not in the lists yet."));
    connect(m_newAttendeeButton, &QPushButton::clicked, this, &VelaEntryDialog::slotNewAddress);
    grid->addWidget(m_newAttendeeButton, 7, 0);

    m_attendees = makeTargetList(page, 1);
    m_optional = makeTargetList(page, 1);
    m_resources = makeTargetList(page, 2);
    // Each list gets to know the others, because moveTo() and slotNewAddress() ask checkBuddies()
    // of the target alone whether a person has been chosen in another role.
    const QList<VelaPersonList *> targets{m_attendees, m_optional, m_resources};
    for (VelaPersonList *list : targets) {
        for (VelaPersonList *other : targets)
            list->addBuddy(other);
    }

    // Describes one target list with its two buttons, so that one loop can build all three groups.
    // The buttons are created in that loop, hence the pointers to the member pointers they are
    // stored in.
    struct Column {
        VelaPersonList *list;
        QString title;
        QString toHelp;
        QString fromHelp;
        QToolButton **to;
        QToolButton **from;
        void (VelaEntryDialog::*toSlot)();
        void (VelaEntryDialog::*fromSlot)();
        int row;
    };
    // The table copies the list pointers, so it must come after the lists are made. The rows are
    // 2, 4 and 6 because each list has its heading in the row above it.
    const Column columns[] = {
        {m_attendees,
         i18n("Attendees"),
         i18n("Adds the person selected on the left to the attendees."),
         i18n("Removes the selected attendee."),
         &m_toAtt,
         &m_fromAtt,
         &VelaEntryDialog::slotToAttClicked,
         &VelaEntryDialog::slotFromAttClicked,
         2},
        {m_optional,
         i18n("Optional attendees"),
         i18n("Adds the person selected on the left to the optional attendees."),
         i18n("Removes the selected optional attendee."),
         &m_toOpt,
         &m_fromOpt,
         &VelaEntryDialog::slotToOptClicked,
         &VelaEntryDialog::slotFromOptClicked,
         4},
        {m_resources,
         i18n("Resources"),
         i18n("Adds the resource selected on the left to the resources."),
         i18n("Removes the selected resource."),
         &m_toRes,
         &m_fromRes,
         &VelaEntryDialog::slotToResClicked,
         &VelaEntryDialog::slotFromResClicked,
         6},
    };
    for (const Column &column : columns) {
        auto *buttons = new QVBoxLayout;
        buttons->addStretch(1);
        *column.to = new QToolButton(page);
        setArrow(*column.to, QStringLiteral("go-next"), Qt::RightArrow);
        (*column.to)->setToolTip(column.toHelp);
        (*column.to)->setWhatsThis(column.toHelp);
        connect(*column.to, &QToolButton::clicked, this, column.toSlot);
        *column.from = new QToolButton(page);
        setArrow(*column.from, QStringLiteral("go-previous"), Qt::LeftArrow);
        (*column.from)->setToolTip(column.fromHelp);
        (*column.from)->setWhatsThis(column.fromHelp);
        connect(*column.from, &QToolButton::clicked, this, column.fromSlot);
        buttons->addWidget(*column.to);
        buttons->addWidget(*column.from);
        buttons->addStretch(1);
        grid->addLayout(buttons, column.row, 1);
        grid->addWidget(new QLabel(column.title, page), column.row - 1, 2);
        // The resources list in row 6 also covers row 7, where the button for a new attendee
        // stands on the left.
        grid->addWidget(column.list, column.row, 2, column.row == 6 ? 2 : 1, 1);
    }

    for (VelaPersonList *list : {m_sourceList, m_attendees, m_optional, m_resources}) {
        // The list is captured as well, since this signal does not say which list sent it. A list
        // that has just been cleared passes a null row on.
        connect(list, &QTreeWidget::itemSelectionChanged, this, [this, list] {
            slotSelectionChanged(list->getSelectedItem());
        });
    }

    // The box starts at index 0 without a signal, so the first fill is asked for here.
    slotSourceType(0);
    for (VelaAccount *account : std::as_const(m_entry->accounts)) {
        VelaPersonList *lists[VelaWire::AttendeeRoles] = {m_attendees, m_optional, m_resources};
        // The stored role is the index into the array, so the order of the lists must match that
        // of the roles, as it must in getAccounts(). The bounds are checked because the role comes
        // from the entry's data; an account outside them gets no row. The rows receive copies, so
        // changes in the lists leave the entry alone until it is saved.
        VelaPersonList *target = account->attendee >= 0 && account->attendee < VelaWire::AttendeeRoles ? lists[account->attendee] : nullptr;
        if (target)
            target->addItem(new VelaPersonListItem(target, new VelaAccount(account)));
    }
    // Needed for an entry without accounts too, where no row was added and the planner button must
    // start disabled.
    slotListChanged();
    return page;
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. They are left out so that the focus does not jump away from where the user was typing.
void VelaEntryDialog::showEvent(QShowEvent *event)
{
    KPageDialog::showEvent(event);
    if (!event->spontaneous())
        polish();
}

// Puts the cursor into the title of an entry that has none yet; otherwise the focus stays where Qt
// places it.
void VelaEntryDialog::polish()
{
    if (m_entry && m_entry->title.isEmpty())
        m_title->setFocus();
}

void VelaEntryDialog::slotNoTime(bool hide)
{
    m_start->hideTime(hide);
    m_end->hideTime(hide);
    updateConflicts();
}

void VelaEntryDialog::slotRecurring(bool on)
{
    if (m_setRecurrence)
        m_setRecurrence->setEnabled(on);
    updateRecurrenceText();
}

void VelaEntryDialog::slotRecurDialog()
{
    if (!m_recurDialog)
        return;
    // A new rule is proposed from the start as it now stands, until the user has seen the proposal.
    const QDate start = m_start->getDateTime().date();
    if (m_entry->recurringtype <= 0 && !m_recurDialogShown && start.isValid())
        m_recurDialog->proposeFrom(start);
    m_recurDialogShown = true;
    // show() does not wait, so no rule is read here. It is read when ruleChanged arrives, and
    // again by updateData().
    m_recurDialog->show();
    m_recurDialog->raise();
    m_recurDialog->activateWindow();
}

// The planner is created at the first use and then kept, so its signal is connected once.
// Accounts, entry and times are handed over at every opening, because they may have changed in
// between. The time it finds comes back through setDateTime().
void VelaEntryDialog::slotFindDialog()
{
    // The meeting planner takes the accounts as they stand, with their roles set.
    const VelaAccountList accounts = getAccounts(false);
    if (!m_findDialog) {
        m_findDialog = new VelaFindTimeDialog(m_entry, this);
        connect(m_findDialog, &VelaFindTimeDialog::dateTimeChosen, this, &VelaEntryDialog::setDateTime);
    }
    m_findDialog->setAccounts(accounts);
    m_findDialog->setEntry(m_entry);
    // The search starts from the times shown here, which need not be stored yet.
    m_findDialog->setTimes(m_start->getDateTime(), m_end->getDateTime(), m_noTime->isChecked());
    m_findDialog->show();
    m_findDialog->raise();
    m_findDialog->activateWindow();
}

// Keeps the length of the entry when its start moves later: from 10:00 to 11:30 with an end at
// 11:00, the hour between is added to the new start and the end becomes 12:30. A start moved
// earlier leaves the end alone, so the entry gets longer.
void VelaEntryDialog::slotStartChanged(const QDateTime &oldStart, const QDateTime &newStart)
{
    if (oldStart.isValid() && newStart.isValid() && oldStart < newStart) {
        const QDateTime end = m_end->getDateTime();
        if (end.isValid())
            m_end->setDateTime(newStart.addSecs(oldStart.secsTo(end)));
    }
    updateConflicts();
    updateRecurrenceText();
}

// The end is set after the start: should the new start make slotStartChanged() move the end, the
// chosen end still wins.
void VelaEntryDialog::setDateTime(const QDateTime &start, const QDateTime &end)
{
    m_start->setDateTime(start);
    m_end->setDateTime(end);
    updateConflicts();
    updateRecurrenceText();
}

// Compares by a temporary entry that carries just the two times, so they need not be stored yet.
// Without a document, with an invalid time or with a start after the end, the result is empty. It
// lists the document's own entries, not copies.
VelaEntryList VelaEntryDialog::findConflicts(const VelaDoc *doc, const VelaEntry *entry, const QDateTime &start, const QDateTime &end)
{
    VelaEntryList result;
    if (!doc || !start.isValid() || !end.isValid() || start > end)
        return result;
    VelaEntry probe;
    probe.start = start;
    probe.end = end;
    const VelaEntryList candidates = doc->getEntries(start.date(), 1, true, end.date());
    for (VelaEntry *candidate : candidates) {
        // The document may hold the edited entry already, and that would overlap with itself.
        if (candidate == entry || !candidate->isValid())
            continue;
        // The entry's own occurrences are not in its way.
        if (entry && candidate->isInstance() && candidate->parentId == entry->localid)
            continue;
        if (probe.overlap(candidate))
            result.append(candidate);
    }
    result.sort();
    return result;
}

// Counts from the times in the fields, not those of the entry, so it has to be called after each
// change to them. Tasks have no such line and return at once.
void VelaEntryDialog::updateConflicts()
{
    if (!m_conflicts)
        return;
    const VelaEntryList conflicts = findConflicts(m_doc, m_entry, m_start->getDateTime(), m_end->getDateTime());
    if (conflicts.isEmpty()) {
        m_conflicts->setText(i18n("No conflicts"));
        m_conflicts->setToolTip(QString());
        return;
    }
    m_conflicts->setText(i18np("Overlaps 1 event", "Overlaps %1 events", conflicts.size()));
    // The tool tip is rich text, for the line breaks between the titles, so each title is escaped:
    // "A<B" then shows as typed.
    QStringList titles;
    for (const VelaEntry *conflict : conflicts)
        titles.append(conflict->title.toHtmlEscaped());
    m_conflicts->setToolTip(QStringLiteral("<qt>") + titles.join(QStringLiteral("<br/>")) + QStringLiteral("</qt>"));
}

// Writes the rule into a temporary entry and asks that for its sentence, so the real entry keeps
// its old rule until updateData(). With the box unticked the line is emptied.
void VelaEntryDialog::updateRecurrenceText()
{
    if (!m_recurrenceText)
        return;
    if (!m_recurring->isChecked() || !m_recurDialog) {
        m_recurrenceText->clear();
        return;
    }
    // The sentence of the rule the controls describe, before it is stored.
    VelaEntry probe;
    probe.start = m_start->getDateTime();
    probe.end = m_end->getDateTime();
    m_recurDialog->writeRule(&probe);
    m_recurrenceText->setText(probe.getRecurrenceText());
}

// Checks everything before it stores anything: each return of false comes before beginChange(), so
// refused input leaves the entry as it was and no change open. After beginChange() there is no
// early return, and a new step must keep it so, or endChange() would be skipped.
bool VelaEntryDialog::updateData()
{
    const QDateTime end = m_end->getDateTime();
    const QDateTime start = m_start->getDateTime();
    if (!start.isValid() || !end.isValid()) {
        m_host->showInputError(this, i18n("Please enter a valid date and time."));
        return false;
    }
    if (start > end) {
        m_host->showInputError(this, i18n("Start time may not be later than end time."));
        return false;
    }
    // The rule counts only while the box is ticked, so an unfinished rule does not stop the user
    // from saving a single event.
    const bool recurring = m_isEvent && m_recurring->isChecked() && m_recurDialog;
    if (recurring && !m_recurDialog->isValidRule()) {
        m_host->showInputError(this, i18n("Please enter a valid end date for the recurrence."));
        return false;
    }

    // The first save of a new entry is recorded as its creation, later ones as edits. slotApply()
    // sets m_applied after this method returns, so a first Apply still counts as new.
    const bool made = m_new && !m_applied;
    const QList<quint32> entry = {m_entry->localid};
    // The entry's id goes into the first list when the entry existed before this change, and into
    // the second when the change creates it.
    m_doc->beginChange(made ? i18nc("@action undoable, %1 the entry's title", "New '%1'", m_title->text())
                            : i18nc("@action undoable, %1 the entry's title", "Edit '%1'", m_title->text()),
                       made ? QList<quint32>() : entry,
                       made ? entry : QList<quint32>());
    bool alarmUpdate = false;
    m_entry->setTitle(m_title->text());
    m_entry->setStart(start);
    m_entry->setEnd(end);
    m_entry->setDescription(m_description->toPlainText());

    m_entry->notime = m_noTime->isChecked();
    m_entry->uDirty(1);

    const quint32 reminder = quint32(m_reminder->getReminder());
    // Must run before the new value is assigned below. A changed reminder clears the fired mark,
    // since the old mark belongs to the old setting. Switching a reminder off counts as a change
    // too, so the alarm is updated then as well.
    if (m_entry->reminder != reminder) {
        alarmUpdate = true;
        m_entry->reminderfired = false;
        m_entry->uDirty(1);
    }
    // A reminder that keeps its value still needs the update, because the start it depends on may
    // have moved.
    if (reminder != 0)
        alarmUpdate = true;
    m_entry->reminder = reminder;
    m_entry->uDirty(1);

    if (m_isEvent) {
        // The occurrences share the old attendee records; they are rebuilt below.
        const VelaAccountList accounts = getAccounts(true);
        // The new records were copied from the list rows above, so the old ones can go now. They
        // are deleted only if the entry owns them; from here on it owns the copies.
        if (m_entry->ownsAccounts)
            qDeleteAll(m_entry->accounts);
        m_entry->accounts = accounts;
        m_entry->ownsAccounts = true;

        // Back from the box's count from 0 to the stored count from 1.
        m_entry->access = m_access->currentIndex() + 1;
        m_entry->uDirty(1);
        m_entry->display = m_display->currentIndex() + 1;
        m_entry->uDirty(1);

        if (recurring)
            m_recurDialog->writeRule(m_entry);
        else
            m_entry->clearRecurring();
        // Runs after the times, accounts and rule are in place. It is also needed when the rule
        // was cleared, because occurrences of the former rule may still exist.
        m_entry->updRecurrence();
    } else {
        m_entry->complete = m_complete->isChecked();
        m_entry->uDirty(1);
        m_entry->priority = m_priority->value();
        m_entry->uDirty(1);
    }

    if (alarmUpdate)
        m_doc->updateAlarm();
    // The views still hold the occurrences and attendee records just replaced;
    // they are rebuilt before the invitation question lets them paint again.
    m_doc->slotUpdateAllViews(nullptr);
    m_doc->endChange();
    // Comes after endChange(), so the change is complete and closed before the host deals with the
    // invitations.
    if (m_isEvent)
        m_host->informChanges(m_entry);
    return true;
}

// The dialog stays open and keeps the edit lock. m_applied tells showEntryDialog() not to delete a
// new entry if the user cancels afterwards.
void VelaEntryDialog::slotApply()
{
    if (updateData())
        m_applied = true;
}

// Refused input leaves the dialog open, with the lock held, so that the user can correct it.
void VelaEntryDialog::slotOk()
{
    if (!updateData())
        return;
    // The base class is named on purpose: accept() of this class calls slotOk() and would recurse
    // without end.
    KPageDialog::accept();
    m_host->setEditLock(false);
}

void VelaEntryDialog::slotCancel()
{
    // Nothing is written: the entry keeps its rule and the occurrences the views show.
    KPageDialog::reject();
    m_host->setEditLock(false);
}

void VelaEntryDialog::accept()
{
    slotOk();
}

// Escape and closing the window end up here as well as Cancel, so the edit lock is released on
// each of these ways out.
void VelaEntryDialog::reject()
{
    slotCancel();
}

// Type 0 lists the accounts of the host and type 1 the address book, which is read from disk again
// at each call. Any other value leaves the list empty.
void VelaEntryDialog::slotSourceType(int type)
{
    m_sourceList->clearItems();
    if (type == 0) {
        // Without an account list from the host, no rows are added; slotAccountsReady() can fill
        // them in later.
        if (VelaAccountList *accounts = m_host->getAccounts()) {
            for (VelaAccount *account : std::as_const(*accounts))
                m_sourceList->addItem(new VelaPersonListItem(m_sourceList, account));
        }
    } else if (type == 1) {
        const KContacts::Addressee::List addressees = VelaAddressBook::load();
        for (const KContacts::Addressee &addressee : addressees)
            m_sourceList->addItem(new VelaPersonListItem(m_sourceList, addressee));
    }
    // The sorted list would lay its new rows out in its next paint, which
    // covers only what changed (after a row was chosen, the first row), and
    // leave the old rows on screen: they are laid out and painted now.
    m_sourceList->doItemsLayout();
}

// Refills the list only while it shows the server's accounts, so somebody browsing the address
// book keeps their rows and selection.
void VelaEntryDialog::slotAccountsReady()
{
    if (m_sourceType && m_sourceType->currentIndex() == 0)
        slotSourceType(0);
}

// Adds the selected person to target and leaves the source row in place, so the same person can be
// picked again later. It does nothing if the type does not fit the list, or if the person is in
// this list or a sister list already. The new row gets its own copy of the account.
void VelaEntryDialog::moveTo(VelaPersonList *target)
{
    const VelaPersonListItem *row = m_sourceList->getSelectedItem();
    if (!row || !row->getAccount())
        return;
    const VelaAccount *account = row->getAccount();
    if (!target->checkType(account) || !target->checkBuddies(account) || target->containsAccount(account))
        return;
    target->addItem(new VelaPersonListItem(target, new VelaAccount(account)));
}

// Nothing is put back on the left, since moveTo() never took the person away there.
void VelaEntryDialog::moveFrom(VelaPersonList *list)
{
    if (VelaPersonListItem *row = list->getSelectedItem())
        list->removeItem(row);
}

// This and the five slots below take no parameters because the table in buildAttendeesPage() holds
// them as plain member pointers.
void VelaEntryDialog::slotToAttClicked()
{
    moveTo(m_attendees);
}

void VelaEntryDialog::slotFromAttClicked()
{
    moveFrom(m_attendees);
}

void VelaEntryDialog::slotToOptClicked()
{
    moveTo(m_optional);
}

void VelaEntryDialog::slotFromOptClicked()
{
    moveFrom(m_optional);
}

void VelaEntryDialog::slotToResClicked()
{
    moveTo(m_resources);
}

void VelaEntryDialog::slotFromResClicked()
{
    moveFrom(m_resources);
}

// The signal is connected as each list is made, so it could arrive before the others exist; the
// test covers that as well as the missing page of a task. One account in any of the lists is
// enough for the planner.
void VelaEntryDialog::slotListChanged()
{
    if (!m_plannerButton || !m_attendees || !m_optional || !m_resources)
        return;
    m_plannerButton->setEnabled(m_attendees->count() + m_optional->count() + m_resources->count() > 0);
}

// Lets one of the four lists at most have a selection. Clearing another list sends its own signal
// with a null row, and the return at the top ends the chain there.
void VelaEntryDialog::slotSelectionChanged(QTreeWidgetItem *row)
{
    if (!row)
        return;
    for (VelaPersonList *list : {m_sourceList, m_attendees, m_optional, m_resources}) {
        if (row->treeWidget() != list)
            list->clearSelection();
    }
}

void VelaEntryDialog::slotNewAddress()
{
    if (!m_newAccount)
        m_newAccount = new VelaNewAccount(this);
    if (m_newAccount->exec() != QDialog::Accepted)
        return;

    KContacts::Addressee addressee;
    addressee.setNameFromString(m_newAccount->getName());
    // setNameFromString() splits the name into its parts; the formatted name keeps it as typed.
    addressee.setFormattedName(m_newAccount->getName());
    if (!m_newAccount->getEmail().isEmpty()) {
        KContacts::Email email(m_newAccount->getEmail());
        // VelaAddressBook::contains() compares the preferred address, so the only one given is
        // marked as such.
        email.setPreferred(true);
        addressee.addEmail(email);
    }
    VelaPersonList *target = m_newAccount->getAddTo() == 1 ? m_optional : m_attendees;
    // The pointer frees the account if the person turns out to be listed already; release() hands
    // it to the new row otherwise.
    std::unique_ptr<VelaAccount> account(VelaPersonListItem::accountOf(addressee));
    // Somebody already chosen, here or in a sister list, is not added a second time.
    if (target->checkBuddies(account.get()) && !target->containsAccount(account.get()))
        target->addItem(new VelaPersonListItem(target, account.release()));

    // Independent of the lists: the contact is stored even if the person had been chosen before.
    if (m_newAccount->getStore()) {
        // A contact the address book has already is not written again.
        if (!VelaAddressBook::contains(addressee) && !VelaAddressBook::insert(addressee))
            m_host->showInputError(this, i18n("Cannot save the address book."));
        // Shows the address book so that the stored contact can be seen. Changing the index in
        // code does not send activated(), hence the direct call.
        m_sourceType->setCurrentIndex(1);
        slotSourceType(1);
    }
}

// Collects the three lists in the order of their roles. With copy set, the caller receives new
// accounts and must delete them or hand them on, as updateData() does; without it, the pointers
// are those the lists returned. A task has no lists and gives an empty result.
VelaAccountList VelaEntryDialog::getAccounts(bool copy)
{
    VelaAccountList result;
    if (!m_attendees)
        return result;
    const VelaPersonList *lists[VelaWire::AttendeeRoles] = {m_attendees, m_optional, m_resources};
    for (int role = 0; role < VelaWire::AttendeeRoles; ++role) {
        const VelaAccountList accounts = lists[role]->getAccounts();
        for (VelaAccount *account : accounts) {
            // Set on the list's own account before it is copied, so both variants carry the role
            // of the list the person stands in.
            account->attendee = role;
            result.append(copy ? new VelaAccount(account) : account);
        }
    }
    return result;
}

// Runs the whole editing of one entry: finds the entry to edit, takes the edit lock, shows the
// dialog and removes a new entry that was not kept. It returns the dialog's result, or
// ShownReadOnly when the entry was only displayed.
int VelaEntryDialog::showEntryDialog(VelaEntryDialogHost *host, VelaEntry *entry, bool isNew, QPointer<QDialog> &last)
{
    VelaDoc *doc = host ? host->getDocument() : nullptr;
    VELA_ASSERT(doc && entry);
    if (!doc || !entry)
        return QDialog::Rejected;
    // An occurrence is edited through the entry it was generated from; edits
    // to the occurrence itself would vanish with the next expansion.
    if (entry->isInstance()) {
        entry = entry->getOriginalEntry(doc);
        if (!entry)
            return QDialog::Rejected;
    }

    // Somebody else's entry, or any existing one while another is being edited, is only shown. A
    // new entry skips this test and may be opened while the lock is held.
    if (!isNew && (!doc->isOwner(entry) || host->getEditLock())) {
        host->showEntryInfo(entry);
        return ShownReadOnly;
    }
    // Taken after the last early return, because slotOk() and slotCancel() are what release it
    // again.
    host->setEditLock(true);

    // The organiser takes part in a new event, accepted from the start.
    const quint32 userId = doc->getUserId();
    // Has to happen before the dialog is constructed, since its attendees page is filled from the
    // entry's accounts.
    if (isNew && entry->type == VelaWire::Event && userId != 0) {
        bool present = false;
        for (const VelaAccount *account : std::as_const(entry->accounts))
            present = present || account->id == userId;
        VelaAccountList *known = host->getAccounts();
        if (const VelaAccount *own = (!present && known) ? known->get(userId) : nullptr) {
            // Copied because role and status are set for this event alone; the record in the
            // host's list must not change.
            auto *copy = new VelaAccount(own);
            copy->attendee = VelaWire::RequiredAttendee;
            copy->status = VelaWire::Accepted;
            entry->accounts.append(copy);
        }
    }

    // A dialog still on screen (a new entry opened from under it) stays with its user.
    if (last && !last->isVisible())
        delete last;
    auto *dialog = new VelaEntryDialog(host, entry, host->getWindow());
    // Set before exec(), because updateData() uses it to tell a creation from an edit.
    dialog->m_new = isNew;
    last = dialog;
    host->dialogCreated(dialog);

    // exec() runs an event loop in which the dialog can be destroyed, for example along with its
    // parent window. The guard is then null and the entry counts as not applied.
    const QPointer<VelaEntryDialog> guard(dialog);
    // The dialog is not deleted when it closes: last keeps it, hidden, until a later call replaces
    // it.
    const int result = dialog->exec();
    const bool applied = guard && guard->wasApplied();
    // Apply has stored the entry: Cancel afterwards keeps what was applied.
    if (result != QDialog::Accepted && isNew && !applied) {
        // The views are updated after the removal, so that they do not go on showing the deleted
        // entry.
        doc->deleteEntry(entry, true);
        doc->slotUpdateAllViews(nullptr);
    }
    return result;
}
