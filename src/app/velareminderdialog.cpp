// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velareminderdialog.h"

#include "model/velaclock.h"
#include "model/velaentry.h"
#include "model/velaformat.h"
#include "model/velawire.h"
#include "widgets/velareminderwidget.h"

#include <KLocalizedString>

#include <QAbstractTableModel>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSet>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace
{
// As the lists show a date and time.
QString dateTimeText(const QDateTime &dateTime)
{
    return VelaFormat::getDay(dateTime.date()) + QLatin1Char(' ') + VelaFormat::getTime(dateTime.time());
}

// Builds the text anew from the clock on each call. Seconds are cut to whole minutes, so 150
// seconds ahead reads as 2 minutes, while 59 seconds ahead gives 0 and already counts as overdue
// or started. An invalid date takes the same path.
QString dueMessage(bool task, const QDateTime &due)
{
    const qint64 minutes = due.isValid() ? VelaClock::now().secsTo(due) / 60 : 0;
    if (minutes < 1)
        return task ? i18n("Task is overdue.") : i18n("Event has already started.");
    // The minutes are 64-bit, so they are capped before the cast to int; a date very far ahead
    // would otherwise wrap to a wrong value.
    const QString lead = VelaReminderWidget::toString(int(qMin<qint64>(minutes, std::numeric_limits<int>::max())));
    return task ? i18n("Task is due in %1", lead) : i18n("Event is starting in %1", lead);
}

QString title(int reminders)
{
    return i18ncp("@title:window", "Reminder", "%1 Reminders", reminders);
}
}

// The reminders listed; their texts are made when a row is drawn, so that
// thousands of overdue reminders cost no more than the rows on the screen.
class VelaReminderDialog::Model : public QAbstractTableModel
{
public:
    // Columns stays last because its value is the column count.
    enum Column { Title, When, Message, Columns };

    // Holds copies of what the list shows, so the model keeps no pointer to an entry once append()
    // has returned.
    struct Row {
        quint32 localid;
        bool task;
        QString title;
        QDateTime due; // an event's start, a task's due time
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A table has no children, so only the invalid root index reports rows.
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : Columns;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The tooltip repeats the cell's text, which lets a title cut off by the column width be
        // read in full.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return QVariant();
        const Row &r = m_rows[size_t(index.row())];
        switch (index.column()) {
        case Title:
            return r.title;
        case When:
            return dateTimeText(r.due);
        default:
            return dueMessage(r.task, r.due);
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return QVariant();
        switch (section) {
        case Title:
            return i18n("Title");
        case When:
            return i18n("Starts or due");
        default:
            return i18n("Reminder");
        }
    }

    void append(const VelaEntryList &entries)
    {
        std::vector<Row> added;
        for (const VelaEntry *e : entries) {
            // Skips a reminder already shown, and also a second copy within the same batch, since
            // each id is recorded as soon as it is accepted.
            if (m_listed.contains(e->localid))
                continue;
            m_listed.insert(e->localid);
            const bool task = e->type == VelaWire::Todo;
            added.push_back({e->localid, task, e->title, task ? e->end : e->start});
        }
        // With nothing to add, the range below would end before it begins, which beginInsertRows()
        // does not allow.
        if (added.empty())
            return;
        const int first = int(m_rows.size());
        // The last row is inclusive: with 3 rows listed and 2 added, the new ones are 3 to 4.
        beginInsertRows(QModelIndex(), first, first + int(added.size()) - 1);
        std::move(added.begin(), added.end(), std::back_inserter(m_rows));
        endInsertRows();
    }
    /// Removes the rows given, each once, in any order.
    void remove(QList<int> rows)
    {
        // The loop below needs ascending rows without repeats to find its runs: 5, 2, 3, 3 becomes
        // 2, 3, 5, which is removed as 5 alone and then 2 to 3. Working from the end keeps the
        // smaller row numbers valid.
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        // From the end, a run of neighbouring rows at a time.
        for (int i = rows.size() - 1; i >= 0;) {
            int j = i;
            while (j > 0 && rows.at(j - 1) == rows.at(j) - 1)
                --j;
            // Must come before the erase: the selection model moves the current index during this
            // call, which runs updateButtons() and reads rows that still have to exist.
            beginRemoveRows(QModelIndex(), rows.at(j), rows.at(i));
            // Forgetting the ids lets a dismissed reminder be listed again by a later append(). It
            // has to happen while the rows still hold them.
            for (int r = rows.at(j); r <= rows.at(i); ++r)
                m_listed.remove(m_rows[size_t(r)].localid);
            m_rows.erase(m_rows.begin() + rows.at(j), m_rows.begin() + rows.at(i) + 1);
            endRemoveRows();
            i = j - 1;
        }
    }
    // The row must exist, and the reference holds only until rows are next added or removed.
    const Row &row(int r) const
    {
        return m_rows[size_t(r)];
    }
    QList<quint32> localIds() const
    {
        QList<quint32> ids;
        ids.reserve(int(m_rows.size()));
        for (const Row &r : m_rows)
            ids << r.localid;
        return ids;
    }

private:
    std::vector<Row> m_rows;
    // The localid of every row in m_rows, kept in step by append() and remove() for a quick
    // duplicate check.
    QSet<quint32> m_listed;
};

VelaReminderDialog::VelaReminderDialog(QWidget *parent)
    : QDialog(parent)
    , m_model(new Model(this))
    , m_list(new QTreeView(this))
{
    setObjectName(QStringLiteral("reminderDialog"));
    setModal(false);
    setWindowTitle(i18n("Reminders"));

    auto *layout = new QVBoxLayout(this);
    m_list->setObjectName(QStringLiteral("reminderList"));
    m_list->setRootIsDecorated(false);
    // Lets the view work out its layout without measuring every row, so texts are not requested
    // for rows out of sight.
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setModel(m_model);
    m_list->header()->setStretchLastSection(true);
    m_list->setColumnWidth(Model::Title, fontMetrics().averageCharWidth() * 30);
    // Room for the longest date and time of the locale's short format, and the cell's margins.
    const QString longest = dateTimeText(QDateTime(QDate(2000, 12, 28), QTime(23, 59)));
    m_list->setColumnWidth(Model::When, fontMetrics().horizontalAdvance(longest) + 4 * fontMetrics().averageCharWidth());
    layout->addWidget(m_list);

    auto *buttons = new QDialogButtonBox(this);
    m_showButton = buttons->addButton(i18n("Show event"), QDialogButtonBox::ActionRole);
    m_showButton->setObjectName(QStringLiteral("showButton"));
    m_dismissButton = buttons->addButton(i18n("Dismiss"), QDialogButtonBox::ActionRole);
    m_dismissButton->setObjectName(QStringLiteral("dismissButton"));
    m_dismissAllButton = buttons->addButton(i18n("Dismiss All"), QDialogButtonBox::RejectRole);
    m_dismissAllButton->setObjectName(QStringLiteral("dismissAllButton"));
    m_dismissAllButton->setDefault(true);
    connect(m_showButton, &QPushButton::clicked, this, &VelaReminderDialog::showCurrent);
    connect(m_dismissButton, &QPushButton::clicked, this, &VelaReminderDialog::dismissSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &VelaReminderDialog::dismissAll);
    connect(m_list, &QTreeView::activated, this, &VelaReminderDialog::showCurrent);
    // The selection model is created by setModel(), so these connections have to follow it.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &VelaReminderDialog::updateButtons);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &VelaReminderDialog::updateButtons);
    layout->addWidget(buttons);
    resize(fontMetrics().averageCharWidth() * 90, fontMetrics().height() * 20);
    updateButtons();
}

VelaReminderDialog::~VelaReminderDialog() = default;

// Selects the first row only when the list was empty, so reminders arriving later leave the user's
// selection alone. Showing the dialog is left to the caller.
void VelaReminderDialog::addReminders(const VelaEntryList &entries)
{
    const bool wasEmpty = m_model->rowCount() == 0;
    m_model->append(entries);
    if (wasEmpty && m_model->rowCount() > 0) {
        m_list->setCurrentIndex(m_model->index(0, 0));
        m_list->selectionModel()->select(m_list->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    setWindowTitle(title(m_model->rowCount()));
    updateButtons();
}

QList<quint32> VelaReminderDialog::reminders() const
{
    return m_model->localIds();
}

// Gives the same wording as the list's last column, or an empty string without an entry.
QString VelaReminderDialog::message(const VelaEntry *entry)
{
    if (!entry)
        return QString();
    const bool task = entry->type == VelaWire::Todo;
    return dueMessage(task, task ? entry->end : entry->start);
}

// Escape and closing the window arrive here, so both dismiss everything. QDialog::reject() is not
// called, so the dialog is hidden without emitting rejected() or finished().
void VelaReminderDialog::reject()
{
    dismissAll();
}

void VelaReminderDialog::dismissSelected()
{
    QList<int> rows;
    const QModelIndexList selected = m_list->selectionModel()->selectedRows();
    for (const QModelIndex &index : selected)
        rows << index.row();
    m_model->remove(rows);
    // The title and buttons can stay as they are here, since addReminders() sets both again.
    if (m_model->rowCount() == 0) {
        hide();
        return;
    }
    // The next reminder becomes the one to act on.
    const QModelIndex current = m_list->currentIndex().isValid() ? m_list->currentIndex() : m_model->index(0, 0);
    // The selection went with the removed rows, so the current row is selected anew and Dismiss
    // can be pressed repeatedly.
    m_list->selectionModel()->select(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    setWindowTitle(title(m_model->rowCount()));
    updateButtons();
}

void VelaReminderDialog::dismissAll()
{
    QList<int> rows;
    for (int r = 0; r < m_model->rowCount(); ++r)
        rows << r;
    // The rows form one unbroken run, so the view sees a single removal; an empty list passes
    // through unchanged.
    m_model->remove(rows);
    hide();
}

// Hands out the id of the current row, not of the whole selection, and leaves the reminder listed.
void VelaReminderDialog::showCurrent()
{
    const QModelIndex current = m_list->currentIndex();
    if (current.isValid())
        Q_EMIT showEntry(m_model->row(current.row()).localid);
}

void VelaReminderDialog::updateButtons()
{
    // Show follows the current row and Dismiss the selection. The two can differ, for instance
    // when Ctrl+click deselects the current row, so both signals lead here.
    const QModelIndex current = m_list->currentIndex();
    const bool task = current.isValid() && m_model->row(current.row()).task;
    m_showButton->setText(task ? i18n("Show task") : i18n("Show event"));
    m_showButton->setEnabled(current.isValid());
    m_dismissButton->setEnabled(m_list->selectionModel()->hasSelection());
}
