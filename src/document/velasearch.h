// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASEARCH_H
#define VELASEARCH_H

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QTime>

#include "model/velawire.h"

class VelaDoc;
class VelaEntry;

/**
 * Finds the entries of a calendar whose title, description or attendee
 * names contain a text, without regard to case or accents: events, and the
 * occurrences of recurring ones, that touch a range of dates, and tasks due
 * in it. The folded texts are kept between searches, so that a search as the
 * user types costs a pass over them; forget() drops them when the calendar
 * changed.
 */
class VelaSearch
{
public:
    struct Hit {
        /// The stored entry (a recurring one for each of its occurrences).
        quint32 localid = 0;
        /// When this hit starts (wall-clock): the occurrence's start for a recurring entry, the due time of a task.
        QDate date;
        QTime time;
        QString title;
        int type = VelaWire::Event;
        /// An event without times ("No times").
        bool allDay = false;
    };

    explicit VelaSearch(const VelaDoc *doc);

    /**
     * The hits for text in from..to, by start, then local id; at most limit
     * (more would help nobody: the user types on). Nothing for a text that
     * folds to nothing.
     */
    QList<Hit> find(const QString &text, const QDate &from, const QDate &to, int limit = 1000);
    /// The calendar changed: its texts are read again at the next search.
    void forget();

    /// text in lower case without accents and other combining marks, as find() compares.
    static QString fold(const QString &text);

private:
    const QString &foldedText(const VelaEntry *entry);
    static QString foldWhole(const QString &text);

    const VelaDoc *m_doc;
    QHash<quint32, QString> m_folded;
};

#endif
