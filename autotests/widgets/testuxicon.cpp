// SPDX-License-Identifier: GPL-2.0-or-later
// Pruning the icon theme search paths: only resource folders that cannot change a look-up go.

#include "testsupport/testmain.h"
#include "widgets/uxicon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

// Checks which icon theme search paths can be dropped without changing what a look-up finds. The
// path lists combine a small theme on disk, an empty folder and resource folders; the disk theme's
// index.theme is copied from a resource folder, so both describe the same theme. One test checks
// the pruned list itself, one compares real look-ups before and after pruning, and one checks the
// call that changes the application's paths. Paths and theme name are process-wide, so they are
// saved once and restored after each data row.
class TestUxIcon : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void prunedPaths_data();
    void prunedPaths();
    void sameLookups_data();
    void sameLookups();
    void pruneApplies();

private:
    QStringList expand(const QStringList &paths) const;

    QTemporaryDir m_disk;
    QTemporaryDir m_empty;
    QStringList m_savedPaths;
    QString m_savedTheme;
};

void TestUxIcon::initTestCase()
{
    QVERIFY(m_disk.isValid());
    QVERIFY(m_empty.isValid());
    // A theme on disk with the same index.theme as the resource folders and an icon of its own.
    const QString theme = m_disk.path() + QStringLiteral("/hicolor");
    QVERIFY(QDir().mkpath(theme + QStringLiteral("/16x16/apps")));
    QVERIFY(QFile::copy(QStringLiteral(":/testicons-index/hicolor/index.theme"), theme + QStringLiteral("/index.theme")));
    QVERIFY(
        QFile::copy(QStringLiteral(":/testicons-full/hicolor/16x16/apps/orvia-test-resource.svg"), theme + QStringLiteral("/16x16/apps/orvia-test-disk.svg")));
    // Taken before any test changes them, as cleanup() puts these values back.
    m_savedPaths = QIcon::themeSearchPaths();
    m_savedTheme = QIcon::themeName();
}

void TestUxIcon::cleanup()
{
    QIcon::setThemeSearchPaths(m_savedPaths);
    QIcon::setThemeName(m_savedTheme);
}

// Replaces the words DISK and EMPTY with the temporary folders, whose paths differ from run to
// run, and keeps the order and all other entries. So {DISK, :/testicons-index} becomes the disk
// folder followed by the resource folder.
QStringList TestUxIcon::expand(const QStringList &paths) const
{
    QStringList result;
    for (const QString &path : paths) {
        if (path == QLatin1String("DISK"))
            result.append(m_disk.path());
        else if (path == QLatin1String("EMPTY"))
            result.append(m_empty.path());
        else
            result.append(path);
    }
    return result;
}

void TestUxIcon::prunedPaths_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QStringList>("expected");
    const QString index = QStringLiteral(":/testicons-index");
    const QString full = QStringLiteral(":/testicons-full");
    const QString disk = QStringLiteral("DISK");
    const QString empty = QStringLiteral("EMPTY");
    // The resource folder can go here: the same index.theme is already found on disk, and the
    // folder adds no icon to the theme.
    QTest::newRow("index copy after the disk theme") << QStringList{disk, index} << QStringList{disk};
    QTest::newRow("icons in the resource folder") << QStringList{disk, full} << QStringList{disk, full};
    // Order matters: the resource folder comes first, so its index.theme is the one in use and the
    // folder stays.
    QTest::newRow("resource index read first") << QStringList{index, disk} << QStringList{index, disk};
    // The empty folder has no index.theme, so without the resource folder the theme would not be
    // found.
    QTest::newRow("theme only in resources") << QStringList{empty, index} << QStringList{empty, index};
    QTest::newRow("resource folder not there") << QStringList{disk, QStringLiteral(":/testicons-none")}
                                               << QStringList{disk, QStringLiteral(":/testicons-none")};
    // Folders on disk are kept even when they are empty or missing; only resource folders are
    // candidates.
    QTest::newRow("disk folders stay") << QStringList{empty, disk, QStringLiteral("/nonexistent-orvia-icons")}
                                       << QStringList{empty, disk, QStringLiteral("/nonexistent-orvia-icons")};
    QTest::newRow("only the empty one of two") << QStringList{disk, full, index} << QStringList{disk, full};
}

void TestUxIcon::prunedPaths()
{
    QFETCH(QStringList, paths);
    QFETCH(QStringList, expected);
    QCOMPARE(uxPrunedIconSearchPaths(expand(paths)), expand(expected));
}

void TestUxIcon::sameLookups_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");
    QTest::newRow("icon of the disk theme") << QStringLiteral("orvia-test-disk") << true;
    // The look-up shortens a name at its last dash when there is no exact match, so this one ends
    // at orvia-test-disk.
    QTest::newRow("shorter form of the name") << QStringLiteral("orvia-test-disk-extra") << true;
    // Not found even while the resource folder is in the list, so dropping the folder loses
    // nothing.
    QTest::newRow("file at the top of the resource folder") << QStringLiteral("orvia-test-top") << false;
    QTest::newRow("no such icon") << QStringLiteral("orvia-test-missing") << false;
}

void TestUxIcon::sameLookups()
{
    QFETCH(QString, name);
    QFETCH(bool, found);
    QIcon::setThemeName(QStringLiteral("hicolor"));
    const QStringList paths = expand({QStringLiteral("DISK"), QStringLiteral(":/testicons-index")});
    QIcon::setThemeSearchPaths(paths);
    const QIcon before = QIcon::fromTheme(name);
    // Rendered now, while the full list is still in force, so the comparison below holds a result
    // from before the pruning.
    const QImage imageBefore = before.pixmap(16, 16).toImage();
    QCOMPARE(!before.isNull(), found);

    const QStringList pruned = uxPrunedIconSearchPaths(paths);
    // Makes sure a path was really dropped; with an unchanged list the look-ups would agree
    // without proving anything.
    QCOMPARE(pruned.size(), 1);
    QIcon::setThemeSearchPaths(pruned);
    const QIcon after = QIcon::fromTheme(name);
    QCOMPARE(after.isNull(), before.isNull());
    // For a name that is not found both images are null, and these compare equal.
    QCOMPARE(after.pixmap(16, 16).toImage(), imageBefore);
}

void TestUxIcon::pruneApplies()
{
    // The index folder comes last, behind the disk theme, which makes it the one entry to be
    // dropped.
    QIcon::setThemeSearchPaths(expand({QStringLiteral("DISK"), QStringLiteral(":/testicons-full"), QStringLiteral(":/testicons-index")}));
    uxPruneIconSearchPaths();
    QCOMPARE(QIcon::themeSearchPaths(), expand({QStringLiteral("DISK"), QStringLiteral(":/testicons-full")}));
    // Nothing to drop: the paths stay as they are.
    uxPruneIconSearchPaths();
    QCOMPARE(QIcon::themeSearchPaths(), expand({QStringLiteral("DISK"), QStringLiteral(":/testicons-full")}));
}

ORVIA_TEST_MAIN(TestUxIcon)
#include "testuxicon.moc"
