// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velasearch.h"

#include <QHash>

#include <algorithm>
#include <vector>

#include "document/veladoc.h"
#include "model/velaentry.h"
#include "model/velarecurrence.h"
#include "model/velawire.h"

VelaSearch::VelaSearch(const VelaDoc *doc)
    : m_doc(doc)
{
}

namespace
{
// How many entries ahead the memory of one is asked for.
constexpr int Ahead = 16;

/// A local date-time as a number in its order, without the time zone look-up of an instant.
constexpr qint64 MSecsPerDay = 86400000;

qint64 wallClock(const QDateTime &dt)
{
    return dt.date().toJulianDay() * MSecsPerDay + dt.time().msecsSinceStartOfDay();
}

/// One character folded as fold() folds a text: its compatibility decomposition less the marks, case-folded.
QString foldCharacter(QChar c)
{
    const QString decomposed = QString(c).normalized(QString::NormalizationForm_KD);
    QString folded;
    for (const QChar d : decomposed) {
        if (d.category() != QChar::Mark_NonSpacing)
            folded += d;
    }
    return folded.toCaseFolded();
}
}

QString VelaSearch::fold(const QString &text)
{
    // Character by character, each folded once for the program: the marks
    // decomposition yields are dropped, so their order does not matter. A
    // character outside the basic plane takes the whole text the slow way.
    thread_local QHash<ushort, QString> folded;
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u < 0x80) {
            out += u >= 'A' && u <= 'Z' ? QChar(u + ('a' - 'A')) : c;
            continue;
        }
        if (c.isSurrogate())
            return foldWhole(text);
        auto it = folded.find(u);
        if (it == folded.end())
            it = folded.insert(u, foldCharacter(c));
        out += *it;
    }
    return out;
}

QString VelaSearch::foldWhole(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c;
    }
    return folded.toCaseFolded();
}

const QString &VelaSearch::foldedText(const VelaEntry *entry)
{
    auto it = m_folded.find(entry->localid);
    if (it == m_folded.end()) {
        // One text of everything searched, its parts apart so that no match spans two of them.
        QString all = entry->title + QLatin1Char('\n') + entry->description;
        for (const VelaAccount *a : entry->accounts)
            all += QLatin1Char('\n') + a->name;
        it = m_folded.insert(entry->localid, fold(all));
    }
    return *it;
}

void VelaSearch::forget()
{
    m_folded.clear();
}

QList<VelaSearch::Hit> VelaSearch::find(const QString &text, const QDate &from, const QDate &to, int limit)
{
    QList<Hit> hits;
    const QString needle = fold(text.trimmed());
    if (needle.isEmpty() || !from.isValid() || !to.isValid() || to < from || limit <= 0)
        return hits;

    // What was found, light enough to gather by the ten thousand (a short text
    // finds every occurrence of many series); hits are made of the first only.
    struct Found {
        qint64 key;
        quint32 localid;
        const VelaEntry *entry;
        /// The date of a generated occurrence; null for the entry itself.
        QDate occurrence;
        bool operator<(const Found &other) const
        {
            return key != other.key ? key < other.key : localid < other.localid;
        }
    };
    std::vector<Found> found;
    const VelaEntryList entries = m_doc->getEntries();
    for (int i = 0; i < entries.size(); ++i) {
        // They are read in the order they lie in memory, but too far apart for the processor to see it.
        if (i + Ahead < entries.size())
            __builtin_prefetch(&entries.at(i + Ahead)->type);
        const VelaEntry *e = entries.at(i);
        if (e->type != VelaWire::Event && e->type != VelaWire::Todo)
            continue;
        if (!foldedText(e).contains(needle))
            continue;
        if (e->type == VelaWire::Todo) {
            // A task is found on the day it is due.
            if (e->end.date() >= from && e->end.date() <= to)
                found.push_back({wallClock(e->end), e->localid, e, QDate()});
            continue;
        }
        // The stored entry is the first occurrence of its series.
        if (e->touches(from, to))
            found.push_back({wallClock(e->start), e->localid, e, QDate()});
        // The rule's occurrences by their dates: no instance is made for a hit nobody may look at.
        if (const VelaRecurrence *rule = e->recurrence()) {
            const qint64 time = e->start.time().msecsSinceStartOfDay();
            for (const VelaRecurrence::Occurrence &o : rule->between(from.addDays(-qMax<qint64>(0, rule->span())), to, limit))
                found.push_back({o.date.toJulianDay() * MSecsPerDay + time, e->localid, e, o.date});
        }
    }

    const auto kept = found.begin() + qMin(qsizetype(found.size()), qsizetype(limit));
    std::partial_sort(found.begin(), kept, found.end());
    hits.reserve(int(kept - found.begin()));
    for (auto it = found.begin(); it != kept; ++it) {
        const VelaEntry *e = it->entry;
        Hit hit;
        hit.localid = e->localid;
        // An occurrence starts at the entry's time on its own date.
        const QDateTime &at = e->type == VelaWire::Todo ? e->end : e->start;
        hit.date = it->occurrence.isValid() ? it->occurrence : at.date();
        hit.time = at.time();
        hit.title = e->title;
        hit.type = e->type;
        hit.allDay = e->notime;
        hits.append(hit);
    }
    return hits;
}
