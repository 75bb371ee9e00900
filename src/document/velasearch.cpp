// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velasearch.h"

#include <algorithm>

#include "document/veladoc.h"
#include "model/velaentry.h"

VelaSearch::VelaSearch(const VelaDoc *doc)
    : m_doc(doc)
{
}

QString VelaSearch::fold(const QString &text)
{
    // Compatibility decomposition splits "é" into "e" and its accent, and ligatures into their letters.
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
    if (needle.isEmpty() || !from.isValid() || !to.isValid() || to < from)
        return hits;
    const VelaEntryList entries = m_doc->getEntries();
    for (const VelaEntry *e : entries) {
        if (e->type != 1 && e->type != 2)
            continue;
        if (!foldedText(e).contains(needle))
            continue;
        auto add = [&hits, e](const VelaEntry *occurrence) {
            Hit hit;
            hit.localid = e->localid;
            hit.start = e->type == 2 ? occurrence->end : occurrence->start;
            hit.end = occurrence->end;
            hit.title = e->title;
            hit.type = e->type;
            hit.allDay = e->notime;
            hits.append(hit);
        };
        if (e->type == 2) {
            // A task is found on the day it is due.
            if (e->end.date() >= from && e->end.date() <= to)
                add(e);
        } else {
            // The stored entry is the first occurrence of its series; the rule's instances follow it.
            if (e->touches(from, to))
                add(e);
            if (e->recurringtype != 0) {
                for (const VelaEntry *occurrence : e->instances(from, to, limit))
                    add(occurrence);
            }
        }
    }
    std::sort(hits.begin(), hits.end(), [](const Hit &a, const Hit &b) {
        return a.start != b.start ? a.start < b.start : a.localid < b.localid;
    });
    if (hits.size() > limit)
        hits.erase(hits.begin() + limit, hits.end());
    return hits;
}
