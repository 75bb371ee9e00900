// SPDX-License-Identifier: GPL-2.0-or-later
#include <QBuffer>
#include <QTest>

#include "net/velareplycollector.h"
#include "testsupport/testmain.h"

namespace
{
// One packet of the stream as a socket would hand it over.
VelaReplyCollector::Status feed(VelaReplyCollector &collector, const QByteArray &packet)
{
    QBuffer buffer;
    // QBuffer ignores setData() once it is open, so the data goes in first.
    buffer.setData(packet);
    buffer.open(QIODevice::ReadOnly);
    // The status is held back until the buffer has been checked: bytes left unread turn it into
    // TooLarge, which packets() treats as a failure, so a collector that stops short cannot pass.
    const VelaReplyCollector::Status status = collector.read(&buffer);
    // Everything up to the terminator is taken; what follows is kept for the next reply.
    return buffer.bytesAvailable() == 0 ? status : VelaReplyCollector::TooLarge;
}

QByteArray reply(int bodySize)
{
    QByteArray bytes = "<?xml version = '1.0' encoding = 'ISO-8859-15' ?>\n<calendar>\n";
    // bodySize counts the padding alone; the fixed lines around it add 73 bytes. reply(90000) is
    // 90073 bytes long, and 90074 with its terminator.
    bytes += QByteArray(bodySize, ' ');
    bytes += "</calendar>\n";
    return bytes;
}
}

// Lets limit_data() use Status as a column type. It has to stand at global scope, outside the
// namespace above, and before the first addColumn() or QFETCH that names the type.
Q_DECLARE_METATYPE(VelaReplyCollector::Status)

class TestVelaReplyCollector : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void packets_data();
    void packets();
    void bytesAfterTerminatorStartNextReply();
    void limit_data();
    void limit();
    void clearForgetsPartialReply();
};

void TestVelaReplyCollector::packets_data()
{
    QTest::addColumn<int>("packetSize");
    // More than the 90074 bytes of the stream, so one packet brings it all; 70000 below makes two,
    // of 70000 and 20074 bytes.
    QTest::newRow("whole") << 100000;
    QTest::newRow("byte by byte") << 1;
    QTest::newRow("7 bytes") << 7;
    QTest::newRow("larger than a read chunk") << 70000;
}

// A reply split into packets is complete once, when the byte 26 arrives, and
// never before.
void TestVelaReplyCollector::packets()
{
    QFETCH(int, packetSize);
    const QByteArray body = reply(90000);
    const QByteArray stream = body + '\x1a';
    VelaReplyCollector collector;
    int completions = 0;
    for (int pos = 0; pos < stream.size(); pos += packetSize) {
        // mid() clips at the end of the stream, so the last packet may be short: with packets of 7
        // bytes it has 5.
        const VelaReplyCollector::Status status = feed(collector, stream.mid(pos, packetSize));
        QVERIFY(status != VelaReplyCollector::TooLarge);
        if (status == VelaReplyCollector::Complete) {
            ++completions;
            QCOMPARE(pos + packetSize >= stream.size(), true);
        }
    }
    QCOMPARE(completions, 1);
    QCOMPARE(collector.takeReply(), body);
    QVERIFY(collector.isEmpty());
    QCOMPARE(collector.takeReply(), QByteArray());
}

void TestVelaReplyCollector::bytesAfterTerminatorStartNextReply()
{
    VelaReplyCollector collector;
    // The '<' after \x1a also ends the hex escape; a hex digit there would be taken into it.
    QCOMPARE(collector.append("<a/>\x1a<b"), VelaReplyCollector::Complete);
    QCOMPARE(collector.takeReply(), QByteArray("<a/>"));
    QCOMPARE(collector.size(), 2);
    QCOMPARE(collector.append("/>"), VelaReplyCollector::Incomplete);
    QCOMPARE(collector.append("\x1a"), VelaReplyCollector::Complete);
    QCOMPARE(collector.takeReply(), QByteArray("<b/>"));
}

void TestVelaReplyCollector::limit_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("terminated");
    QTest::addColumn<VelaReplyCollector::Status>("expected");
    // The limit counts the reply without its terminator: 1000 bytes and the byte 26 still fit a
    // limit of 1000.
    QTest::newRow("exactly the limit") << 1000 << true << VelaReplyCollector::Complete;
    QTest::newRow("one byte over, terminated") << 1001 << true << VelaReplyCollector::TooLarge;
    QTest::newRow("one byte over, no end yet") << 1001 << false << VelaReplyCollector::TooLarge;
    QTest::newRow("at the limit, no end yet") << 1000 << false << VelaReplyCollector::Incomplete;
}

// A server that never ends its reply must not make the client's memory grow
// without bound.
void TestVelaReplyCollector::limit()
{
    QFETCH(int, size);
    QFETCH(bool, terminated);
    QFETCH(VelaReplyCollector::Status, expected);
    VelaReplyCollector collector(1000);
    QByteArray bytes(size, 'x');
    if (terminated)
        bytes += '\x1a';
    // A terminated reply may be followed by the start of another message.
    if (terminated)
        bytes += QByteArray(100000, 'y');
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QCOMPARE(collector.read(&buffer), expected);
    // One byte beyond the limit is all that may be held, so the 100000 bytes after the terminator
    // must not pile up in the collector.
    QVERIFY(collector.size() <= 1001);
    // Once refused, more input changes nothing.
    if (expected == VelaReplyCollector::TooLarge)
        QCOMPARE(collector.append("\x1a"), VelaReplyCollector::TooLarge);
}

void TestVelaReplyCollector::clearForgetsPartialReply()
{
    VelaReplyCollector collector(10);
    QCOMPARE(collector.append(QByteArray(11, 'x')), VelaReplyCollector::TooLarge);
    collector.clear();
    QCOMPARE(collector.append("<a>"), VelaReplyCollector::Incomplete);
    // Without this the "<a>" would stay in front and the reply would read "<a><b/>", which at 7
    // bytes is still within the limit of 10.
    collector.clear();
    QCOMPARE(collector.append("<b/>\x1a"), VelaReplyCollector::Complete);
    QCOMPARE(collector.takeReply(), QByteArray("<b/>"));
}

ORVIA_TEST_GUILESS_MAIN(TestVelaReplyCollector)
#include "testvelareplycollector.moc"
