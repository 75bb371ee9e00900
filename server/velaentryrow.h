// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAENTRYROW_H
#define VELAENTRYROW_H

#include <QStringList>

#include "document/velaxml.h"
#include "model/velaaccount.h"
#include "model/velaentry.h"
#include "velastore.h"

/**
 * One row of an entry query (the entry columns, then with attendees the
 * attendee columns) into entries, for any source of rows: QtSql's, or the
 * SQLite statements VelaSqliteStore runs itself. Row has isNull(i),
 * integer(i) (qint64) and text(i) (QString, null for NULL), as VelaStore::Row.
 */
namespace VelaEntryRow
{
/// The entry columns: id, owner_id, type, title, ..., occurendcount.
constexpr int EntryColumnCount = 20;
/// The entry columns of a query on entries e, in the order read() takes them.
constexpr char EntryColumns[] =
    "e.id, e.owner_id, e.type, e.title, e.description, e.start_at, e.end_at, e.access, e.display, e.priority, e.notime, e.complete, "
    "e.reminder, e.reminderfired, e.recurringtype, e.occurevery, e.occurdays, e.occurdaynumber, e.occurenddate, e.occurendcount";
/// The attendee columns of attendees a, after the entry columns.
constexpr char AttendeeColumns[] = "a.account_id, a.name, a.email, a.type, a.status, a.role";

/// *last is the entry the previous row belonged to: a row of the same id adds an attendee to it.
template<typename Row>
void read(const Row &row, VelaEntryVector *entries, bool withAttendees, VelaEntry **last)
{
    VelaEntry *&current = *last;
    const quint32 id = quint32(row.integer(0));
    if (!current || id != current->globalid) {
        auto e = std::make_unique<VelaEntry>();
        e->globalid = id;
        e->user = quint32(row.integer(1));
        e->type = int(row.integer(2));
        e->title = row.text(3);
        e->description = row.text(4);
        e->start = VelaStore::parseSortableDateTime(row.text(5));
        e->end = VelaStore::parseSortableDateTime(row.text(6));
        e->access = int(row.integer(7));
        e->display = int(row.integer(8));
        e->priority = int(row.integer(9));
        e->notime = int(row.integer(10)) != 0;
        e->complete = int(row.integer(11)) != 0;
        e->reminder = quint32(row.integer(12));
        e->reminderfired = int(row.integer(13)) != 0;
        e->recurringtype = int(row.integer(14));
        e->occurevery = int(row.integer(15));
        e->occurdays = VelaXml::parseIntList(row.text(16));
        e->occurdaynumber = int(row.integer(17));
        e->occurenddate = row.isNull(18) ? QDate() : VelaStore::parseSortableDate(row.text(18));
        e->occurendcount = int(row.integer(19));
        current = e.get();
        entries->push_back(std::move(e));
    }
    if (withAttendees && !row.isNull(EntryColumnCount)) {
        auto *a = new VelaAccount(row.text(EntryColumnCount + 1), row.text(EntryColumnCount + 2), quint32(row.integer(EntryColumnCount)));
        a->type = int(row.integer(EntryColumnCount + 3));
        a->status = int(row.integer(EntryColumnCount + 4));
        a->attendee = int(row.integer(EntryColumnCount + 5));
        current->accounts.append(a);
    }
}
}

#endif
