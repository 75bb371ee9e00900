#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Writes the seed inputs of the fuzz targets (corpus/TARGET/) from the test
data and from requests and replies in the shapes client and server exchange.
Run it again when a format changes; libFuzzer grows its own corpus from these."""
import hashlib
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, '..', 'autotests', 'document', 'data')
TERMINATOR = b'\x1a'
DECL = b"<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n"


def put(target, name, data):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


def entry(localid, globalid, title, start, end, extra=b'', user=7, dirty=1, type_=1):
    return (b'<entry>\n <localid>%d</localid>\n <globalid>%d</globalid>\n <dirty>%d</dirty>\n'
            b' <user>%d</user>\n <title>%s</title>\n <start>%s</start>\n <end>%s</end>\n <type>%d</type>\n%s</entry>\n'
            % (localid, globalid, dirty, user, title, start, end, type_, extra))


ATTENDEES = (b' <account>\n  <id>8</id>\n  <name>ben</name>\n  <email>ben@example.org</email>\n  <status>0</status>\n'
             b'  <role>1</role>\n </account>\n')
ENTRIES = [
    entry(1, 0, b'Plan &amp; review &lt;draft&gt; \xa4 &#8594;', b'2002-5-7 9:30', b'2002-5-7 11:0',
          b' <description>Line one\nline two</description>\n <access>1</access>\n <reminder>15</reminder>\n'),
    entry(2, 0, b'Report', b'2002-5-8 0:0', b'2002-5-8 17:0',
          b' <priority>2</priority>\n <notime>1</notime>\n <recurringtype>1</recurringtype>\n <occurevery>1</occurevery>\n'
          b' <occurendcount>3</occurendcount>\n', type_=2),
    entry(3, 41, b'Weekly', b'2002-5-6 14:0', b'2002-5-6 15:0',
          b' <recurringtype>2</recurringtype>\n <occurevery>1</occurevery>\n <occurdays>1,3,5</occurdays>\n'
          b' <occurenddate>2002-12-31</occurenddate>\n' + ATTENDEES, dirty=0),
    entry(4, 42, b'Monthly', b'2002-5-31 8:0', b'2002-5-31 9:0',
          b' <recurringtype>4</recurringtype>\n <occurevery>1</occurevery>\n <occurdaynumber>5</occurdaynumber>\n'),
    entry(5, 43, b'Yearly', b'2002-2-28 0:0', b'2002-3-1 0:0',
          b' <recurringtype>5</recurringtype>\n <occurevery>2</occurevery>\n <notime>1</notime>\n'),
]


def calendar(body):
    return DECL + b'<calendar>\n' + body + b'</calendar>\n'


def request(type_, body=b'', user=b'anna', userid=None, synctime=None):
    digest = hashlib.md5(user + b"'s password").hexdigest().encode()
    head = b'<action type="%s">\n <version>1.0</version>\n <user>%s</user>\n <pass>%s</pass>\n' % (type_, user, digest)
    if userid is not None:
        head += b' <userid>%d</userid>\n' % userid
    if synctime is not None:
        head += b' <synctime>%s</synctime>\n' % synctime
    return calendar(head + b'</action>\n' + body) + TERMINATOR


def reply(body, total=False, right=4):
    head = b'<action type="sync">\n'
    if total:
        head += b' <totalsync></totalsync>\n'
    head += b' <userid>7</userid>\n <origright>%d</origright>\n <synctime>db1-7-4-12</synctime>\n</action>\n' % right
    return calendar(head + body) + TERMINATOR


def transfer_string(text):
    # QDataStream (Qt 5.15) QString: byte length, then UTF-16 big-endian; null is 0xffffffff.
    data = text.encode('utf-16-be')
    return struct.pack('>I', len(data)) + data


def main():
    shutil.rmtree(os.path.join(HERE, 'corpus'), ignore_errors=True)

    for name in sorted(os.listdir(DATA)):
        if name.endswith('.xml'):
            with open(os.path.join(DATA, name), 'rb') as f:
                put('calendar', name, f.read())
    meta = b'<meta>\n <synctime>db1-7-4-12</synctime>\n <userid>7</userid>\n <origright>4</origright>\n</meta>\n'
    put('calendar', 'every-rule.xml', calendar(meta + b''.join(ENTRIES)))
    put('calendar', 'dom-only.xml', calendar(b'<!-- a comment -->\n<entry><title><![CDATA[a < b]]></title>'
                                             b'<start>2002-5-7 9:0</start><end>2002-5-7 10:0</end></entry>\n'))

    with open(os.path.join(DATA, 'export.expected.vcs'), 'rb') as f:
        put('vcalendar', 'export.vcs', f.read())
    put('vcalendar', 'rules.vcs', b'BEGIN:VCALENDAR\r\nVERSION:1.0\r\n'
        b'BEGIN:VEVENT\r\nDTSTART:20020507T093000\r\nDTEND:20020507T110000\r\nSUMMARY:Weekly\r\n'
        b'RRULE:W1 MO WE FR 20021231T000000\r\nAALARM:20020507T091500\r\nCLASS:PRIVATE\r\nEND:VEVENT\r\n'
        b'BEGIN:VEVENT\r\nDTSTART:20020531T080000Z\r\nDTEND:20020531T090000Z\r\nSUMMARY;ENCODING=QUOTED-PRINTABLE:Caf=C3=A9 =\r\n'
        b'meeting\r\nRRULE:MP1 1- FR #12\r\nATTENDEE;ROLE=OWNER;STATUS=CONFIRMED:ben@example.org\r\nEND:VEVENT\r\n'
        b'BEGIN:VEVENT\r\nDTSTART:20020228\r\nDTEND:20020301\r\nSUMMARY:Yearly\r\nRRULE:YM2 5 #13\r\nEND:VEVENT\r\n'
        b'BEGIN:VTODO\r\nDUE:20020508T170000\r\nSUMMARY:Report\r\nPRIORITY:2\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n'
        b'END:VCALENDAR\r\n')

    for name in sorted(os.listdir(DATA)):
        if name.endswith('.ics'):
            with open(os.path.join(DATA, name), 'rb') as f:
                put('icalendar', name, f.read())
        elif name.endswith('.vcs') and name != 'export.expected.vcs':
            with open(os.path.join(DATA, name), 'rb') as f:
                put('vcalendar', name, f.read())
    put('icalendar', 'every-rule.ics', b'BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//seed//EN\r\n'
        b'BEGIN:VEVENT\r\nUID:1\r\nDTSTART;TZID=Europe/Berlin:20020507T093000\r\nDTEND;TZID=Europe/Berlin:20020507T110000\r\n'
        b'SUMMARY:Weekly\r\nRRULE:FREQ=WEEKLY;BYDAY=MO,WE,FR;UNTIL=20021231T000000Z\r\nEXDATE:20020510T093000\r\n'
        b'BEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT15M\r\nEND:VALARM\r\nCLASS:PRIVATE\r\nTRANSP:TRANSPARENT\r\n'
        b'ATTENDEE;CN=Ben;ROLE=OPT-PARTICIPANT;PARTSTAT=TENTATIVE:mailto:ben@example.org\r\nORGANIZER;CN=Anna:mailto:anna@example.org\r\nEND:VEVENT\r\n'
        b'BEGIN:VEVENT\r\nUID:2\r\nDTSTART;VALUE=DATE:20020228\r\nDTEND;VALUE=DATE:20020301\r\nSUMMARY:Caf\xc3\xa9\r\n'
        b'RRULE:FREQ=MONTHLY;BYDAY=-1FR;COUNT=12\r\nEND:VEVENT\r\n'
        b'BEGIN:VTODO\r\nUID:3\r\nDUE:20020508T170000Z\r\nSUMMARY:Report\r\nPRIORITY:2\r\nSTATUS:COMPLETED\r\nEND:VTODO\r\n'
        b'END:VCALENDAR\r\n')

    # An entry record as VelaEntry::asByteArray writes one; the fuzzer finds the rest of the shape.
    put('transfer', 'short-strings.bin', b'\x00\x00\x00\x01' + transfer_string('Title') + transfer_string('Description'))

    for i, piece in enumerate((1, 7, 63)):
        put('reply', 'sync-%d.bin' % i, bytes([piece - 1]) + reply(b''.join(ENTRIES)))
    put('reply', 'total.bin', bytes([0]) + reply(ENTRIES[2] + ENTRIES[3], total=True))
    put('reply', 'invitation.bin', bytes([5]) + reply(entry(9, 77, b'Invited', b'2002-5-9 9:0', b'2002-5-9 10:0',
                                                            ATTENDEES.replace(b'<id>8', b'<id>7'), user=8, dirty=0)))
    put('reply', 'error.bin', bytes([3]) + calendar(b'<action type="sync">\n <error>2</error>\n</action>\n') + TERMINATOR)

    put('request', 'userlist.bin', request(b'userlist'))
    put('request', 'sync.bin', request(b'sync', b''.join(ENTRIES[:2]), userid=7, synctime=b'0')
        + request(b'sync', userid=7, synctime=b'0'))
    put('request', 'invite.bin', request(b'sync', ENTRIES[2].replace(b'<globalid>41', b'<globalid>0'), userid=1, synctime=b'0')
        + request(b'sync', user=b'ben', userid=2, synctime=b'0'))
    put('request', 'rights.bin', request(b'setuserrights', b'<right id="0" right="3"/>\n<right id="1" right="4"/>\n', user=b'ben')
        + request(b'getuserrights', user=b'anna', userid=2)
        + request(b'sync', ENTRIES[0].replace(b'<access>1', b'<access>0'), userid=2, synctime=b'0'))
    put('request', 'busy.bin', request(b'sync', ENTRIES[2], userid=1, synctime=b'0')
        + request(b'userbusy', b'<id>1</id>\n<id>3</id>\n<start>2002-5-6</start>\n<end>2002-5-13</end>\n', user=b'ben'))
    put('request', 'entries.bin', request(b'getentries', b'<globalid>1</globalid>\n', userid=1)
        + request(b'changepass', b'<newpass>%s</newpass>\n' % hashlib.md5(b'new').hexdigest().encode()))
    put('request', 'wrong.bin', request(b'userlist').replace(b'<pass>', b'<pass>0'))

    # A connection's bytes: the first byte is the size of the pieces they arrive in (0: all at once).
    signin = request(b'userlist')
    sync = request(b'sync', b''.join(ENTRIES[:2]), userid=1, synctime=b'0') + request(b'sync', userid=1, synctime=b'0')
    put('protocol', 'whole.bin', bytes([0]) + sync + b'\r\n' + TERMINATOR + signin)
    put('protocol', 'bytewise.bin', bytes([1]) + signin + b' \n' + TERMINATOR + signin)
    put('protocol', 'pieces.bin', bytes([97]) + sync + signin[:40])
    put('protocol', 'oversized.bin', bytes([200]) + signin + request(b'sync', ENTRIES[0] * 20, userid=1, synctime=b'0') + signin)


if __name__ == '__main__':
    main()
