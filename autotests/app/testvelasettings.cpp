// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velaapp.h"
#include "app/velasettings.h"
#include "testsupport/testmain.h"

#include <KConfig>
#include <KConfigGroup>

#include <QFontDatabase>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Checks how VelaSettings turns a configuration group into values and back, and how the static
// helpers of VelaApp format texts and find pictures. Before every test function and data row,
// init() opens a new, empty configuration file and sets a British default locale; the tests then
// write keys, call readPreferences() and compare the fields. The default locale is state shared by
// the whole process and decides week order, week numbers and formats, so tests that depend on
// another one set it before the call they check, and cleanup() resets it.
class TestVelaSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Test mode redirects the writable standard locations to separate test folders, so that
    // nothing run here touches the user's own settings.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
    }

    void init()
    {
        QVERIFY(m_dir.isValid());
        // Counting up gives every run of init() its own file, orviarc-1, orviarc-2 and so on, so
        // no key stored by one row can reach the next. SimpleConfig leaves out the system-wide
        // files and kdeglobals, which could otherwise supply values where the tests expect
        // defaults.
        m_config.reset(new KConfig(m_dir.filePath(QStringLiteral("orviarc-%1").arg(++m_count)), KConfig::SimpleConfig));
        // The British week starts on Monday; testWriteRoundTrip relies on that for the order of
        // its workdays.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }

    void cleanup()
    {
        QLocale::setDefault(QLocale::c());
    }

    // The group is empty here, so each value compared is the default that readPreferences() falls
    // back to.
    void testFirstStartDefaults()
    {
        VelaSettings settings;
        settings.readPreferences(KConfigGroup(m_config.data(), "Preferences"));
        QCOMPARE(settings.port, 7070);
        QCOMPARE(settings.autoSave, true);
        QCOMPARE(settings.autoSaveInterval, 10);
        QCOMPARE(settings.autoSaveSync, true);
        QCOMPARE(settings.autoSync, true);
        QCOMPARE(settings.autoSyncInterval, 10);
        QCOMPARE(settings.workdays, QList<int>({1, 2, 3, 4, 5}));
        QCOMPARE(settings.workdayBegin, QTime(9, 0));
        QCOMPARE(settings.workdayEnd, QTime(17, 0));
        QCOMPARE(settings.doReminderDialog, true);
        QCOMPARE(settings.doReminderSound, false);
        QCOMPARE(settings.doReminderExec, false);
        QCOMPARE(settings.reminderDefault, 10);
        QCOMPARE(settings.dock, false);
        QCOMPARE(settings.origUserid, 0u);
        // The digest is no field of the settings: it is fetched from the group by a static
        // function and so has to be checked apart from the user and server.
        QVERIFY(settings.user.isEmpty() && VelaSettings::readDigest(KConfigGroup(m_config.data(), "Preferences")).isEmpty() && settings.server.isEmpty());
        QVERIFY(settings.archiveFile.isEmpty() && settings.reminderSound.isEmpty() && settings.reminderExec.isEmpty());

        // QCOMPARE needs the same type on both sides, hence the QColor made from the
        // Qt::GlobalColor constant.
        QCOMPARE(settings.dayOffHour, QColor(Qt::gray));
        QCOMPARE(settings.dayHour, QColor(226, 226, 226));
        QCOMPARE(settings.mainColor1, QColor(255, 238, 153));
        QCOMPARE(settings.mainColor2, QColor(255, 255, 204));
        QCOMPARE(settings.entryBackground, QColor(Qt::white));
        QCOMPARE(settings.entryText, QColor(Qt::black));
        QCOMPARE(settings.tentative, QColor(Qt::lightGray));
        QCOMPARE(settings.selection, QColor(Qt::blue));
        QCOMPARE(settings.calendarFont, QFontDatabase::systemFont(QFontDatabase::GeneralFont));

        // Derived when read
        QCOMPARE(settings.hourCount, 24);
        QCOMPARE(settings.lineColor, QColor(Qt::black));
        QCOMPARE(settings.halfHourLineColor, QColor(Qt::gray));
        // With nothing stored, these two follow other colours: the alternative day colour equals
        // dayHour and the ruler equals mainColor1. testStoredValuesWin shows that they follow
        // stored colours as well.
        QCOMPARE(settings.dayHourAlt, settings.dayHour);
        QCOMPARE(settings.rulerColor, settings.mainColor1);
    }

    void testStoredValuesWin()
    {
        // Entries written to the group are held by the open KConfig, so readPreferences() sees
        // them without a sync to disk.
        KConfigGroup group(m_config.data(), "Preferences");
        group.writeEntry("MainColor1", QColor(10, 20, 30));
        group.writeEntry("DayHour", QColor(1, 2, 3));
        group.writeEntry("Port", 7171);
        group.writeEntry("AutoSave", false);
        group.writeEntry("OrigUserid", 42u);
        // The archive is stored as a bare path and has to come back as a local file URL, while the
        // sound below is stored as a URL already.
        group.writeEntry("ArchiveFile", QStringLiteral("/tmp/archive.xml"));
        group.writeEntry("ReminderSound", QStringLiteral("file:///usr/share/sounds/bell.ogg"));
        // A digest stored by an earlier version is read as it stands.
        group.writeEntry("Pass", QStringLiteral("5f4dcc3b5aa765d61d8327deb882cf99"));

        VelaSettings settings;
        settings.readPreferences(group);
        // No key was written for the ruler or the alternative day colour; 10, 20, 30 comes from
        // MainColor1 and 1, 2, 3 from DayHour.
        QCOMPARE(settings.rulerColor, QColor(10, 20, 30));
        QCOMPARE(settings.dayHourAlt, QColor(1, 2, 3));
        QCOMPARE(settings.port, 7171);
        QCOMPARE(settings.autoSave, false);
        QCOMPARE(settings.origUserid, 42u);
        QCOMPARE(settings.archiveFile, QUrl::fromLocalFile(QStringLiteral("/tmp/archive.xml")));
        QCOMPARE(settings.reminderSound.toLocalFile(), QStringLiteral("/usr/share/sounds/bell.ogg"));
        QCOMPARE(VelaSettings::readDigest(group), QStringLiteral("5f4dcc3b5aa765d61d8327deb882cf99"));
    }

    // Days are numbered as in Qt, 1 for Monday to 7 for Sunday. Each row gives the stored list,
    // the locale whose week start sets the order, and the list expected after reading.
    void testWorkdaysNormalised_data()
    {
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QList<int>>("expected");

        const QLocale monday(QLocale::German, QLocale::Germany);
        const QLocale sunday(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("monday week") << QList<int>{7, 1, 3} << monday << QList<int>{1, 3, 7};
        // In a week that starts on Sunday, day 7 comes first although it is the highest number;
        // the same input gives 1, 3, 7 in the row above.
        QTest::newRow("sunday week") << QList<int>{7, 1, 3} << sunday << QList<int>{7, 1, 3};
        QTest::newRow("sunday week, unordered") << QList<int>{3, 7, 1} << sunday << QList<int>{7, 1, 3};
        // 0, 8 and -1 are no weekdays and go, the second 3 goes as a repeat, and 3, 5 is left.
        QTest::newRow("out of range and repeats") << QList<int>{0, 8, 3, 3, -1, 5} << monday << QList<int>{3, 5};
        QTest::newRow("empty gives monday to friday") << QList<int>{} << monday << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("empty, sunday week") << QList<int>{} << sunday << QList<int>{1, 2, 3, 4, 5};
    }

    void testWorkdaysNormalised()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QLocale, locale);
        QFETCH(QList<int>, expected);
        // This has to come before readPreferences(), as the expected order depends on the default
        // locale.
        QLocale::setDefault(locale);
        KConfigGroup group(m_config.data(), "Preferences");
        // For an empty row no key is written at all, so these rows test a missing entry, not a
        // stored empty list.
        if (!stored.isEmpty())
            group.writeEntry("Workdays", stored);
        VelaSettings settings;
        settings.readPreferences(group);
        QCOMPARE(settings.workdays, expected);
        // First and last go by the order of the week, not by number: for 7, 1, 3 they are 7 and 3.
        QCOMPARE(settings.getFirstWorkingDay(), expected.first());
        QCOMPARE(settings.getLastWorkingDay(), expected.last());
    }

    // The times lie around 9:00 and 17:00, the full hours of the 9:30 and 17:45 that
    // testWorkingHour() sets.
    void testWorkingHour_data()
    {
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<bool>("working");
        // 2024-03-04 is a Monday, 2024-03-09 a Saturday.
        const QDate monday(2024, 3, 4);
        QTest::newRow("08:59") << QDateTime(monday, QTime(8, 59)) << false;
        QTest::newRow("09:00") << QDateTime(monday, QTime(9, 0)) << true;
        QTest::newRow("09:10, before the begin's minutes") << QDateTime(monday, QTime(9, 10)) << true;
        QTest::newRow("16:59") << QDateTime(monday, QTime(16, 59)) << true;
        QTest::newRow("17:00, before the end's minutes") << QDateTime(monday, QTime(17, 0)) << false;
        // 11:00 lies within the working hours, so only the day of the week can make this row
        // false.
        QTest::newRow("saturday") << QDateTime(QDate(2024, 3, 9), QTime(11, 0)) << false;
    }

    // Only the hours of begin and end count: the begin's hour is included and the end's is not.
    // With 9:30 to 17:45, 9:10 is working time and 17:00 is not.
    void testWorkingHour()
    {
        QFETCH(QDateTime, when);
        QFETCH(bool, working);
        VelaSettings settings;
        settings.readPreferences(KConfigGroup(m_config.data(), "Preferences"));
        // Set after the read, which would put the defaults of 9:00 and 17:00 back; the read is
        // still needed for the workdays.
        settings.workdayBegin = QTime(9, 30);
        settings.workdayEnd = QTime(17, 45);
        QCOMPARE(settings.isWorkingHour(when), working);
        QCOMPARE(settings.isWorkingHour(when.date(), when.time()), working);
    }

    // The list is emptied by hand, since a read with no stored days gives Monday to Friday. The
    // first and last day then fall back to 1 and 5, yet no day counts as working, not even Monday
    // 4 March.
    void testEmptyWorkdays()
    {
        VelaSettings settings;
        settings.workdays.clear();
        QCOMPARE(settings.getFirstWorkingDay(), 1);
        QCOMPARE(settings.getLastWorkingDay(), 5);
        QVERIFY(!settings.isWorkingDay(QDate(2024, 3, 4)));
    }

    // 10 March 2024 is a Sunday and the 9th a Saturday: a free Saturday is not a red day.
    void testRedDay()
    {
        VelaSettings settings;
        QVERIFY(settings.isRedDay(QDate(2024, 3, 10)));
        QVERIFY(!settings.isRedDay(QDate(2024, 3, 9)));
    }

    void testWeekOfYear_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<int>("week");
        const QLocale monday(QLocale::German, QLocale::Germany);
        const QLocale sunday(QLocale::English, QLocale::UnitedStates);
        // 1 January 2001 was a Monday, so Sunday the 7th closes week 1 where weeks start on
        // Monday, but opens week 2 where they start on Sunday.
        QTest::newRow("2001-01-07 monday week") << QDate(2001, 1, 7) << monday << 1;
        QTest::newRow("2001-01-07 sunday week") << QDate(2001, 1, 7) << sunday << 2;
        // This Wednesday shares its week with Thursday 1 January 2004, so it already counts as
        // week 1 of the next year.
        QTest::newRow("2003-12-31") << QDate(2003, 12, 31) << monday << 1;
        // This Sunday ends a week that belongs to 2009. The method answers 0 for such days at the
        // start of a year, not the 53 of ISO 8601.
        QTest::newRow("2010-01-03 monday week") << QDate(2010, 1, 3) << monday << 0;
    }

    void testWeekOfYear()
    {
        QFETCH(QDate, date);
        QFETCH(QLocale, locale);
        QFETCH(int, week);
        QLocale::setDefault(locale);
        VelaSettings settings;
        QCOMPARE(settings.weekOfYear(date), week);
    }

    void testWriteRoundTrip()
    {
        VelaSettings settings;
        settings.readPreferences(KConfigGroup(m_config.data(), "Preferences"));
        // Given out of order on purpose: the list read back below is 6, 7, sorted for the British
        // week.
        settings.workdays = {7, 6};
        settings.workdayBegin = QTime(8, 0);
        settings.workdayEnd = QTime(18, 0);
        settings.user = QStringLiteral("anna");
        settings.origUserid = 7;
        settings.reminderExec = QUrl::fromLocalFile(QStringLiteral("/usr/bin/notify"));
        settings.selection = QColor(1, 2, 3);
        KConfigGroup group(m_config.data(), "Preferences");
        settings.writePreferences(group);
        const QString digest = QStringLiteral("0123456789abcdef0123456789abcdef");
        // writePreferences() is not given the digest; it has its own pair of static functions on
        // the same group.
        VelaSettings::writeDigest(group, digest);

        // A second object, so that a value can only arrive by way of the group.
        VelaSettings read;
        read.readPreferences(group);
        QCOMPARE(read.workdays, QList<int>({6, 7}));
        QCOMPARE(read.workdayBegin, QTime(8, 0));
        QCOMPARE(read.workdayEnd, QTime(18, 0));
        QCOMPARE(read.user, settings.user);
        QCOMPARE(VelaSettings::readDigest(group), digest);
        QCOMPARE(read.origUserid, 7u);
        QCOMPARE(read.reminderExec, settings.reminderExec);
        QCOMPARE(read.selection, QColor(1, 2, 3));
    }

    // A font equal to the system's general font leaves no key, so that a later read falls back to
    // whatever the system font is then. A font that differs is stored.
    void testGeneralFontIsNotWritten()
    {
        VelaSettings settings;
        settings.readPreferences(KConfigGroup(m_config.data(), "Preferences"));
        KConfigGroup group(m_config.data(), "Preferences");
        settings.writePreferences(group);
        QVERIFY(!group.hasKey("CalendarFont"));
        QVERIFY(!group.hasKey("EntryFont"));

        QFont bigger = settings.entryFont;
        bigger.setPointSize(bigger.pointSize() + 7);
        settings.entryFont = bigger;
        // The choice is made for each font by itself: the changed entry font gets its key while
        // the calendar font still has none.
        settings.writePreferences(group);
        QVERIFY(!group.hasKey("CalendarFont"));
        QVERIFY(group.hasKey("EntryFont"));
        VelaSettings read;
        read.readPreferences(group);
        QCOMPARE(read.entryFont.pointSize(), bigger.pointSize());
    }

    // These static functions need no window and use the default locale at the moment of the call,
    // so one test can switch from German to American formats halfway.
    void testFormattingForwards()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(VelaApp::getHour(9), QStringLiteral("9:00"));
        QCOMPARE(VelaApp::getHour(13), QStringLiteral("13:00"));
        QCOMPARE(VelaApp::getWeekDay(7), QStringLiteral("Sonntag"));
        QCOMPARE(VelaApp::getWeekDay(QDate(2024, 3, 4)), QStringLiteral("Montag"));
        // With false as second argument the month's name is given in full.
        QCOMPARE(VelaApp::getMonth(QDate(2024, 3, 4), false), QStringLiteral("März"));
        QCOMPARE(VelaApp::getDay(QDate(2024, 3, 4)), QLocale().toString(QDate(2024, 3, 4), QLocale::ShortFormat));
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(VelaApp::getHour(9), QStringLiteral("9 AM"));
        QCOMPARE(VelaApp::getTime(QTime(14, 5)), QStringLiteral("2:05 PM"));
    }

    void testPixmaps_data()
    {
        QTest::addColumn<QString>("name");
        for (const char *name : {"person",
                                 "resource",
                                 "yes",
                                 "no",
                                 "tentative",
                                 "reminder",
                                 "reoccurring",
                                 "private",
                                 "connect_no",
                                 "connect_creating",
                                 "connect_established",
                                 "view1",
                                 "view5",
                                 "view7",
                                 "viewmonth",
                                 "viewlist",
                                 "newtodo"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void testPixmaps()
    {
        QFETCH(QString, name);
        // Checked before the pixmap is fetched, so that a picture that cannot be found is reported
        // by name.
        QVERIFY2(!VelaApp::picturePath(name).isEmpty(), qPrintable(name));
        const QPixmap pixmap = VelaApp::getPixmap(name);
        QCOMPARE(pixmap.size(), QSize(16, 16));
        // Something is drawn: not every pixel is transparent.
        const QImage image = pixmap.toImage();
        // The loops end at the first pixel with any opacity; a blank pixmap of the right size
        // would pass the size check alone.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) != 0;
        QVERIFY(drawn);
    }

    // An unknown name gives an empty path, which is what lets testPixmaps() take a path that is
    // not empty as found.
    void testUnknownPicture()
    {
        QVERIFY(VelaApp::picturePath(QStringLiteral("no-such-picture")).isEmpty());
    }

private:
    // One folder serves all tests. It is declared before m_config so that it is destroyed after
    // it: a KConfig writes pending changes when it is destroyed and needs the folder for that.
    QTemporaryDir m_dir;
    QScopedPointer<KConfig> m_config;
    int m_count = 0;
};

ORVIA_TEST_MAIN(TestVelaSettings)
#include "testvelasettings.moc"
