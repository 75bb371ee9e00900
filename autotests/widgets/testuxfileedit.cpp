// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxfileedit.h"

#include "testsupport/modalanswerer.h"
#include "testsupport/testmain.h"

#include <KLineEdit>

#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// Checks a file location editor that keeps a line edit, a URL and a file dialog in step. A
// location arrives through setURL(), by typing or from the dialog, and is read back through
// getURL() and the text of the line edit. The dialog tests set up a DialogAnswer before they click
// the button; it has to run before its block ends, because the checks after the block read what it
// stored in local variables. The tests share one temporary folder, in which initTestCase() creates
// sound.wav.
class TestUxFileEdit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void setUrlShowsPath_data();
    void setUrlShowsPath();
    void typedPathWins();
    void emptyUrlIgnored();
    void dialogCancelKeepsField_data();
    void dialogCancelKeepsField();
    void dialogChoiceIsTaken_data();
    void dialogChoiceIsTaken();

private:
    QTemporaryDir m_dir;
};

void TestUxFileEdit::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(m_dir.isValid());
    // The rows that open a file need one that exists. The QFile is local, so the file is closed
    // and its content written out when this function returns.
    QFile existing(m_dir.filePath(QStringLiteral("sound.wav")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("RIFF");
}

void TestUxFileEdit::setUrlShowsPath_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("text");
    // A local URL is shown as a plain path, a remote one in full with its scheme. Both must read
    // back as the URL that was set.
    QTest::newRow("local") << QUrl::fromLocalFile(QStringLiteral("/tmp/archive.xml")) << "/tmp/archive.xml";
    QTest::newRow("remote") << QUrl(QStringLiteral("sftp://host/home/a.xml")) << "sftp://host/home/a.xml";
}

void TestUxFileEdit::setUrlShowsPath()
{
    QFETCH(QUrl, url);
    QFETCH(QString, text);
    UxFileEdit edit(QStringLiteral("Archive to file..."), UxFileEdit::Save);
    edit.setURL(url);
    QCOMPARE(edit.getLineEdit()->text(), text);
    QCOMPARE(edit.getURL(), url);
}

// The most recent input decides: typed text replaces the URL set before, and a later setURL()
// replaces the typed text. A typed absolute path is read as a local file URL.
void TestUxFileEdit::typedPathWins()
{
    UxFileEdit edit(QStringLiteral("Reminder sound file"), UxFileEdit::Open);
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    edit.setURL(QUrl::fromLocalFile(QStringLiteral("/usr/share/sounds/old.wav")));
    edit.getLineEdit()->clear();
    QTest::keyClicks(edit.getLineEdit(), QStringLiteral("/home/me/new.wav"));
    QCOMPARE(edit.getURL(), QUrl::fromLocalFile(QStringLiteral("/home/me/new.wav")));

    // Setting a location again replaces the typed text.
    edit.setURL(QUrl::fromLocalFile(QStringLiteral("/srv/third.wav")));
    QCOMPARE(edit.getURL(), QUrl::fromLocalFile(QStringLiteral("/srv/third.wav")));
    QCOMPARE(edit.getLineEdit()->text(), QStringLiteral("/srv/third.wav"));
}

// An empty URL changes nothing, so setURL(QUrl()) cannot be used to clear the field.
void TestUxFileEdit::emptyUrlIgnored()
{
    UxFileEdit edit(QStringLiteral("Archive to file..."), UxFileEdit::Save);
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/tmp/a.xml"));
    edit.setURL(url);
    edit.setURL(QUrl());
    QCOMPARE(edit.getURL(), url);
    QCOMPARE(edit.getLineEdit()->text(), QStringLiteral("/tmp/a.xml"));
}

void TestUxFileEdit::dialogCancelKeepsField_data()
{
    QTest::addColumn<int>("mode");
    // The mode travels as an int, a type QFETCH handles without registration, and the test casts
    // it back.
    QTest::newRow("save") << int(UxFileEdit::Save);
    QTest::newRow("open") << int(UxFileEdit::Open);
}

void TestUxFileEdit::dialogCancelKeepsField()
{
    QFETCH(int, mode);
    UxFileEdit edit(QStringLiteral("Reminder executable file"), UxFileEdit::Modes(mode));
    edit.setFilter(QStringLiteral("Sound files (*.wav)"));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    const QUrl url = QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("sound.wav")));
    edit.setURL(url);

    // Caption and filters start empty, so the comparisons below fail if the answer never ran.
    QString caption;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QStringList filters;
    {
        DialogAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
            caption = dialog->windowTitle();
            acceptMode = dialog->acceptMode();
            filters = dialog->nameFilters();
            dialog->reject();
        });
        QTest::mouseClick(edit.getButton(), Qt::LeftButton);
    }
    QCOMPARE(caption, QStringLiteral("Reminder executable file"));
    QCOMPARE(acceptMode, mode == UxFileEdit::Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    QCOMPARE(filters, QStringList{QStringLiteral("Sound files (*.wav)")});
    // Rejecting the dialog must leave both the URL and the shown text as they were.
    QCOMPARE(edit.getURL(), url);
    QCOMPARE(edit.getLineEdit()->text(), url.toLocalFile());
}

void TestUxFileEdit::dialogChoiceIsTaken_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("file");
    // The save row names a file that does not exist yet, while the open row uses the one from
    // initTestCase().
    QTest::newRow("save to a new file") << int(UxFileEdit::Save) << "archive.xml";
    QTest::newRow("open an existing file") << int(UxFileEdit::Open) << "sound.wav";
}

void TestUxFileEdit::dialogChoiceIsTaken()
{
    QFETCH(int, mode);
    QFETCH(QString, file);
    UxFileEdit edit(QStringLiteral("Archive to file..."), UxFileEdit::Modes(mode));
    edit.show();
    QVERIFY(QTest::qWaitForWindowExposed(&edit));
    // A typed start location is where the dialog opens.
    QTest::keyClicks(edit.getLineEdit(), m_dir.filePath(QStringLiteral("start.xml")));

    QString startDir;
    const QString chosen = m_dir.filePath(file);
    {
        const ModalAnswerer::Answer choose = ModalAnswerer::chooseFile(chosen);
        // Wraps the ready-made answer so that the dialog's folder is read first, before choosing a
        // file can change it.
        DialogAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
            startDir = dialog->directory().absolutePath();
            choose(dialog);
        });
        QTest::mouseClick(edit.getButton(), Qt::LeftButton);
    }
    // The typed start.xml does not exist, yet its folder is where the dialog must open.
    QCOMPARE(startDir, QDir(m_dir.path()).absolutePath());
    QCOMPARE(edit.getURL(), QUrl::fromLocalFile(chosen));
    QCOMPARE(edit.getLineEdit()->text(), chosen);
}

ORVIA_TEST_MAIN(TestUxFileEdit)
#include "testuxfileedit.moc"
