// SPDX-License-Identifier: GPL-2.0-or-later
// Where prints go besides the printer: PDF files written without a printer
// or a dialog, and the print preview of every print command.
#include <KActionCollection>
#include <KLocalizedString>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

#include "app/velaapp.h"
#include "model/velawire.h"
#include "views/veladayview.h"
#include "views/velalistview.h"
#include "views/velamainview.h"
#include "views/velamonthview.h"
#include "views/velaprint.h"
#include "widgets/uxpopupmenu.h"

#include "testsupport/modalanswerer.h"
#include "testsupport/testcontroller.h"
#include "testsupport/testmain.h"
#include "testsupport/viewtesthost.h"

namespace
{
// Prints views and entries to PDF files and to the print preview, then checks what came out. For a
// PDF, a view's print() is handed to VelaPrint::exportPdf as a callback, pdftotext turns the file
// back into text, and the checks look for titles and count form feeds. For a preview, a
// PreviewPages object has to exist before the action is triggered, because the dialog blocks
// inside exec() until its handler closes it. The tests share the one printer behind
// VelaPrint::printer(), so page settings changed by one test reach the next unless they are put
// back.
const QDate Today(2002, 5, 7);

/// The text of a PDF file as pdftotext reads it, pages separated by form feeds.
QString pdfText(const QString &path)
{
    // The final "-" makes pdftotext write to standard output instead of a file. On failure the
    // result is a null string, which pdfPages counts as 0 pages, so the calling test fails on its
    // page count.
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!process.waitForFinished(20000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("pdftotext %s: %s %s", qPrintable(path), qPrintable(process.errorString()), process.readAllStandardError().constData());
        // After a timeout the process may still be running, and it has to end before the QProcess
        // object is destroyed.
        process.kill();
        process.waitForFinished(1000);
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const QString &text)
{
    // pdftotext ends every page with a form feed.
    return text.count(QLatin1Char('\f'));
}

/// The pages of the next print preview, read inside its exec(); the preview is closed.
struct PreviewPages {
    // Stays -1 when no preview opened or when it had no preview widget, so it can't be mistaken
    // for a real page count.
    int pages = -1;
    // The handler captures this, so the object must stay in place until the dialog has been
    // answered. It runs while exec() is blocking, the only time the preview widget can be asked
    // for its pages.
    DialogAnswer<QPrintPreviewDialog> answer{[this](QPrintPreviewDialog *dialog) {
        auto *widget = dialog->findChild<QPrintPreviewWidget *>();
        pages = widget ? widget->pageCount() : -1;
        // Ends exec(), which lets the trigger() call that opened the preview return to the test.
        dialog->reject();
    }};
};
}

class TestVelaPrintOutput : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The font is fixed because the number of rows on a page, and so the page counts checked
    // below, depends on its metrics. A failure here makes Qt Test skip the test functions, so a
    // machine without pdftotext reports one clear reason.
    void initTestCase()
    {
        initViewTestEnvironment(Today);
        KLocalizedString::setApplicationDomain("orvia");
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(), "pdftotext (poppler-utils) is needed to read the PDF files back");
    }

    // Gives each test an empty document and folder and stops the clock at noon on Today. The page
    // size is set again each time because the printer outlives the single test; the orientation is
    // not reset here.
    void init()
    {
        VelaClock::setNowForTesting(QDateTime(Today, QTime(12, 0)));
        m_host.reset(new ViewTestHost);
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        VelaPrint::printer()->setPageSize(QPageSize(QPageSize::A4));
    }

    void cleanup()
    {
        m_host.reset();
    }

    // The second event falls nine days later, on 16 May 2002, and so in the same month. Its title
    // starts with a Greek letter to prove that text outside ASCII can still be read from the PDF.
    void monthViewAsPdf()
    {
        m_host->addEvent(QDateTime(Today, QTime(9, 0)), QDateTime(Today, QTime(10, 0)), QStringLiteral("Budget"));
        m_host->addEvent(QDateTime(Today.addDays(9), QTime(14, 0)), QDateTime(Today.addDays(9), QTime(15, 0)), QStringLiteral("Ωmega"));
        TestController controller;
        VelaMonthView view(nullptr, &controller);
        view.setMonth(Today);
        view.updateView();
        const QString path = m_dir->filePath(QStringLiteral("month.pdf"));
        QString error;
        QVERIFY2(VelaPrint::exportPdf(
                     path,
                     [&view](QPainter &p, QPrinter &printer) {
                         view.print(p, printer);
                     },
                     &error),
                 qPrintable(error));
        const QString text = pdfText(path);
        QCOMPARE(pdfPages(text), 1);
        QVERIFY2(text.contains(QStringLiteral("09:00 Budget")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("14:00 Ωmega")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Printed")), qPrintable(text));
    }

    // The 120 events share the same hour, so only their titles tell the rows apart. The loop at
    // the end samples rows 0, 17, 34 and so on up to 119, which is 7 times 17, so the last row is
    // among them.
    void longListRunsOverPages()
    {
        for (int i = 0; i < 120; ++i)
            m_host->addEvent(QDateTime(Today, QTime(8, 0)), QDateTime(Today, QTime(9, 0)), QStringLiteral("Row %1").arg(i));
        TestController controller;
        VelaListView view(nullptr, &controller, VelaListView::EventList);
        view.setFilter(Today);
        const QString path = m_dir->filePath(QStringLiteral("list.pdf"));
        QVERIFY(VelaPrint::exportPdf(path, [&view](QPainter &p, QPrinter &printer) {
            view.print(p, printer);
        }));
        const QString text = pdfText(path);
        QVERIFY2(pdfPages(text) >= 2, qPrintable(QString::number(pdfPages(text))));
        // Every row is printed once, the last on the last page.
        for (int i = 0; i < 120; i += 17)
            QCOMPARE(text.count(QRegularExpression(QStringLiteral("\\bRow %1\\b").arg(i))), 1);
        // The text ends with a form feed, so the last section is empty and the one before it is
        // the last page: "a\fb\f" splits into "a", "b" and "", and index -2 gives "b".
        QVERIFY(text.section(QLatin1Char('\f'), -2, -2).contains(QStringLiteral("Row 119")));
    }

    void pdfTakesThePrintersPage()
    {
        // A landscape page holds fewer rows than a portrait one: the file is laid out as the print would be.
        for (int i = 0; i < 45; ++i)
            m_host->addEvent(QDateTime(Today, QTime(8, 0)), QDateTime(Today, QTime(9, 0)), QStringLiteral("Row %1").arg(i));
        TestController controller;
        VelaListView view(nullptr, &controller, VelaListView::EventList);
        view.setFilter(Today);
        // Changes the orientation on the shared printer only; exportPdf gets no layout argument
        // and has to take it from there. The orientation's number in the file name keeps the two
        // PDFs apart, and -1 reports a failed export.
        auto pages = [&](QPageLayout::Orientation orientation) {
            VelaPrint::printer()->setPageOrientation(orientation);
            const QString path = m_dir->filePath(QStringLiteral("page-%1.pdf").arg(int(orientation)));
            if (!VelaPrint::exportPdf(path, [&view](QPainter &p, QPrinter &printer) {
                    view.print(p, printer);
                }))
                return -1;
            return pdfPages(pdfText(path));
        };
        const int portrait = pages(QPageLayout::Portrait);
        const int landscape = pages(QPageLayout::Landscape);
        // Put back before the checks, because a failing QCOMPARE leaves the function at once and
        // landscape would then carry over into later tests.
        VelaPrint::printer()->setPageOrientation(QPageLayout::Portrait);
        QCOMPARE(portrait, 1);
        QVERIFY2(landscape > portrait, qPrintable(QStringLiteral("%1 landscape, %2 portrait").arg(landscape).arg(portrait)));
    }

    // The folder in the path doesn't exist, so the file can't be created. The export must notice
    // this before it calls the paint callback, and the message must name the path.
    void unwritableFileIsAnError()
    {
        const QString path = m_dir->filePath(QStringLiteral("no such folder/out.pdf"));
        QString error;
        bool painted = false;
        QVERIFY(!VelaPrint::exportPdf(
            path,
            [&painted](QPainter &, QPrinter &) {
                painted = true;
            },
            &error));
        QVERIFY(!painted);
        QVERIFY2(error.contains(path), qPrintable(error));
        QVERIFY(!QFile::exists(path));
    }

    void previewItems_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("event card") << QStringLiteral("previewEntryItem");
        QTest::newRow("task card") << QStringLiteral("previewTaskItem");
        QTest::newRow("to-do list") << QStringLiteral("previewListItem");
    }

    // Each row names an action by its object name. Both views are prepared for every row, and the
    // action is looked up first in the day view's entry menu, then in the list's task menu.
    void previewItems()
    {
        QFETCH(QString, item);
        VelaEntry *event = m_host->addEvent(QDateTime(Today, QTime(10, 0)), QDateTime(Today, QTime(11, 0)), QStringLiteral("Card"));
        VelaEntry *task = m_host->doc.newEntry(VelaWire::Todo, QDateTime(Today, QTime(0, 0)), QDateTime(Today, QTime(0, 0)));
        task->title = QStringLiteral("Task");
        m_host->doc.addEntry(task);
        TestController controller;
        VelaDayView day(nullptr, &controller, 1);
        day.setRange(Today, 1);
        day.setSelectedEntry(event, false);
        VelaListView list(nullptr, &controller, VelaListView::TodoList);
        list.updateView();
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        list.slotPopup(0, 0, QPoint(10, 10));
        // Hidden again so that the menu isn't still open when the preview dialog comes up.
        list.getTaskMenu()->hide();

        QAction *action = day.getEntryPopup()->findChild<QAction *>(item);
        if (!action)
            action = list.getTaskMenu()->findChild<QAction *>(item);
        QVERIFY2(action, qPrintable(item));
        // Must be created before trigger(), which doesn't return until the preview has been
        // closed.
        PreviewPages preview;
        action->trigger();
        QVERIFY2(preview.answer.answered(), "no print preview opened");
        QCOMPARE(preview.pages, 1);
    }

    // Runs the preview command of a whole main window. The PDF command is only looked up and its
    // text compared; it isn't triggered.
    void windowCommands()
    {
        auto window = std::make_unique<VelaApp>();
        window->getMainView()->setDate(Today);
        KActionCollection *actions = window->actionCollection();
        QAction *preview = actions->action(QStringLiteral("file_print_preview"));
        QAction *pdf = actions->action(QStringLiteral("file_export_pdf"));
        QVERIFY(preview && pdf);
        QCOMPARE(pdf->text(), QStringLiteral("Export as &PDF..."));
        PreviewPages shown;
        preview->trigger();
        QVERIFY2(shown.answer.answered(), "no print preview opened");
        QCOMPARE(shown.pages, 1);
        window->getDocument()->setModified(false);
    }

private:
    std::unique_ptr<ViewTestHost> m_host;
    std::unique_ptr<QTemporaryDir> m_dir;
};

ORVIA_TEST_MAIN(TestVelaPrintOutput)
#include "testvelaprintoutput.moc"
