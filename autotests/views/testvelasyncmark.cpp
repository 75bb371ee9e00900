// SPDX-License-Identifier: GPL-2.0-or-later
#include <QTest>

#include "model/velawire.h"
#include "testsupport/showntooltip.h"
#include "testsupport/testcontroller.h"
#include "testsupport/testmain.h"
#include "testsupport/viewtesthost.h"
#include "views/veladay.h"
#include "views/veladayentry.h"
#include "views/veladayview.h"
#include "views/velasyncmark.h"

namespace
{
// Checks when a day-view box carries the mark for changes that still have to reach the server.
// Each data row builds a document with one event, shows the week from this Monday and compares
// three results with the expected one: the isPending() answer, the tooltip text and a pixel of the
// painted box.
const QDate Monday(2024, 3, 11);
}

/// The "not yet synchronised" mark on day-view boxes.
class TestVelaSyncMark : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        initViewTestEnvironment(QDate(2024, 3, 13));
    }

    // The dirty value is set on the stored entry, so the occurrence rows expect a generated
    // instance to follow its rule. Without a server even a changed entry stays unmarked.
    void mark_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("dirty");
        QTest::addColumn<bool>("occurrence");
        QTest::addColumn<bool>("marked");

        QTest::newRow("changed, no server") << QString() << 1 << false << false;
        QTest::newRow("changed") << QStringLiteral("127.0.0.1") << 1 << false << true;
        QTest::newRow("confirmed") << QStringLiteral("127.0.0.1") << 0 << false << false;
        QTest::newRow("occurrence of a changed rule") << QStringLiteral("127.0.0.1") << 1 << true << true;
        QTest::newRow("occurrence of a confirmed rule") << QStringLiteral("127.0.0.1") << 0 << true << false;
    }

    void mark()
    {
        QFETCH(QString, server);
        QFETCH(int, dirty);
        QFETCH(bool, occurrence);
        QFETCH(bool, marked);

        ViewTestHost host;
        host.settings.server = server;
        VelaEntry *e = host.doc.newEntry(VelaWire::Event, QDateTime(Monday, QTime(10, 0)), QDateTime(Monday, QTime(12, 0)));
        e->setTitle(QStringLiteral("Review"));
        if (occurrence) {
            e->recurringtype = 1;
            e->occurevery = 1;
            e->occurendcount = 3;
        }
        host.doc.addEntry(e);
        // Set after addEntry, so that nothing done while adding can replace the value of the data
        // row.
        e->dirty = dirty;

        TestController controller;
        VelaDayView view(nullptr, &controller, 1);
        view.resize(800, 600);
        host.doc.addView(&view);
        view.setRange(Monday, 7);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // The occurrence on Tuesday is a generated instance, never dirty itself.
        const int day = occurrence ? 1 : 0;
        VelaDayEntry *box = nullptr;
        // Retried because the box may appear only after events have been processed.
        QTRY_VERIFY((box = view.getDay(day)->findChild<VelaDayEntry *>()));
        QCOMPARE(box->getEntry()->isInstance(), occurrence);
        QCOMPARE(VelaSyncMark::isPending(box, box->getEntry()), marked);
        QCOMPARE(shownToolTip(box).contains(VelaSyncMark::toolTipText()), marked);

        // The mark is painted in the top right corner, orange on the box.
        const QImage image = box->grab().toImage();
        // Middle of the mark, counted from the right and top edges. With a Size of 8 and an image
        // 100 pixels wide this is x = 100 - 2 - 4 - 1 = 93 and y = 3 + 4 = 7.
        const QPoint centre(image.width() - 2 - VelaSyncMark::Size / 2 - 1, 3 + VelaSyncMark::Size / 2);
        QCOMPARE(image.pixelColor(centre) == QColor(255, 170, 0), marked);
        // The view is declared after the host and so destroyed first; the document has to let go
        // of it before that.
        host.doc.removeView(&view);
    }
};

ORVIA_TEST_MAIN(TestVelaSyncMark)
#include "testvelasyncmark.moc"
