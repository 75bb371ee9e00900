// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef TESTMAIN_H
#define TESTMAIN_H

#include "testsupport/testhome.h"

#include <QTest>

#include <ctime>

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#endif

/// QTEST_MAIN with folders of the test's own (TestHome), made before the QApplication.
#define ORVIA_TEST_MAIN(TestObject)                                                                                                                            \
    int main(int argc, char *argv[])                                                                                                                           \
    {                                                                                                                                                          \
        const TestHome home;                                                                                                                                   \
        QApplication app(argc, argv);                                                                                                                          \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                                                               \
        TestObject tc;                                                                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                                                                                  \
    }

/// QTEST_GUILESS_MAIN with folders of the test's own (TestHome), made before the QCoreApplication.
#define ORVIA_TEST_GUILESS_MAIN(TestObject)                                                                                                                    \
    int main(int argc, char *argv[])                                                                                                                           \
    {                                                                                                                                                          \
        const TestHome home;                                                                                                                                   \
        QCoreApplication app(argc, argv);                                                                                                                      \
        TestObject tc;                                                                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                                                             \
        return QTest::qExec(&tc, argc, argv);                                                                                                                  \
    }

/// Fixes the local time zone before main(), so before anything reads it: for tests of times in files that name their zone.
#define ORVIA_TEST_ZONE(zone) static const bool orviaTestZoneSet = (qputenv("TZ", zone), tzset(), true);

#endif
