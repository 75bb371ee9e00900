// SPDX-License-Identifier: GPL-2.0-or-later
#include "dialogs/velasearchdialog.h"

#include <KLocalizedString>

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "model/velaclock.h"
#include "model/velaformat.h"

namespace
{
// Runs a calendar search whenever the text or either date changes and lists the hits, each row
// carrying the id and date needed to open its entry. The dialog registers with the document as a
// view, so a calendar change reaches updateView, which drops what m_search holds and searches
// again if the dialog is visible. Activating a row goes through choose, which emits entryChosen
// and leaves showing the entry to the receiver.
enum Column { DateColumn, TimeColumn, TitleColumn };
// Both values are stored on the date column, so choose reads them back without parsing the
// displayed, localised text.
constexpr int LocalIdRole = Qt::UserRole;
constexpr int DateRole = Qt::UserRole + 1;
}

VelaSearchDialog::VelaSearchDialog(VelaDoc *doc, QWidget *parent)
    : QDialog(parent)
    , m_doc(doc)
    , m_search(doc)
    , m_text(new QLineEdit(this))
    , m_from(new QDateEdit(this))
    , m_to(new QDateEdit(this))
    , m_results(new QTreeWidget(this))
    , m_count(new QLabel(this))
{
    setObjectName(QStringLiteral("searchDialog"));
    setWindowTitle(i18n("Find"));

    m_text->setObjectName(QStringLiteral("searchText"));
    m_text->setPlaceholderText(i18n("Title, description or attendee"));
    m_text->setClearButtonEnabled(true);
    const QDate today = VelaClock::today();
    for (QDateEdit *edit : {m_from, m_to}) {
        edit->setCalendarPopup(true);
        edit->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
    }
    m_from->setObjectName(QStringLiteral("searchFrom"));
    m_to->setObjectName(QStringLiteral("searchTo"));
    // The dates are set before the signals are connected below, so filling in the range starts no
    // search.
    m_from->setDate(today.addYears(-1));
    m_to->setDate(today.addYears(1));

    m_results->setObjectName(QStringLiteral("searchResults"));
    m_results->setHeaderLabels({i18n("Date"), i18n("Time"), i18n("Title")});
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    m_results->setAllColumnsShowFocus(true);
    m_results->header()->setStretchLastSection(true);
    m_count->setObjectName(QStringLiteral("searchCount"));

    auto *range = new QHBoxLayout;
    range->addWidget(m_from);
    range->addWidget(new QLabel(i18nc("between two dates", "to"), this));
    range->addWidget(m_to);
    range->addStretch();
    auto *form = new QFormLayout;
    form->addRow(i18n("&Find:"), m_text);
    form->addRow(i18n("&Between:"), range);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_results, 1);
    layout->addWidget(m_count);
    layout->addWidget(buttons);
    resize(560, 420);

    connect(m_text, &QLineEdit::textChanged, this, &VelaSearchDialog::search);
    connect(m_from, &QDateEdit::dateChanged, this, &VelaSearchDialog::search);
    connect(m_to, &QDateEdit::dateChanged, this, &VelaSearchDialog::search);
    connect(m_results, &QTreeWidget::itemActivated, this, &VelaSearchDialog::choose);
    // Registered last, when the widgets that updateView uses exist. doc must not be null here.
    m_doc->addView(this);
}

VelaSearchDialog::~VelaSearchDialog()
{
    // m_doc is null if the document was deleted first; otherwise the document must not keep a
    // pointer to a destroyed view.
    if (m_doc)
        m_doc->removeView(this);
}

void VelaSearchDialog::updateView()
{
    // Done even while hidden, so that the next search does not work from old entries; the search
    // itself is run only when the dialog can be seen.
    m_search.forget();
    if (isVisible())
        search();
}

void VelaSearchDialog::search()
{
    m_results->clear();
    const QString text = m_text->text();
    // Blank text leaves both the list and the count empty instead of matching everything. Trimming
    // serves this test only; find gets the text as typed.
    if (!m_doc || text.trimmed().isEmpty()) {
        m_count->clear();
        return;
    }
    const int limit = 1000;
    // One hit more than is shown is asked for, to tell a full list from a cut one: 1000 hits are
    // listed with their exact count, while 1001 list the first 1000 under the "More than" text.
    const QList<VelaSearch::Hit> hits = m_search.find(text, m_from->date(), m_to->date(), limit + 1);
    QList<QTreeWidgetItem *> items;
    items.reserve(hits.size());
    for (const VelaSearch::Hit &hit : hits.mid(0, limit)) {
        auto *item = new QTreeWidgetItem;
        item->setText(DateColumn, VelaFormat::getDay(hit.date));
        item->setText(TimeColumn, hit.allDay ? i18n("All day") : VelaFormat::getTime(hit.time));
        item->setText(TitleColumn, hit.title);
        item->setData(DateColumn, LocalIdRole, hit.localid);
        item->setData(DateColumn, DateRole, hit.date);
        items.append(item);
    }
    // The rows are built outside the tree and added in one go, which spares the view an update for
    // each; the tree owns them from here and deletes them at the next clear().
    m_results->addTopLevelItems(items);
    if (hits.size() > limit)
        m_count->setText(i18n("More than %1 entries found; the first %1 are listed.", limit));
    else
        m_count->setText(i18np("One entry found.", "%1 entries found.", hits.size()));
}

void VelaSearchDialog::choose(QTreeWidgetItem *item)
{
    if (!item)
        return;
    Q_EMIT entryChosen(item->data(DateColumn, LocalIdRole).toUInt(), item->data(DateColumn, DateRole).toDate());
}
