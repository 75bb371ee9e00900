// SPDX-License-Identifier: GPL-2.0-or-later
#include "document/velaimportreport.h"

#include <KLazyLocalizedString>

namespace
{
// What the user reads for one reason, for one entry or for %1 of them.
struct Sentence {
    // Holds a Change or a Skip as a plain int, so one struct serves both tables; addSentences()
    // casts it back to the key type of the map it is given.
    int why;
    KLazyLocalizedString text;
};

// The rows set the order of the lines the user reads. Every Change has its row; a new flag without
// one would be counted by addImported() but left out of messages().
const Sentence changeSentences[] = {
    {VelaImportReport::NoInterval,
     kli18np("One entry was changed: its repeat interval was 0 or less and is read as 1.",
             "%1 entries were changed: their repeat interval was 0 or less and is read as 1.")},
    {VelaImportReport::RuleSimplified,
     kli18np("One entry was changed: its repeat rule cannot be held here and was reduced to the nearest rule that can.",
             "%1 entries were changed: their repeat rules cannot be held here and were reduced to the nearest rules that can.")},
    {VelaImportReport::RuleDropped,
     kli18np("One entry was changed: it repeats more often than daily and was imported once.",
             "%1 entries were changed: they repeat more often than daily and were imported once.")},
    {VelaImportReport::ExtraDates,
     kli18np("One entry was changed: the extra dates of its repeat rule were left out.",
             "%1 entries were changed: the extra dates of their repeat rules were left out.")},
    {VelaImportReport::ExceptionDates,
     kli18np("One entry was changed: the dates its repeat rule leaves out are shown as occurrences.",
             "%1 entries were changed: the dates their repeat rules leave out are shown as occurrences.")},
    {VelaImportReport::ExtraAlarms,
     kli18np("One entry was changed: it has more than one alarm; the first is kept.",
             "%1 entries were changed: they have more than one alarm; the first is kept.")},
    {VelaImportReport::AlarmMoved,
     kli18np("One entry was changed: its alarm at or after the start was moved to one minute before the start, or left out.",
             "%1 entries were changed: their alarms at or after the start were moved to one minute before the start, or left out.")},
    {VelaImportReport::OtherTimeZone,
     kli18np("One entry was changed: it repeats in another time zone; all its occurrences keep the local time of the first.",
             "%1 entries were changed: they repeat in another time zone; all their occurrences keep the local time of the first.")},
    {VelaImportReport::LocationInDescription,
     kli18np("One entry was changed: its location was added to its description.",
             "%1 entries were changed: their locations were added to their descriptions.")},
    {VelaImportReport::SeparateOccurrence,
     kli18np("One changed occurrence of a repeating entry was imported as an entry of its own.",
             "%1 changed occurrences of repeating entries were imported as entries of their own.")},
};

// Skip values start at 0 and overlap those of Change (Journal and NoInterval are both 1), so this
// table must be paired with m_skips and the other with m_changes.
const Sentence skipSentences[] = {
    {VelaImportReport::NoValidTimes,
     kli18np("One entry was skipped: it has no valid start or end.", "%1 entries were skipped: they have no valid start or end.")},
    {VelaImportReport::Journal,
     kli18np("One journal entry was skipped: this calendar holds events and tasks.", "%1 journal entries were skipped: this calendar holds events and tasks.")},
    {VelaImportReport::Cancelled, kli18np("One cancelled entry was skipped.", "%1 cancelled entries were skipped.")},
    {VelaImportReport::AlreadyStored,
     kli18np("One entry was skipped: it is in this calendar already.", "%1 entries were skipped: they are in this calendar already.")},
};

// One sentence for each reason counted, in the order of the table.
template<typename Key, size_t N>
void addSentences(QStringList *lines, const Sentence (&sentences)[N], const QMap<Key, int> &counts)
{
    // Walks the table rather than the map, so the order does not depend on the enum values. A
    // reason missing from counts reads as 0 and gives no line.
    for (const Sentence &s : sentences) {
        const int n = counts.value(Key(s.why));
        if (n > 0)
            *lines << s.text.subs(n).toString();
    }
}
}

// Call once for an entry, with all its reasons together. NoInterval | ExtraAlarms raises m_changed
// by one and two counters in m_changes by one, so the counters may add up to more than changed().
void VelaImportReport::addImported(Changes changes)
{
    ++m_imported;
    if (!changes)
        return;
    ++m_changed;
    // Tests one bit at a time from 0x1 up to SeparateOccurrence (0x200). A flag added above that
    // one must become the new bound, or it is not counted.
    for (int bit = 1; bit <= SeparateOccurrence; bit <<= 1) {
        if (changes.testFlag(Change(bit)))
            ++m_changes[Change(bit)];
    }
}

// The first skip for a reason creates its counter at 0 before raising it, so m_skips holds no zero
// counts; isEmpty() relies on that.
void VelaImportReport::addSkipped(Skip why)
{
    ++m_skips[why];
}

void VelaImportReport::setError(const QString &text)
{
    m_error = text;
}

int VelaImportReport::skipped() const
{
    int n = 0;
    for (int count : m_skips)
        n += count;
    return n;
}

// True means there is nothing to tell the user, not that nothing was imported: entries that went
// in unchanged do not count here.
bool VelaImportReport::isEmpty() const
{
    return m_error.isEmpty() && m_changed == 0 && m_skips.isEmpty();
}

QStringList VelaImportReport::messages() const
{
    // An error stands alone: sentences about single entries would contradict a file refused as a
    // whole.
    if (!m_error.isEmpty())
        return {m_error};
    QStringList lines;
    addSentences(&lines, changeSentences, m_changes);
    addSentences(&lines, skipSentences, m_skips);
    return lines;
}
