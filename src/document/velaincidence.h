// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAINCIDENCE_H
#define VELAINCIDENCE_H

#include <KCalendarCore/Incidence>

#include "document/velaimportreport.h"

class VelaAccount;
class VelaEntry;

/**
 * The one mapping between an entry and KCalendarCore's event or to-do:
 * times ("No times" as all-day), title, description, access (CLASS),
 * priority, show-time-as (TRANSP and a tentative STATUS), the reminder (a
 * display alarm), attendees with role and answer, organiser, completion and
 * the repeat rule. Times are written in the local time zone and read into
 * it. What an entry cannot hold is converted as closely as it can be and
 * reported as a change.
 */
class VelaIncidence
{
public:
    /// The event or to-do for e, or null for any other entry (a tombstone). organizer may be null.
    static KCalendarCore::Incidence::Ptr toIncidence(const VelaEntry &e, const VelaAccount *organizer);

    /**
     * A new entry for an event or to-do (owned by the caller), with what it
     * had to change in *changes; or null, with the reason in *skip. An
     * organiser other than ownEmail and not among the attendees becomes an
     * attendee who has accepted.
     */
    static VelaEntry *
    fromIncidence(const KCalendarCore::Incidence::Ptr &incidence, const QString &ownEmail, VelaImportReport::Changes *changes, VelaImportReport::Skip *skip);
};

#endif
