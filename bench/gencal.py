#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes one synthetic calendar twice: as an Orvia XML calendar file and as
iCalendar (RFC 5545), with the same events, rules and attendees, so that the
benchmarks load the same data on both sides.

    gencal.py N ORVIA.xml CALENDAR.ics [--seed S] [--first YYYY-MM-DD]

N events over three years from --first; 10% recur (weekly and monthly, a
third with a count, a third with an end date, a third open-ended); two
attendees on a third of them; titles and descriptions with non-ASCII text,
some of it outside ISO-8859-15. Same arguments, same bytes.
"""

import argparse
import datetime as dt
import random
import sys

DAYS = 3 * 365 + 1

TITLE_WORDS = [
    "Réunion", "Besprechung", "über", "Café", "Übergabe", "Straße", "€-Budget", "naïve",
    "Łódź", "Kraków", "Größe", "façade", "Ærø", "Smörgåsbord", "Ελληνικά", "会议",
    "Планёрка", "Review", "Sprint", "Kick-off", "Team", "Q3", "Jahresabschluss", "piñata",
    "Zürich", "déjà-vu", "Crème brûlée", "Öl & Gas", "<draft>", "Œuvre", "Šibenik", "Ŝtono",
]
DESC_SENTENCES = [
    "Bitte die Unterlagen für die Sitzung mitbringen.",
    "Ordre du jour : budget, recrutement, questions diverses.",
    "Raum 3.14 im Erdgeschoß, neben der Cafétéria.",
    "Kosten etwa 120 € pro Person & Tag.",
    "Rückfragen an die Projektleitung <intern>.",
    "Повестка дня будет разослана заранее.",
    "議題は事前に共有します。",
    "Θα ακολουθήσει δείπνο.",
    "Zdjęcia z poprzedniego spotkania są w folderze wspólnym.",
    "Remember: the naïve approach failed last time.",
    "Línea 2, parada «Plaça de Catalunya».",
    "Grüße aus Göteborg, Århus und Tromsø.",
]
PEOPLE = [
    ("Zoë Müller", "zoe.mueller"), ("José Núñez", "jose.nunez"), ("Søren Ødegård", "soren.odegard"),
    ("Łukasz Żółkiewski", "lukasz.z"), ("Ярослава Ковальчук", "yaroslava"), ("千尋 山田", "chihiro.yamada"),
    ("Anaïs Lefèvre", "anais.lefevre"), ("Björn Ångström", "bjorn.a"), ("Ελένη Παπαδοπούλου", "eleni.p"),
    ("François Œillet", "francois.o"), ("Ümit Çelik", "umit.celik"), ("Ines Weiß", "ines.weiss"),
    ("Dvořák Antonín", "a.dvorak"), ("María Ibáñez", "maria.ibanez"), ("Jürgen Schäfer", "j.schaefer"),
    ("Åsa Lindqvist", "asa.lindqvist"), ("Noël Dupré", "noel.dupre"), ("Paweł Wójcik", "pawel.wojcik"),
    ("Chloé Martín", "chloe.martin"), ("Ólafur Þórsson", "olafur.t"),
]
WEEKDAY_CODES = ["MO", "TU", "WE", "TH", "FR", "SA", "SU"]
STATUS_PARTSTAT = {0: "NEEDS-ACTION", 2: "DECLINED", 3: "TENTATIVE", 4: "ACCEPTED"}
ROLE_ICAL = {0: "REQ-PARTICIPANT", 1: "OPT-PARTICIPANT"}


def nth_weekday(year, month, weekday, n):
    """The n-th (1..4, or -1 for the last) ISO weekday of a month."""
    first = dt.date(year, month, 1)
    d = first + dt.timedelta(days=(weekday - first.isoweekday()) % 7)
    if n > 0:
        return d + dt.timedelta(days=7 * (n - 1))
    while (d + dt.timedelta(days=7)).month == month:
        d += dt.timedelta(days=7)
    return d


def make_events(n, seed, first):
    rnd = random.Random(seed)
    events = []
    accounts = [(i + 2, name, f"{mail}@example.org") for i, (name, mail) in enumerate(PEOPLE)]
    for i in range(n):
        day = first + dt.timedelta(days=rnd.randrange(DAYS))
        ev = {"localid": i + 1, "globalid": 1000 + i + 1, "access": 0, "priority": 0, "reminder": 0, "display": 0}
        words = rnd.sample(TITLE_WORDS, rnd.randint(2, 4))
        ev["title"] = " ".join(words) + f" #{i + 1}"
        k = rnd.randrange(4)
        ev["description"] = "\n".join(rnd.sample(DESC_SENTENCES, k)) if k else ""
        rule = None
        recurring = i % 10 == 0
        if recurring:
            kind = rnd.randrange(3)  # weekly, monthly on a day, monthly on a weekday
            every = rnd.choice([1, 1, 2])
            if kind == 0:
                days = sorted(set([day.isoweekday()] + rnd.sample(range(1, 8), rnd.randint(0, 2))))
                rule = {"type": 2, "every": every, "days": days, "daynumber": 0}
            elif kind == 1:
                day = day.replace(day=min(day.day, 28))
                rule = {"type": 3, "every": every, "days": [day.day], "daynumber": 0}
            else:
                nth = rnd.choice([1, 2, 3, 4, -1])
                day = nth_weekday(day.year, day.month, day.isoweekday(), nth)
                rule = {"type": 3, "every": every, "days": [day.isoweekday()], "daynumber": nth}
            end = rnd.randrange(3)
            rule["count"] = rnd.randint(5, 40) if end == 0 else 0
            rule["enddate"] = day + dt.timedelta(days=rnd.randint(60, 500)) if end == 1 else None
        ev["rule"] = rule
        allday = not recurring and rnd.random() < 0.05
        if allday:
            span = rnd.choice([0, 0, 0, 1, 2])
            ev["notime"] = True
            ev["start"] = dt.datetime.combine(day, dt.time(0, 0))
            ev["end"] = dt.datetime.combine(day + dt.timedelta(days=span), dt.time(23, 59))
        else:
            ev["notime"] = False
            start = dt.datetime.combine(day, dt.time(rnd.randint(7, 18), rnd.choice([0, 5, 15, 30, 45])))
            ev["start"] = start
            ev["end"] = start + dt.timedelta(minutes=rnd.choice([30, 45, 60, 60, 90, 120, 180]))
        if rnd.random() < 0.2:
            ev["access"] = rnd.choice([1, 2])
        if rnd.random() < 0.5:
            ev["display"] = rnd.choice([1, 2])
        if rnd.random() < 0.2:
            ev["priority"] = rnd.randint(1, 9)
        if rnd.random() < 0.25:
            ev["reminder"] = rnd.choice([5, 15, 30, 60])
        ev["attendees"] = []
        if i % 3 == 0:
            for acc in rnd.sample(accounts, 2):
                ev["attendees"].append((acc, rnd.choice([0, 2, 3, 4]), rnd.choice([0, 1])))
        events.append(ev)
    return accounts, events


# Orvia XML --------------------------------------------------------------

def xml_text(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def xml_date(d):
    return f"{d.year}-{d.month}-{d.day}"


def xml_datetime(t):
    return f"{xml_date(t)} {t.hour}:{t.minute}"


def xml_account(out, acc_id, name, email, typ=1, status=0, role=0):
    out.append(" <account>")
    out.append(f"  <id>{acc_id}</id>")
    out.append(f"  <name>{xml_text(name)}</name>")
    if email:
        out.append(f"  <email>{xml_text(email)}</email>")
    if typ:
        out.append(f"  <type>{typ}</type>")
    if status:
        out.append(f"  <status>{status}</status>")
    if role:
        out.append(f"  <attendee>{role}</attendee>")
    out.append(" </account>")


def write_orvia(path, accounts, events):
    out = ["<?xml version = '1.0' encoding = 'ISO-8859-15' ?>", "<calendar>", "<meta>",
           " <userid>1</userid>", " <origright>4</origright>", " <synctime>1767225600</synctime>", "</meta>"]
    for acc_id, name, email in accounts:
        xml_account(out, acc_id, name, email)
    for ev in events:
        out.append("<entry>")
        out.append(f" <localid>{ev['localid']}</localid>")
        out.append(f" <globalid>{ev['globalid']}</globalid>")
        out.append(" <dirty>0</dirty>")
        out.append(f" <title>{xml_text(ev['title'])}</title>")
        out.append(f" <start>{xml_datetime(ev['start'])}</start>")
        out.append(f" <end>{xml_datetime(ev['end'])}</end>")
        out.append(" <type>1</type>")
        if ev["description"]:
            out.append(f" <description>{xml_text(ev['description'])}</description>")
        for key in ("access", "display", "priority"):
            if ev[key]:
                out.append(f" <{key}>{ev[key]}</{key}>")
        if ev["notime"]:
            out.append(" <notime>1</notime>")
        if ev["reminder"]:
            out.append(f" <reminder>{ev['reminder']}</reminder>")
        rule = ev["rule"]
        if rule:
            out.append(f" <recurringtype>{rule['type']}</recurringtype>")
            out.append(f" <occurevery>{rule['every']}</occurevery>")
            out.append(f" <occurdays>{','.join(str(d) for d in rule['days'])}</occurdays>")
            if rule["daynumber"]:
                out.append(f" <occurdaynumber>{rule['daynumber']}</occurdaynumber>")
            if rule["enddate"]:
                out.append(f" <occurenddate>{xml_date(rule['enddate'])}</occurenddate>")
            if rule["count"]:
                out.append(f" <occurendcount>{rule['count']}</occurendcount>")
        for (acc_id, name, email), status, role in ev["attendees"]:
            xml_account(out, acc_id, name, email, 1, status, role)
        out.append("</entry>")
    out.append("</calendar>")
    text = "\n".join(out) + "\n"
    with open(path, "wb") as f:
        f.write(text.encode("iso8859_15", errors="xmlcharrefreplace"))


# iCalendar --------------------------------------------------------------

def ics_text(s):
    return s.replace("\\", "\\\\").replace(";", "\\;").replace(",", "\\,").replace("\n", "\\n")


def ics_param(s):
    return '"' + s.replace('"', "'") + '"'


def ics_fold(line):
    """Folds a content line at 75 octets without splitting a UTF-8 sequence."""
    data = line.encode("utf-8")
    if len(data) <= 75:
        return data + b"\r\n"
    parts, start, limit = [], 0, 75
    while start < len(data):
        end = min(start + limit, len(data))
        while end < len(data) and (data[end] & 0xC0) == 0x80:
            end -= 1
        parts.append(data[start:end])
        start, limit = end, 74
    return b"\r\n ".join(parts) + b"\r\n"


def ics_dt(t):
    return t.strftime("%Y%m%dT%H%M%S")


def write_ics(path, events):
    lines = ["BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Orvia//bench gencal//EN", "CALSCALE:GREGORIAN"]
    for ev in events:
        lines.append("BEGIN:VEVENT")
        lines.append(f"UID:orvia-bench-{ev['globalid']}@example.org")
        lines.append("DTSTAMP:20260101T000000Z")
        lines.append(f"SUMMARY:{ics_text(ev['title'])}")
        if ev["description"]:
            lines.append(f"DESCRIPTION:{ics_text(ev['description'])}")
        if ev["notime"]:
            lines.append(f"DTSTART;VALUE=DATE:{ev['start'].strftime('%Y%m%d')}")
            end = ev["end"].date() + dt.timedelta(days=1)
            lines.append(f"DTEND;VALUE=DATE:{end.strftime('%Y%m%d')}")
        else:
            # Floating times: Orvia's times are local wall-clock times too.
            lines.append(f"DTSTART:{ics_dt(ev['start'])}")
            lines.append(f"DTEND:{ics_dt(ev['end'])}")
        if ev["access"]:
            lines.append("CLASS:" + ("PUBLIC" if ev["access"] == 1 else "PRIVATE"))
        if ev["display"]:
            lines.append("TRANSP:" + ("OPAQUE" if ev["display"] == 1 else "TRANSPARENT"))
        if ev["priority"]:
            lines.append(f"PRIORITY:{ev['priority']}")
        rule = ev["rule"]
        if rule:
            if rule["type"] == 2:
                parts = ["FREQ=WEEKLY", f"INTERVAL={rule['every']}",
                         "BYDAY=" + ",".join(WEEKDAY_CODES[d - 1] for d in rule["days"])]
            elif rule["daynumber"] == 0:
                parts = ["FREQ=MONTHLY", f"INTERVAL={rule['every']}", f"BYMONTHDAY={rule['days'][0]}"]
            else:
                parts = ["FREQ=MONTHLY", f"INTERVAL={rule['every']}",
                         f"BYDAY={rule['daynumber']}{WEEKDAY_CODES[rule['days'][0] - 1]}"]
            if rule["count"]:
                parts.append(f"COUNT={rule['count']}")
            if rule["enddate"]:
                # Orvia's end date is exclusive; UNTIL is inclusive.
                last = dt.datetime.combine(rule["enddate"] - dt.timedelta(days=1), dt.time(23, 59, 59))
                parts.append(f"UNTIL={ics_dt(last)}")
            parts.append("WKST=MO")
            lines.append("RRULE:" + ";".join(parts))
        for (acc_id, name, email), status, role in ev["attendees"]:
            lines.append(f"ATTENDEE;CN={ics_param(name)};ROLE={ROLE_ICAL[role]};PARTSTAT={STATUS_PARTSTAT[status]}"
                         f";CUTYPE=INDIVIDUAL:mailto:{email}")
        if ev["reminder"]:
            lines += ["BEGIN:VALARM", "ACTION:DISPLAY", "DESCRIPTION:Reminder",
                      f"TRIGGER;RELATED=START:-PT{ev['reminder']}M", "END:VALARM"]
        lines.append("END:VEVENT")
    lines.append("END:VCALENDAR")
    with open(path, "wb") as f:
        for line in lines:
            f.write(ics_fold(line))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("count", type=int)
    parser.add_argument("orvia")
    parser.add_argument("ics")
    parser.add_argument("--seed", type=int, default=20240607)
    parser.add_argument("--first", default="2026-01-01", help="first day of the three years")
    args = parser.parse_args()
    if args.count < 1:
        sys.exit("count must be at least 1")
    first = dt.date.fromisoformat(args.first)
    accounts, events = make_events(args.count, args.seed, first)
    write_orvia(args.orvia, accounts, events)
    write_ics(args.ics, events)


if __name__ == "__main__":
    main()
