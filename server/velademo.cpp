// SPDX-License-Identifier: GPL-2.0-or-later
#include "velademo.h"

#include <KLocalizedString>

#include <QDate>
#include <QSet>
#include <QTextStream>

#include <sodium.h>

#include "model/velaaccount.h"
#include "model/velaentry.h"
#include "model/velawire.h"
#include "velaauth.h"
#include "velastore.h"

namespace
{
// Fills an empty database with a small sample organisation inside one write transaction, which
// ends in a commit together with a "demo" marker or in a rollback. A static table drives the
// creation of the accounts; the stored copies, with their ids, then supply the owners, attendees
// and calendars of the events. The events refer to accounts by position, so the table and the code
// that reads it must change together. Clear-text passwords live in a local list and are printed
// after the commit.
struct DemoAccount {
    const char *name;
    const char *email;
    int type;
};

// The order is fixed: createOnce() takes the accounts by index, 0 to 3 as persons, 4 as the room
// and 5 as the projector. A new row belongs at the end.
const DemoAccount Accounts[] = {
    {"anna", "anna@example.org", VelaWire::Person},
    {"ben", "ben@example.org", VelaWire::Person},
    {"clara", "clara@example.org", VelaWire::Person},
    {"david", "david@example.org", VelaWire::Person},
    {"Meeting room", "", VelaWire::Resource},
    {"Projector", "", VelaWire::Resource},
};

// Makes a new object per event, because role and status belong to one invitation: anna is Accepted
// in both meetings, ben is Unanswered in one and Accepted in the other.
VelaAccount *attendee(const VelaStoredAccount &a, int role, int status)
{
    auto *account = new VelaAccount(a.name, a.email, a.id);
    account->type = a.type;
    account->attendee = role;
    account->status = status;
    return account;
}
}

QString VelaDemo::randomPassword(int length)
{
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString password;
    // sizeof counts the terminating zero, hence the - 1: 56 characters give an index from 0 to 55.
    // A length of 0 or less yields an empty string.
    for (int i = 0; i < length; ++i)
        password += QLatin1Char(alphabet[randombytes_uniform(sizeof(alphabet) - 1)]);
    return password;
}

bool VelaDemo::createOnce(VelaStore *store, VelaAuth *auth, QTextStream &out, const QDate &today, QString *error)
{
    // The error text is read before the rollback, so that nothing the rollback reports can take
    // its place.
    auto failed = [&]() {
        *error = store->lastError();
        store->rollback();
        return false;
    };
    // The check and the inserts share this transaction, so a failure halfway leaves neither
    // accounts nor marker and the next start can try again.
    if (!store->beginWrite())
        return failed();
    QString done;
    bool found = false;
    int count = 0;
    if (!store->metaValue(QStringLiteral("demo"), &done, &found) || !store->accountCount(&count))
        return failed();
    // Either sign is enough. The marker still counts when all accounts were deleted since, so the
    // demo does not come back. Nothing was written yet, and declining is a success for the caller.
    if (found || count > 0) {
        store->rollback();
        out << (found ? i18n("The demo organisation exists already; its passwords were shown when it was created.")
                      : i18n("The database has accounts already; no demo organisation was added."))
            << "\n"
            << i18n("A new password: %1", QStringLiteral("orvia-server --db URL user passwd NAME --password-stdin")) << "\n";
        return true;
    }

    QList<VelaStoredAccount> accounts;
    QStringList passwords;
    for (const DemoAccount &d : Accounts) {
        VelaStoredAccount a;
        a.name = QString::fromLatin1(d.name);
        a.email = QString::fromLatin1(d.email);
        a.type = d.type;
        // The demo shows remote calendars: everybody may read everybody.
        a.defaultRight = VelaWire::ReadAccess;
        QString password;
        // A resource keeps an empty passHash, which VelaAuth never verifies, so nobody can sign in
        // as the room or the projector.
        if (d.type == VelaWire::Person) {
            password = randomPassword();
            a.passHash = auth->hashDigest(VelaAuth::digestOfPassword(password));
        }
        if (!store->addAccount(&a))
            return failed();
        // Copied after addAccount(), since the events below need the id.
        accounts << a;
        // Resources add an empty string, which keeps both lists in step for the printing loop.
        passwords << password;
    }
    // These references, and the owner pointers in the events, point into the list; it must not be
    // changed from here on.
    const VelaStoredAccount &anna = accounts.at(0);
    const VelaStoredAccount &ben = accounts.at(1);
    const VelaStoredAccount &clara = accounts.at(2);
    const VelaStoredAccount &david = accounts.at(3);
    const VelaStoredAccount &room = accounts.at(4);
    const VelaStoredAccount &projector = accounts.at(5);

    // The Monday of next week: on a Wednesday (day 3) it is -2 + 7 = 5 days ahead, on a Sunday 1
    // day, on a Monday 7.
    const QDate monday = today.addDays(1 - today.dayOfWeek()).addDays(7);
    struct Event {
        const VelaStoredAccount *owner;
        const char *title;
        QDate day;
        QTime start;
        QTime end;
        QList<VelaAccount *> attendees;
        // Only tested for zero: any other value turns on the same repetition below.
        int recurring;
    };
    const QList<Event> events = {
        {&anna,
         "Team meeting",
         monday,
         QTime(10, 0),
         QTime(11, 0),
         {attendee(anna, VelaWire::RequiredAttendee, VelaWire::Accepted),
          attendee(ben, VelaWire::RequiredAttendee, VelaWire::Unanswered),
          attendee(clara, VelaWire::RequiredAttendee, VelaWire::Accepted),
          attendee(david, VelaWire::OptionalAttendee, VelaWire::Unanswered),
          attendee(room, VelaWire::ResourceAttendee, VelaWire::Unanswered)},
         2},
        {&ben,
         "Project review",
         monday.addDays(2),
         QTime(14, 0),
         QTime(15, 30),
         {attendee(ben, VelaWire::RequiredAttendee, VelaWire::Accepted),
          attendee(anna, VelaWire::RequiredAttendee, VelaWire::Unanswered),
          attendee(projector, VelaWire::ResourceAttendee, VelaWire::Unanswered),
          attendee(room, VelaWire::ResourceAttendee, VelaWire::Unanswered)},
         0},
        {&clara, "Customer visit", monday.addDays(3), QTime(9, 0), QTime(12, 0), {}, 0},
        {&david, "Dentist", monday.addDays(1), QTime(8, 0), QTime(9, 0), {}, 0},
    };
    // One sequence number serves all entries and calendars of the demo.
    qint64 seq = 0;
    if (!store->nextSeq(&seq))
        return failed();
    for (const Event &ev : events) {
        VelaEntry entry(0, 1, QDateTime(ev.day, ev.start), QDateTime(ev.day, ev.end));
        entry.dirty = 0;
        entry.user = ev.owner->id;
        entry.title = QString::fromLatin1(ev.title);
        entry.display = 1;
        // Chosen by title, so renaming the event in the table above would silently give it access
        // 1.
        entry.access = qstrcmp(ev.title, "Dentist") == 0 ? 2 : 1;
        for (VelaAccount *a : ev.attendees)
            entry.accounts.append(a);
        if (ev.recurring) {
            entry.recurringtype = 2;
            entry.occurevery = 1;
            entry.occurdays = {1};
            entry.occurendcount = 10;
        }
        // Starting with the owner puts events without attendees on a calendar too. The set drops
        // the owner's second mention: the team meeting ends up on 5 calendars, not 6.
        QSet<quint32> calendars{ev.owner->id};
        for (const VelaAccount *a : ev.attendees)
            calendars.insert(a->id);
        // insertEntry() has to run first, as setCalendars() uses the entry's globalid.
        if (!store->insertEntry(&entry, seq) || !store->setCalendars(entry.globalid, calendars, seq))
            return failed();
    }
    if (!store->setMetaValue(QStringLiteral("demo"), QStringLiteral("1")) || !store->commit())
        return failed();

    // Printed only after the commit, so no password is shown for an account that was rolled back.
    out << i18n("Demo organisation created. Sign in as one of these users; the passwords are shown only now:") << "\n";
    for (int i = 0; i < accounts.size(); ++i) {
        if (!passwords.at(i).isEmpty())
            out << "  user " << accounts.at(i).name << "  password " << passwords.at(i) << "\n";
    }
    out << i18n("Resources: %1, %2", room.name, projector.name) << "\n";
    return true;
}
