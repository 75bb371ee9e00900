// SPDX-License-Identifier: GPL-2.0-or-later
// The window in German, from the catalogue po/de/orvia.po as the build makes it:
// a menu title of orviaui.rc, the entry dialog's texts and a plural form.
#include "app/velaapp.h"
#include "app/velaonlinewidget.h"
#include "apptestenv.h"
#include "dialogs/velaentrydialog.h"
#include "document/veladoc.h"
#include "model/velaclock.h"
#include "model/velaentry.h"
#include "model/velaformat.h"
#include "model/velawire.h"
#include "testsupport/modalanswerer.h"
#include "testsupport/testmain.h"

#include <KLocalizedString>

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>

// Runs the application window with German texts and compares a menu title, a dialog and a status
// tool tip with the translations expected. The catalogue and language are set once for all tests,
// before the first window is made, while init() and cleanup() give each test a window of its own.
// The last test checks that dates still follow the locale instead.
class TestVelaTranslation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initAppTestEnvironment();
        KLocalizedString::addDomainLocaleDir("orvia", QStringLiteral(ORVIA_LOCALE_DIR));
        KLocalizedString::setLanguages({QStringLiteral("de")});
        // Without this check a missing catalogue would show up only as English texts in the later
        // comparisons.
        QVERIFY2(KLocalizedString::availableDomainTranslations("orvia").contains(QStringLiteral("de")),
                 "no German catalogue of the domain orvia under " ORVIA_LOCALE_DIR);
        // The fixed time is static and outlasts each window, so cleanupTestCase() has to clear it.
        VelaClock::setNowForTesting(QDateTime(QDate(2027, 1, 6), QTime(9, 30)));
    }

    void init()
    {
        m_app = new VelaApp;
        m_app->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_app));
    }

    void cleanup()
    {
        m_app->getDocument()->setModified(false);
        delete m_app;
    }

    void cleanupTestCase()
    {
        VelaClock::setNowForTesting(QDateTime());
    }

    void testMenuTitle()
    {
        auto *menu = m_app->findChild<QMenu *>(QStringLiteral("entry"));
        QVERIFY(menu);
        // The ampersand marks the letter n as the menu's access key and is part of the
        // translation.
        QCOMPARE(menu->title(), QStringLiteral("Ei&ntrag"));
    }

    void testDialogTexts()
    {
        // The answerer has to exist before the dialog opens, because slotNewEntry() returns only
        // once the dialog is closed.
        ModalAnswerer cancel(VelaEntryDialog::staticMetaObject, ModalAnswerer::press(QDialogButtonBox::RejectRole));
        m_app->slotNewEntry();
        QVERIFY(cancel.answered());
        QCOMPARE(cancel.title(), QStringLiteral("Termin"));
        QVERIFY2(cancel.texts().contains(QStringLiteral("Titel")), qPrintable(cancel.texts().join(QLatin1Char('|'))));
    }

    void testPluralForm_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("text");
        // German has two forms: for 1 the text spells the number out, for 3 it inserts the digit.
        QTest::newRow("one") << 1 << QStringLiteral("Eine Änderung wartet auf den Server.");
        QTest::newRow("three") << 3 << QStringLiteral("3 Änderungen warten auf den Server.");
    }

    void testPluralForm()
    {
        QFETCH(int, entries);
        QFETCH(QString, text);
        VelaDoc *doc = m_app->getDocument();
        // Each entry gets its own hour, 10:00, 11:00 and 12:00 for three, and none has been sent
        // to a server.
        for (int i = 0; i < entries; ++i) {
            const QDateTime start(QDate(2027, 1, 6), QTime(10 + i, 0));
            doc->addEntry(doc->newEntry(VelaWire::Event, start, start.addSecs(3600)));
        }
        auto *indicator = m_app->statusBar()->findChild<VelaOnlineWidget *>(QStringLiteral("onlineWidget"));
        QVERIFY(indicator);
        const QStringList lines = indicator->toolTipText().split(QLatin1Char('\n'));
        // The tool tip's first line tells the connection, the second the number of waiting
        // changes.
        QCOMPARE(lines.value(0), QStringLiteral("Keine Verbindung"));
        QCOMPARE(lines.value(1), text);
    }

    // The language of the texts is not the locale: dates keep the British English of the test's locale.
    void testDatesFollowTheLocale()
    {
        const QDate date(2027, 1, 6);
        QCOMPARE(VelaFormat::getMonth(date, false), QStringLiteral("January"));
        QCOMPARE(VelaFormat::getWeekDay(date), QStringLiteral("Wednesday"));
        // Day before month tells the British format from the American one.
        QCOMPARE(VelaFormat::getDay(date), QStringLiteral("06/01/2027"));
    }

private:
    VelaApp *m_app = nullptr;
};

ORVIA_TEST_MAIN(TestVelaTranslation)
#include "testvelatranslation.moc"
