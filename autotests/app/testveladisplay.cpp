// SPDX-License-Identifier: GPL-2.0-or-later
// The environment the program sets up for its display connection.
#include "app/veladisplay.h"
#include "testsupport/testmain.h"

#include <QTest>

// Checks that velaPrepareDisplay() gives QT_XCB_GL_INTEGRATION the value none when the user has
// not set it, and leaves a value of the user's alone. A row first puts the variable into its
// starting state, then prepares twice and restores once, in that order, because the restored state
// is compared with the one before the first call.
class TestVelaDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testGlIntegration_data()
    {
        QTest::addColumn<bool>("userSet");
        QTest::addColumn<QByteArray>("userValue");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("unset") << false << QByteArray() << QByteArrayLiteral("none");
        QTest::newRow("the user's integration") << true << QByteArrayLiteral("xcb_egl") << QByteArrayLiteral("xcb_egl");
        // Set but empty is a choice of the user's and must not be taken for unset.
        QTest::newRow("the user's empty value") << true << QByteArray("") << QByteArray("");
    }

    void testGlIntegration()
    {
        QFETCH(bool, userSet);
        QFETCH(QByteArray, userValue);
        QFETCH(QByteArray, expected);
        if (userSet)
            qputenv("QT_XCB_GL_INTEGRATION", userValue);
        else
            qunsetenv("QT_XCB_GL_INTEGRATION");
        velaPrepareDisplay();
        // qgetenv gives an empty array for an unset variable too, so being set is checked apart.
        QVERIFY(qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"));
        QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), expected);
        // Calling it again changes nothing.
        velaPrepareDisplay();
        QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), expected);

        // Programs started later see the environment the user gave.
        velaRestoreDisplayEnvironment();
        QCOMPARE(qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"), userSet);
        if (userSet)
            QCOMPARE(qgetenv("QT_XCB_GL_INTEGRATION"), userValue);
    }
};

ORVIA_TEST_GUILESS_MAIN(TestVelaDisplay)
#include "testveladisplay.moc"
