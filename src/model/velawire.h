// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAWIRE_H
#define VELAWIRE_H

#include <QString>

/**
 * The numbers and names the client, its calendar files and the server share:
 * the requests and their framing, the error codes of a reply, the access
 * levels to a calendar, the entry types and the attendees' answers. Every
 * value is the number that is stored and sent.
 */
namespace VelaWire
{
/// Ends every request and every reply on the stream.
constexpr char Terminator = 26;
/// The first line of every message and of every calendar file, without its line feed.
constexpr char Declaration[] = "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>";

/// The requests; the number names a task in the client, requestName() the request on the wire.
enum Request { NoRequest = 0, Sync = 1, UserList = 2, UserBusy = 4, GetUserRights = 5, SetUserRights = 6, ChangePass = 7, GetEntries = 8 };
/// "sync", "userlist", ...; empty for a number that names no request.
QString requestName(int type);
/// The request of that name; NoRequest for a name the protocol does not know.
Request requestType(const QString &name);

/// The code of a reply's error element.
enum Error { NoError = 0, BadCredential = 1, AccessDenied = 2, Maintenance = 3, ServerError = 4, BadVersion = 5 };

/// What a user may do with a calendar; DefaultLevel in a grant means "as every other user".
enum Level { DefaultLevel = 0, NoAccess = 1, ReadAccess = 2, WriteAccess = 3, FullAccess = 4 };
/// Open and view the calendar.
constexpr bool mayRead(int level)
{
    return level >= ReadAccess;
}
/// Add and change entries (not delete them).
constexpr bool mayWrite(int level)
{
    return level >= WriteAccess;
}
/// Everything: delete and cut entries, answer invitations, read private entries.
constexpr bool mayDelete(int level)
{
    return level >= FullAccess;
}

/// VelaEntry::type. AnyType selects every type in a filter, tombstones included.
enum EntryType { Tombstone = -1, AnyType = 0, Event = 1, Todo = 2 };

/// VelaAccount::type. NoAccountType: not known yet.
enum AccountType { NoAccountType = 0, Person = 1, Resource = 2 };

/// VelaAccount::attendee: how an attendee takes part in an entry.
enum AttendeeRole { RequiredAttendee = 0, OptionalAttendee = 1, ResourceAttendee = 2 };
/// How many roles there are: the roles count from 0, in the order of the entry dialog's lists.
constexpr int AttendeeRoles = ResourceAttendee + 1;

/// VelaAccount::status: an attendee's answer; any other number counts as no answer.
enum Answer { Unanswered = 0, Declined = 2, Tentative = 3, Accepted = 4 };
}

#endif
