// SPDX-License-Identifier: GPL-2.0-or-later
// Printing: the entry card, the day, month and list prints painted on a printer that records
// what is drawn page by page, real PDF output, and the print commands with their dialog.
#include <KActionCollection>
#include <KLocalizedString>
#include <KSharedConfig>

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QPaintEngine>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintEngine>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <climits>
#include <functional>
#include <memory>

#include "app/velaapp.h"
#include "app/velasettings.h"
#include "model/velaentry.h"
#include "model/velaformat.h"
#include "views/veladay.h"
#include "views/veladayview.h"
#include "views/velalistview.h"
#include "views/velamainview.h"
#include "views/velamonthview.h"
#include "views/velaprint.h"
#include "widgets/uxpopupmenu.h"
#include "widgets/uxtable.h"

#include "testsupport/testcontroller.h"
#include "testsupport/testmain.h"
#include "testsupport/viewtesthost.h"

namespace
{
// Paints entry cards and views on a printer whose engines are replaced by recorders, then compares
// the recorded texts and rectangles with positions computed from the same font metrics and page
// size. A page break raises a counter in the print engine, and the paint engine reads it through a
// pointer to stamp the records it keeps. The counter never goes back, so one printer serves one
// print. The later tests write real PDF files instead: they set up the printer that the commands
// use, queue a timer that answers the modal dialog, and then trigger the command. Clock, font,
// document and output folder are set up before a test runs, because the expected footers and line
// heights depend on them.
const QDate Today(2024, 3, 15);

// One text item as the painter handed it over. Coordinates are stored as they arrive, without
// applying a painter transformation. The clip rectangle has a meaning only when clipped is true.
struct DrawnText {
    int page;
    QString text;
    QPointF baseline;
    QRectF bounds;
    QColor color;
    bool clipped;
    QRectF clip;
};

// Serves for rectangles and for pictures. One drawing call can both fill and outline, so the two
// flags are independent; fill is an invalid colour when filled is false.
struct DrawnRect {
    int page;
    QRectF rect;
    bool filled;
    QColor fill;
    bool outlined;
};

/// Records what a painter draws, with the page it falls on.
class RecordingPaintEngine : public QPaintEngine
{
public:
    // Claiming all features keeps QPainter from emulating what an engine lacks. Emulated drawing
    // could arrive as paths or pictures, and the rectangles the tests look for would be missing.
    RecordingPaintEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }

    bool begin(QPaintDevice *) override
    {
        // QPainter::begin fails when the engine returns false here, and then nothing would be
        // drawn.
        return true;
    }
    bool end() override
    {
        return true;
    }
    // State changes need no handling: the drawing functions ask painter() for the current pen,
    // brush and clip at the moment of the call.
    void updateState(const QPaintEngineState &) override
    {
    }
    Type type() const override
    {
        return QPaintEngine::User;
    }

    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            // A fill without a border comes with no pen and a border without a fill comes with no
            // brush, so the styles tell the two apart. A cell painted in two calls leaves two
            // records.
            const QBrush brush = painter()->brush();
            const bool filled = brush.style() != Qt::NoBrush;
            rectsDrawn << DrawnRect{*page, rects[i], filled, filled ? brush.color() : QColor(), painter()->pen().style() != Qt::NoPen};
        }
    }
    void drawRects(const QRect *rects, int count) override
    {
        for (int i = 0; i < count; ++i) {
            // QRectF keeps x, y, width and height, so its right edge is x + width, while
            // QRect::right() is one less. The converted rectangle then goes through the overload
            // above and is recorded there.
            const QRectF r(rects[i]);
            drawRects(&r, 1);
        }
    }
    // Lines leave no record, and neither do the paths, polygons, ellipses and points below. A
    // border is visible to the tests only when it is drawn as a rectangle.
    void drawLines(const QLineF *, int) override
    {
    }
    void drawLines(const QLine *, int) override
    {
    }
    void drawPath(const QPainterPath &) override
    {
    }
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override
    {
    }
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override
    {
    }
    void drawEllipse(const QRectF &) override
    {
    }
    void drawPoints(const QPointF *, int) override
    {
    }
    void drawPixmap(const QRectF &r, const QPixmap &, const QRectF &) override
    {
        // The target rectangle and the page are kept, not the picture itself, so a test can check
        // how many pictures there are and where they stand.
        pixmaps << DrawnRect{*page, r, false, QColor(), false};
    }
    void drawImage(const QRectF &r, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
        // Images go to the same list as pixmaps, so the count does not depend on which of the two
        // the painting code uses.
        pixmaps << DrawnRect{*page, r, false, QColor(), false};
    }
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override
    {
    }
    // Texts are recorded item by item. A wrapped text arrives in several pieces, so a lookup has
    // to name a piece and not the whole paragraph.
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        // The metrics are taken for the painter's device, because a font sized in points has a
        // different pixel height at another resolution.
        const QFontMetricsF fm(item.font(), painter()->device());
        // The position given is on the baseline, so the top of the box lies one ascent above it.
        const QRectF bounds(p.x(), p.y() - fm.ascent(), item.width(), fm.height());
        // Clipping is stored, not applied: a text outside the clip is still recorded, and the test
        // has to intersect the two rectangles to learn what shows.
        texts << DrawnText{*page, item.text(), p, bounds, painter()->pen().color(), painter()->hasClipping(), painter()->clipBoundingRect()};
    }

    // Points at the print engine's counter and is not owned. It must be set before the first
    // recorded drawing call, which dereferences it.
    int *page = nullptr;
    QList<DrawnText> texts;
    QList<DrawnRect> rectsDrawn;
    QList<DrawnRect> pixmaps;
};

/// The page size and page breaks of a printer of w × h device pixels at 96 dots per inch.
class RecordingPrintEngine : public QPrintEngine
{
public:
    // QPrinter::newPage ends up here. Whatever is drawn afterwards carries the new number.
    bool newPage() override
    {
        ++page;
        return true;
    }
    bool abort() override
    {
        return false;
    }
    // QPrinter answers its size and resolution queries from these values, so they decide the
    // layout of the painted code.
    int metric(QPaintDevice::PaintDeviceMetric m) const override
    {
        switch (m) {
        case QPaintDevice::PdmWidth:
            return width;
        case QPaintDevice::PdmHeight:
            return height;
        case QPaintDevice::PdmWidthMM:
            // At 96 dots per inch 794 pixels give 210 mm and 1123 pixels give 297 mm after
            // truncation, which is an A4 page.
            return int(width * 25.4 / 96);
        case QPaintDevice::PdmHeightMM:
            return int(height * 25.4 / 96);
        case QPaintDevice::PdmDpiX:
        case QPaintDevice::PdmDpiY:
        case QPaintDevice::PdmPhysicalDpiX:
        case QPaintDevice::PdmPhysicalDpiY:
            // The four resolutions agree, so a 10 point font is laid out at 10 × 96 / 72, about
            // 13.3 pixels.
            return 96;
        case QPaintDevice::PdmNumColors:
            return INT_MAX;
        case QPaintDevice::PdmDepth:
            return 32;
        case QPaintDevice::PdmDevicePixelRatio:
            return 1;
        case QPaintDevice::PdmDevicePixelRatioScaled:
            // Qt divides this value by the same scale to get the fractional ratio, so the result
            // is 1. The fallback of 0 below would make the ratio 0.
            return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }
    QPrinter::PrinterState printerState() const override
    {
        // QPrinter::newPage refuses to break the page unless the state is Active, so a constant
        // Active is what lets page breaks reach the counter.
        return QPrinter::Active;
    }
    void setProperty(PrintEnginePropertyKey, const QVariant &) override
    {
    }
    QVariant property(PrintEnginePropertyKey) const override
    {
        return QVariant();
    }

    int width = 0;
    int height = 0;
    // Counts from 0, so records of the first page carry 0.
    int page = 0;
};

struct RecordingEngines {
    RecordingPrintEngine print;
    RecordingPaintEngine paint;
};

// The engines are a base, so that they outlive the printer's own destructor.
class RecordingPrinter : private RecordingEngines, public QPrinter
{
public:
    // The size is in pixels. The engines exist before the QPrinter part is constructed, since
    // bases are built in the order they are listed.
    RecordingPrinter(int w, int h)
        : QPrinter(QPrinter::ScreenResolution)
    {
        print.width = w;
        print.height = h;
        // Connects the two engines: a page break counted by print shows at once in the records
        // made by paint.
        paint.page = &print.page;
        setEngines(&print, &paint);
    }

    int pages() const
    {
        // The counter starts at 0, so the result is 1 even when nothing was drawn. Tests of empty
        // prints therefore look at the recorded texts instead.
        return print.page + 1;
    }
    const QList<DrawnText> &texts() const
    {
        return paint.texts;
    }
    const QList<DrawnRect> &rects() const
    {
        return paint.rectsDrawn;
    }
    const QList<DrawnRect> &pixmaps() const
    {
        return paint.pixmaps;
    }
    // Takes the page number counted from 0 and returns the texts in drawing order, duplicates
    // included.
    QStringList textsOn(int page) const
    {
        QStringList result;
        for (const DrawnText &t : paint.texts) {
            if (t.page == page)
                result << t.text;
        }
        return result;
    }
    /// The first drawn text that equals text, or null.
    const DrawnText *find(const QString &text) const
    {
        for (const DrawnText &t : paint.texts) {
            // The whole text must match, so "Trip" does not find an item that has a time in front
            // of the title. The pointer refers into the list and holds only while no further text
            // is recorded.
            if (t.text == text)
                return &t;
        }
        return nullptr;
    }
    // Counts over all pages, which reveals a text printed twice where find would just return the
    // first.
    int count(const QString &text) const
    {
        int n = 0;
        for (const DrawnText &t : paint.texts)
            n += t.text == text ? 1 : 0;
        return n;
    }
    // Position and size must both match, so a caller has to derive the rectangle with the same
    // integer divisions as the print.
    bool hasOutline(const QRectF &r) const
    {
        for (const DrawnRect &d : paint.rectsDrawn) {
            if (d.outlined && d.rect == r)
                return true;
        }
        return false;
    }
    // Returns the earliest matching fill or null. If an area is filled more than once, the colour
    // is that of the first fill.
    const DrawnRect *findFill(const QRectF &r) const
    {
        for (const DrawnRect &d : paint.rectsDrawn) {
            if (d.filled && d.rect == r)
                return &d;
        }
        return nullptr;
    }

    /// Paints with print between the painter's begin and end.
    void run(const std::function<void(QPainter &, QPrinter &)> &draw)
    {
        QPainter p;
        // QVERIFY returns from this function and not from the calling test, which would go on with
        // an empty record.
        QVERIFY(p.begin(this));
        // The painter is active only inside this call, so tests read its font metrics within draw
        // and keep the numbers in captured variables.
        draw(p, *this);
        p.end();
    }
};

/// Pages of a PDF file as the PDF writer lays them out: one page object each.
int pdfPages(const QString &path)
{
    QFile file(path);
    // -1 stands for a file that is missing, unreadable or not a PDF, which keeps it apart from a
    // PDF in which no page was found.
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray data = file.readAll();
    if (!data.startsWith("%PDF"))
        return -1;
    // The search works on the raw bytes, so it relies on page objects being written as plain text
    // with exactly this spacing.
    const QByteArray key("/Type /Page");
    int pages = 0;
    for (int at = data.indexOf(key); at >= 0; at = data.indexOf(key, at + 1)) {
        // "/Type /Pages" is the page tree, not a page.
        if (at + key.size() < data.size() && data.at(at + key.size()) != 's')
            ++pages;
    }
    return pages;
}

/// Answers the print dialog on its next showing: accepted or cancelled.
void answerPrintDialog(bool accept, std::shared_ptr<int> seen)
{
    // The function has to schedule itself again, so it lives on the heap. It holds itself only by
    // a weak pointer, since a shared one would form a cycle and never be freed; the pending timer
    // keeps it alive between tries.
    auto poll = std::make_shared<std::function<void(int)>>();
    std::weak_ptr<std::function<void(int)>> weak = poll;
    *poll = [accept, seen, weak](int triesLeft) {
        // Another modal widget gives null here, just as no widget does, and the polling goes on.
        auto *dialog = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) {
            auto again = weak.lock();
            // 500 retries of 10 ms make about five seconds. After that the polling stops without
            // touching the counter.
            if (again && triesLeft > 0)
                QTimer::singleShot(10, [again, triesLeft]() {
                    (*again)(triesLeft - 1);
                });
            return;
        }
        // Only an answered dialog is counted, so a test can tell an accepted or cancelled dialog
        // from one that never appeared.
        ++*seen;
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    };
    // The dialog blocks its caller in an event loop of its own, so this must be queued before the
    // command is triggered. The timer then fires inside that loop.
    QTimer::singleShot(0, [poll]() {
        (*poll)(500);
    });
}

// In these tests type 1 prints as an event and type 2 as a task. The callers go on changing the
// returned entry after it was added, and none of them deletes it.
VelaEntry *addEntry(ViewTestHost &host, int type, const QDateTime &start, const QDateTime &end, const QString &title)
{
    VelaEntry *e = host.doc.newEntry(type, start, end);
    e->title = title;
    host.doc.addEntry(e);
    return e;
}
}

// Qt Test runs init before and cleanup after each test slot, so the tests share no entries or
// windows and can run singly.
class TestVelaPrint : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initViewTestEnvironment(Today);
        KLocalizedString::setApplicationDomain("orvia");
        // Expected positions follow from the font, and some checks also need texts to fit their
        // columns, so family and size are fixed for the whole run.
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    }

    void init()
    {
        // With the clock held at noon the "Printed" line of the card can be compared as an exact
        // text.
        VelaClock::setNowForTesting(QDateTime(Today, QTime(12, 0)));
        m_host.reset(new ViewTestHost);
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }

    void cleanup()
    {
        // The documents are marked as unmodified while the windows still exist, so that no window
        // is destroyed with unsaved changes. The windows go next and the host last.
        for (const std::unique_ptr<VelaApp> &window : m_windows)
            window->getDocument()->setModified(false);
        m_windows.clear();
        m_host.reset();
        // This printer outlives the single test, so a file name left in it would carry over into
        // the next one.
        QPrinter *printer = VelaPrint::printer();
        printer->setOutputFileName(QString());
    }

    // The entry card

    void testCardWithoutAttendees()
    {
        VelaEntry *e = addEntry(*m_host, 1, QDateTime(Today, QTime(10, 0)), QDateTime(Today, QTime(11, 30)), QStringLiteral("Budget review"));
        e->description = QStringLiteral("Bring the figures.");
        RecordingPrinter printer(794, 1123);
        int L = 0;
        printer.run([&](QPainter &p, QPrinter &device) {
            // The height of one card row. With a font height of 16 it is 22: the title band spans
            // 0 to 44 and the row with the times 44 to 66.
            L = p.fontMetrics().height() + 6;
            e->print(p, device);
        });
        const int W = 794;
        QCOMPARE(printer.pages(), 1);
        const DrawnText *title = printer.find(QStringLiteral("Budget review"));
        QVERIFY(title);
        QVERIFY(title->bounds.top() >= 0 && title->bounds.bottom() <= 2 * L + 2);
        // Centred in the band.
        QVERIFY(qAbs(title->bounds.center().x() - W / 2.0) < 3);
        QVERIFY(printer.findFill(QRectF(0, 0, W, 2 * L)));
        // The pointer is used without a check because the line before has already proved that the
        // fill exists.
        QCOMPARE(printer.findFill(QRectF(0, 0, W, 2 * L))->fill, QColor(229, 229, 229));
        // Without attendees the box under the title band is a single row high.
        QVERIFY(printer.hasOutline(QRectF(0, 2 * L, W, L)));

        const DrawnText *starts = printer.find(QStringLiteral("Event starts: ") + e->getStartStr());
        const DrawnText *ends = printer.find(QStringLiteral("Event ends: ") + e->getEndStr());
        QVERIFY(starts);
        QVERIFY(ends);
        // Start and end share one row, each in its own half of the page: the end may not begin
        // left of 397.
        QVERIFY(starts->bounds.left() < W / 2 && ends->bounds.left() >= W / 2);
        for (const char *heading : {"Attendees", "Optional attendees", "Resources"})
            QVERIFY(!printer.find(QLatin1String(heading)));

        const DrawnText *description = printer.find(QStringLiteral("Bring the figures."));
        QVERIFY(description);
        QVERIFY(description->bounds.top() >= 3 * L);
        const DrawnText *footer = printer.find(QStringLiteral("Printed ") + VelaApp::getDateTime(QDateTime(Today, QTime(12, 0))));
        QVERIFY(footer);
        QVERIFY(footer->bounds.top() > description->bounds.bottom());
        // The footer is aligned to the right edge; three pixels of tolerance allow for rounding in
        // the text width.
        QVERIFY(qAbs(footer->bounds.right() - W) < 3);
    }

    void testCardWithOneOptionalAttendee()
    {
        VelaEntry *e = addEntry(*m_host, 1, QDateTime(Today, QTime(10, 0)), QDateTime(Today, QTime(11, 0)), QStringLiteral("Visit"));
        auto *bob = new VelaAccount(QStringLiteral("Bob Ek"), QStringLiteral("bob@example.org"), 4);
        // The value 1 puts the account under the optional attendees. An account left at its
        // default goes under "Attendees", and 2 puts it under "Resources".
        bob->attendee = 1;
        // A status has to be set for the picture to appear; the accounts in the sorting test keep
        // the default and get none.
        bob->status = 4;
        e->accounts.append(bob);
        RecordingPrinter printer(900, 1200);
        int L = 0;
        printer.run([&](QPainter &p, QPrinter &device) {
            L = p.fontMetrics().height() + 6;
            e->print(p, device);
        });
        const DrawnText *heading = printer.find(QStringLiteral("Optional attendees"));
        QVERIFY(heading);
        // The page is divided into three columns. The second one starts at 900 / 3 = 300 and its
        // text 3 pixels further in, at 303.
        QCOMPARE(int(heading->bounds.left()), 900 / 3 + 3);
        QVERIFY(heading->bounds.top() >= 3 * L && heading->bounds.bottom() <= 4 * L);
        QVERIFY(!printer.find(QStringLiteral("Attendees")));
        QVERIFY(!printer.find(QStringLiteral("Resources")));
        const DrawnText *name = printer.find(QStringLiteral("Bob Ek <bob@example.org>"));
        QVERIFY(name);
        QVERIFY(name->bounds.top() >= 4 * L && name->bounds.bottom() <= 5 * L);
        QVERIFY(name->bounds.left() > heading->bounds.left());
        // The answer's picture stands beside the name.
        QCOMPARE(printer.pixmaps().size(), 1);
        QVERIFY(printer.pixmaps().first().rect.right() < name->bounds.left());
        // The box spans the times row, the heading and the one account.
        QVERIFY(printer.hasOutline(QRectF(0, 2 * L, 900, 3 * L)));
        const DrawnRect *description = nullptr;
        for (const DrawnRect &r : printer.rects()) {
            // The description's box is recognised by its top alone: two rows of title band and
            // three rows of box above it put it at 5 * L.
            if (r.outlined && r.rect.top() == 5 * L)
                description = &r;
        }
        QVERIFY(description);
    }

    void testCardAttendeesSortedByName()
    {
        VelaEntry *e = addEntry(*m_host, 1, QDateTime(Today, QTime(10, 0)), QDateTime(Today, QTime(11, 0)), QStringLiteral("Meeting"));
        // Zoe is added before Adam, so the order checked below cannot come from the order of
        // insertion. The address is left out, and the name is then printed without brackets.
        e->accounts.append(new VelaAccount(QStringLiteral("Zoe Lund"), QString(), 5));
        e->accounts.append(new VelaAccount(QStringLiteral("Adam Berg"), QString(), 6));
        auto *room = new VelaAccount(QStringLiteral("Room 2"), QString(), 7);
        room->attendee = 2;
        e->accounts.append(room);
        RecordingPrinter printer(900, 1200);
        printer.run([&](QPainter &p, QPrinter &device) {
            e->print(p, device);
        });
        const DrawnText *adam = printer.find(QStringLiteral("Adam Berg"));
        const DrawnText *zoe = printer.find(QStringLiteral("Zoe Lund"));
        const DrawnText *resource = printer.find(QStringLiteral("Room 2"));
        QVERIFY(adam && zoe && resource);
        QVERIFY(adam->bounds.top() < zoe->bounds.top());
        QVERIFY(printer.find(QStringLiteral("Attendees")));
        QVERIFY(printer.find(QStringLiteral("Resources")));
        // The resources stand in the third column, which starts at 600 on this page.
        QVERIFY(resource->bounds.left() >= 2 * 900 / 3);
        // Nobody has answered: no pictures.
        QVERIFY(printer.pixmaps().isEmpty());
    }

    void testCardOfTask()
    {
        VelaEntry *e = addEntry(*m_host, 2, QDateTime(Today, QTime(0, 0)), QDateTime(Today.addDays(3), QTime(0, 0)), QStringLiteral("Tax return"));
        // Without a time the start and due lines show the day alone.
        e->notime = true;
        // The task is given an account on purpose, since the checks below prove that a task's card
        // leaves accounts out.
        e->accounts.append(new VelaAccount(QStringLiteral("Adam Berg"), QString(), 6));
        RecordingPrinter printer(794, 1123);
        printer.run([&](QPainter &p, QPrinter &device) {
            e->print(p, device);
        });
        QVERIFY(printer.find(QStringLiteral("Task starts: ") + VelaFormat::getDay(Today)));
        QVERIFY(printer.find(QStringLiteral("Task due: ") + VelaFormat::getDay(Today.addDays(3))));
        QVERIFY(!printer.find(QStringLiteral("Attendees")));
        QVERIFY(!printer.find(QStringLiteral("Adam Berg")));
    }

    void testCardLongDescriptionIsCut()
    {
        VelaEntry *e = addEntry(*m_host, 1, QDateTime(Today, QTime(10, 0)), QDateTime(Today, QTime(11, 0)), QStringLiteral("Notes"));
        QStringList lines;
        for (int i = 1; i <= 200; ++i)
            lines << QStringLiteral("Line %1").arg(i);
        e->description = lines.join(QLatin1Char('\n'));
        const int H = 600;
        RecordingPrinter printer(794, H);
        int L = 0;
        printer.run([&](QPainter &p, QPrinter &device) {
            L = p.fontMetrics().height() + 6;
            e->print(p, device);
        });
        // A description that is too long does not start a second page.
        QCOMPARE(printer.pages(), 1);
        const DrawnText *footer = printer.find(QStringLiteral("Printed ") + VelaApp::getDateTime(QDateTime(Today, QTime(12, 0))));
        QVERIFY(footer);
        QVERIFY2(footer->bounds.bottom() <= H, qPrintable(QString::number(footer->bounds.bottom())));
        QVERIFY(printer.find(QStringLiteral("Line 1")));
        // Whatever of the text is drawn shows above the footer: lines further down are clipped away.
        int visible = 0;
        for (const DrawnText &t : printer.texts()) {
            if (!t.text.startsWith(QLatin1String("Line ")))
                continue;
            // The recorder keeps clipped lines as well, so the visible part has to be worked out
            // here. An empty intersection means that the line does not show at all.
            const QRectF shown = t.clipped ? t.bounds.intersected(t.clip) : t.bounds;
            if (shown.isEmpty())
                continue;
            ++visible;
            QVERIFY2(shown.bottom() <= footer->bounds.top(), qPrintable(t.text));
            // The footer takes the last row of the page, so the text must end one row above the
            // bottom edge.
            QVERIFY(shown.bottom() <= H - L + 1);
        }
        // The two limits guard the loop itself: it would also pass if no line were visible, or
        // without anything having been cut.
        QVERIFY(visible > 5);
        QVERIFY(visible < 200);
    }

    // The day view

    void testFiveDayView()
    {
        const QDate monday(2024, 3, 11);
        addEntry(*m_host, 1, QDateTime(monday.addDays(1), QTime(10, 0)), QDateTime(monday.addDays(1), QTime(11, 0)), QStringLiteral("Dentist"));
        addEntry(*m_host, 1, QDateTime(monday.addDays(2), QTime(9, 0)), QDateTime(monday.addDays(2), QTime(11, 0)), QStringLiteral("Course"));
        addEntry(*m_host, 1, QDateTime(monday.addDays(2), QTime(10, 0)), QDateTime(monday.addDays(2), QTime(12, 0)), QStringLiteral("Call"));
        const int W = 1000;
        const int H = 800;
        RecordingPrinter printer(W, H);
        const DayPrint print = printFiveDays(monday, printer);
        // A width of 0 means that the helper gave up before printing, and the checks below would
        // compare against an empty layout.
        QVERIFY2(print.R > 0, "the day view was not shown");
        const int T = print.T;
        const int F = print.F;
        const int R = print.R;
        QCOMPARE(printer.pages(), 1);
        // The ruler is taken off before the width is divided. With R = 50 a column is 950 / 5 =
        // 190 wide; with T = 40 and F = 16 an hour is 744 / 24 = 31 high.
        const int c = (W - R) / 5;
        const int r = (H - T - F) / 24;
        QVERIFY(printer.find(QStringLiteral("2024")));
        for (int k = 0; k < 24; ++k) {
            QVERIFY(printer.find(VelaApp::getHour(k)));
            QVERIFY(printer.hasOutline(QRectF(0, T + k * r, R, r)));
        }
        // Five equal columns after the ruler, each under its header.
        for (int i = 0; i < 5; ++i) {
            const QDate day = monday.addDays(i);
            const DrawnText *name = printer.find(VelaApp::getWeekDay(day));
            const DrawnText *date = printer.find(VelaApp::getMonth(day, true) + QLatin1Char(' ') + QString::number(day.day()));
            QVERIFY(name && date);
            QVERIFY(qAbs(name->bounds.center().x() - (R + i * c + c / 2.0)) < 2);
            QVERIFY(date->bounds.top() > name->bounds.top());
            QVERIFY(printer.hasOutline(QRectF(R + i * c, T, c, r)));
            QCOMPARE(printer.findFill(QRectF(R + i * c, T, c, r))->fill, QColor(229, 229, 229));
        }
        // Saturday would be the sixth day, so its name must not appear in a range of five.
        QVERIFY(!printer.find(VelaApp::getWeekDay(monday.addDays(5))));

        const DrawnText *dentist = printer.find(QStringLiteral("Dentist"));
        QVERIFY(dentist);
        // Tuesday is the second column, so one column width is added to the ruler, and two pixels
        // of margin for the text.
        QCOMPARE(int(dentist->bounds.left()), R + c + 2);
        // Ten full hours lie above the entry. With T = 40 and r = 31 its text starts at 40 + 1 +
        // 310 + 2 = 353.
        QVERIFY(qAbs(dentist->bounds.top() - (T + 1 + 10 * r + 2)) < 1);
        // Overlapping entries share their column.
        const DrawnText *course = printer.find(QStringLiteral("Course"));
        const DrawnText *call = printer.find(QStringLiteral("Call"));
        QVERIFY(course && call);
        QCOMPARE(int(course->bounds.left()), R + 2 * c + 2);
        // The call overlaps the course from 10 to 11, so each gets half of Wednesday's column and
        // the later one starts at c / 2.
        QCOMPARE(int(call->bounds.left()), R + 2 * c + c / 2 + 2);

        const DrawnText *footer = printer.find(VelaPrint::footerText());
        QVERIFY(footer);
        QVERIFY(footer->bounds.bottom() <= H + 1 && footer->bounds.top() >= H - F - 1);
    }

    void testDayViewEventsWithoutTimes()
    {
        const QDate monday(2024, 3, 11);
        VelaEntry *holiday =
            addEntry(*m_host, 1, QDateTime(monday.addDays(3), QTime(0, 0)), QDateTime(monday.addDays(3), QTime(23, 59)), QStringLiteral("Holiday"));
        // This flag, not the hours from 0:00 to 23:59, is what moves the entry out of the hour
        // grid.
        holiday->notime = true;
        addEntry(*m_host, 1, QDateTime(monday.addDays(3), QTime(0, 0)), QDateTime(monday.addDays(3), QTime(1, 0)), QStringLiteral("Night shift"));
        const int W = 1000;
        RecordingPrinter printer(W, 800);
        const DayPrint print = printFiveDays(monday, printer);
        QVERIFY2(print.R > 0, "the day view was not shown");
        // One line of the band below the headers.
        const int T = print.T + print.h + 2;
        const int R = print.R;
        // Under Thursday's header, above the hours, not over the night shift at midnight.
        const int c = (W - R) / 5;
        const DrawnText *title = printer.find(QStringLiteral("Holiday"));
        const DrawnText *night = printer.find(QStringLiteral("Night shift"));
        const DrawnText *weekday = printer.find(VelaApp::getWeekDay(monday.addDays(3)));
        QVERIFY(title && night && weekday);
        QVERIFY(title->bounds.left() >= R + 3 * c && title->bounds.right() <= R + 4 * c);
        QVERIFY(title->bounds.top() > weekday->bounds.bottom());
        QVERIFY(title->bounds.bottom() <= T);
        QVERIFY(night->bounds.top() > T);
    }

    // The month view

    void testSixWeekMonth()
    {
        // September 2024 starts on a Sunday: with Monday first it needs six rows.
        const QDate busy(2024, 9, 10);
        // Twelve events are more than a cell can hold, which is what brings out the line for the
        // remaining ones.
        for (int i = 0; i < 12; ++i)
            addEntry(*m_host, 1, QDateTime(busy, QTime(8 + i, 0)), QDateTime(busy, QTime(8 + i, 30)), QStringLiteral("Slot %1").arg(i));
        addEntry(*m_host, 1, QDateTime(QDate(2024, 9, 2), QTime(15, 0)), QDateTime(QDate(2024, 9, 3), QTime(10, 0)), QStringLiteral("Trip"));
        TestController controller;
        VelaMonthView view(nullptr, &controller);
        view.resize(700, 500);
        view.setMonth(QDate(2024, 9, 1));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.getWeeks(), 6);

        const int W = 1000;
        const int H = 700;
        RecordingPrinter printer(W, H);
        int h = 0;
        int s = 0;
        printer.run([&](QPainter &p, QPrinter &device) {
            h = p.fontMetrics().height();
            // The footer uses a font two sizes smaller, so its height has to be measured
            // separately.
            s = QFontMetrics(VelaPrint::sized(p.font(), -2), p.device()).height();
            view.print(p, device);
        });
        QCOMPARE(printer.pages(), 1);
        // The headings take 40 pixels and the footer its line plus 2. With s = 14 a row is (700 -
        // 56) / 6 = 107 high; the remainder of the division stays unused.
        const int r = (H - (s + 42)) / 6;
        const int c = W / 7;
        QVERIFY(printer.find(QStringLiteral("September 2024")));
        for (int i = 0; i < 7; ++i) {
            const DrawnText *name = printer.find(VelaApp::getWeekDay(i + 1));
            QVERIFY(name);
            QVERIFY(name->bounds.left() >= i * c && name->bounds.right() <= (i + 1) * c);
        }
        // Cells: the month's days on the entry background, the days around it on the tentative colour.
        const VelaSettings &settings = m_host->settings;
        // The first cell is Monday, 26 August, and the last cell of the same row is 1 September.
        QCOMPARE(printer.findFill(QRectF(0, 40, c, r))->fill, settings.tentative);
        QCOMPARE(printer.findFill(QRectF(6 * c, 40, c, r))->fill, settings.entryBackground);
        QVERIFY(printer.hasOutline(QRectF(6 * c, 40 + 5 * r, c, r)));
        // 1 September is a Sunday, in red; 2 September is not.
        bool sundayRed = false;
        bool mondayBlack = false;
        for (const DrawnText &t : printer.texts()) {
            // The number 1 occurs again for 1 October in the last row, so the cell is pinned down
            // by its position and not by the text alone.
            if (t.text == QLatin1String("1") && t.bounds.left() >= 6 * c && t.baseline.y() < 40 + r)
                sundayRed = t.color == QColor(Qt::red);
            if (t.text == QLatin1String("2") && t.bounds.left() < c && t.baseline.y() > 40 + r)
                mondayBlack = t.color == QColor(Qt::black);
        }
        QVERIFY(sundayRed);
        QVERIFY(mondayBlack);

        // The busy day keeps the earliest events on all its lines but the last, which tells of the others.
        int fit = 0;
        // Finds how many lines fit below the day number. With h = 16 and r = 107 the loop stops at
        // 5, because 6 * 16 = 96 still fits and 7 * 16 = 112 does not.
        while ((fit + 2) * h < r)
            ++fit;
        QVERIFY(fit > 1 && fit < 12);
        for (int i = 0; i < 12; ++i) {
            const QString text = VelaApp::getTime(QTime(8 + i, 0)) + QStringLiteral(" Slot %1").arg(i);
            // The last line is reserved: with 5 lines the events 0 to 3 are printed once and the
            // others not at all.
            QCOMPARE(printer.count(text), i < fit - 1 ? 1 : 0);
        }
        const DrawnText *more = printer.find(QStringLiteral("+%1 more").arg(12 - (fit - 1)));
        QVERIFY(more);
        QVERIFY(more->bounds.left() >= c && more->bounds.right() <= 2 * c);
        // An event printed on a later day of its span shows its title alone.
        QVERIFY(printer.find(VelaApp::getTime(QTime(15, 0)) + QStringLiteral(" Trip")));
        QVERIFY(printer.find(QStringLiteral("Trip")));
        QVERIFY(printer.find(VelaPrint::footerText()));
    }

    void testInvalidMonthPrintsNothing()
    {
        TestController controller;
        VelaMonthView view(nullptr, &controller);
        // A null date leaves the view without a month. Printing it must return before the headings
        // and the footer, as the empty record shows.
        view.setMonth(QDate());
        RecordingPrinter printer(800, 600);
        printer.run([&](QPainter &p, QPrinter &device) {
            view.print(p, device);
        });
        QVERIFY(printer.texts().isEmpty());
        QVERIFY(printer.rects().isEmpty());
    }

    // The list views

    void testEventListRunsOverPages()
    {
        const int rows = 45;
        // The events are spread over 20 days, and the minute differs from one to the next, so no
        // two share the same start.
        for (int i = 0; i < rows; ++i)
            addEntry(*m_host,
                     1,
                     QDateTime(Today.addDays(i % 20), QTime(9, i % 60)),
                     QDateTime(Today.addDays(i % 20), QTime(10, 0)),
                     QStringLiteral("Event %1").arg(i, 2, 10, QLatin1Char('0')));
        TestController controller;
        VelaListView view(nullptr, &controller, VelaListView::EventList);
        view.resize(800, 500);
        view.setFilter(Today);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The page arithmetic below relies on every event having passed the filter, including
        // those on later days.
        QCOMPARE(view.getTable()->rowCount(), rows);

        const int W = 800;
        const int H = 400;
        RecordingPrinter printer(W, H);
        printer.run([&](QPainter &p, QPrinter &device) {
            view.print(p, device);
        });
        // The list is printed in the table's own font, measured for the printer and not for the
        // screen.
        const int L = QFontMetrics(view.getTable()->font(), &printer).height() + 4;
        // The page number takes 20 pixels and the column headers one row. With L = 20 that leaves
        // 380 / 20 - 1 = 18 rows on a page.
        const int perPage = (H - 20) / L - 1;
        // Divides rounding up: 45 rows at 18 a page give 62 / 18 = 3 pages, the last one partly
        // filled.
        const int expectedPages = (rows + perPage - 1) / perPage;
        QVERIFY(expectedPages >= 3);
        QCOMPARE(printer.pages(), expectedPages);
        for (int page = 0; page < expectedPages; ++page) {
            const QStringList texts = printer.textsOn(page);
            QVERIFY(texts.contains(QStringLiteral("Page %1").arg(page + 1)));
            for (const char *header : {"Start", "End", "Title", "Reminder"})
                QVERIFY2(texts.contains(QLatin1String(header)), header);
        }
        for (int i = 0; i < rows; ++i)
            QCOMPARE(printer.count(QStringLiteral("Event %1").arg(i, 2, 10, QLatin1Char('0'))), 1);
        // Every row lies whole on its page, and the columns stand where the print puts them.
        for (const DrawnRect &r : printer.rects()) {
            if (r.outlined)
                QVERIFY2(r.rect.bottom() <= H, qPrintable(QString::number(r.rect.bottom())));
        }
        // The title column takes what the fixed ones leave: 300 pixels before it and 150 after it,
        // so 350 of 800. This is the header row, directly under the page number.
        QVERIFY(printer.hasOutline(QRectF(300, 20, W - 450, L)));
        QVERIFY(printer.hasOutline(QRectF(W - 150, 20 + L, 150, L)));
        // The rows keep the table's order.
        const QAbstractItemModel *model = view.getTable()->model();
        const DrawnText *first = printer.find(model->index(0, 4).data().toString());
        const DrawnText *second = printer.find(model->index(1, 4).data().toString());
        QVERIFY(first && second);
        // The second row may fall on the next page, where its position starts again at the top, so
        // the page is compared before the height.
        QVERIFY(first->page < second->page || (first->page == second->page && first->bounds.top() < second->bounds.top()));
        const DrawnText *footer = printer.find(VelaPrint::footerText());
        QVERIFY(footer);
        // find returns the first occurrence, so this also proves that the footer is absent from
        // the earlier pages.
        QCOMPARE(footer->page, expectedPages - 1);
    }

    void testTodoListMarksCompleteTasks()
    {
        VelaEntry *done = addEntry(*m_host, 2, QDateTime(Today, QTime(0, 0)), QDateTime(Today.addDays(1), QTime(0, 0)), QStringLiteral("Done task"));
        done->complete = true;
        done->priority = 2;
        addEntry(*m_host, 2, QDateTime(Today, QTime(0, 0)), QDateTime(Today.addDays(2), QTime(0, 0)), QStringLiteral("Open task"));
        TestController controller;
        VelaListView view(nullptr, &controller, VelaListView::TodoList);
        // Fills the table without showing the view; the fields changed after adding the entry have
        // to be set before this call.
        view.updateView();
        QCOMPARE(view.getTable()->rowCount(), 2);
        const int W = 800;
        RecordingPrinter printer(W, 600);
        printer.run([&](QPainter &p, QPrinter &device) {
            view.print(p, device);
        });
        QCOMPARE(printer.pages(), 1);
        // Two tasks and one mark: the open task must not get one.
        QCOMPARE(printer.count(QStringLiteral("X")), 1);
        const DrawnText *x = printer.find(QStringLiteral("X"));
        const DrawnText *doneTitle = printer.find(QStringLiteral("Done task"));
        QVERIFY(doneTitle);
        // The column for the mark begins 100 pixels before the right edge, and the text two pixels
        // inside it, at 702.
        QCOMPARE(int(x->bounds.left()), W - 100 + 2);
        QVERIFY(qAbs(x->baseline.y() - doneTitle->baseline.y()) < 1);
        for (const char *header : {"Start", "Due", "Title", "Com", "Pri"})
            QVERIFY2(printer.find(QLatin1String(header)), header);
        QVERIFY(printer.find(QStringLiteral("2")));
    }

    void testEmptyListPrintsNothing()
    {
        TestController controller;
        VelaListView view(nullptr, &controller, VelaListView::EventList);
        view.setFilter(Today);
        QCOMPARE(view.getTable()->rowCount(), 0);
        RecordingPrinter printer(800, 600);
        printer.run([&](QPainter &p, QPrinter &device) {
            view.print(p, device);
        });
        // An empty list leaves out the headers, the page number and the footer too.
        QVERIFY(printer.texts().isEmpty());
    }

    // Real printer output

    void testPdfPages()
    {
        for (int i = 0; i < 80; ++i)
            addEntry(*m_host, 1, QDateTime(Today, QTime(8, 0)), QDateTime(Today, QTime(9, 0)), QStringLiteral("Row %1").arg(i));
        TestController controller;
        VelaListView view(nullptr, &controller, VelaListView::EventList);
        view.setFilter(Today);
        QCOMPARE(view.getTable()->rowCount(), 80);

        // A separate printer is used here, so the settings of the one shared by the commands stay
        // untouched.
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        const QString path = m_dir->filePath(QStringLiteral("list.pdf"));
        printer.setOutputFileName(path);
        QPainter p;
        QVERIFY(p.begin(&printer));
        const int L = QFontMetrics(view.getTable()->font(), &printer).height() + 4;
        // The same arithmetic as for the recorded list, but with the height of the real page.
        const int perPage = (printer.height() - 20) / L - 1;
        view.print(p, printer);
        // The PDF is complete only after the painter has ended, so the pages cannot be counted
        // earlier.
        p.end();
        QCOMPARE(pdfPages(path), (80 + perPage - 1) / perPage);
    }

    // The commands

    void testPrintCommand()
    {
        VelaApp *app = openWindow();
        const QString path = m_dir->filePath(QStringLiteral("view.pdf"));
        // The command prints on this same printer, which is why setting its format and file name
        // here redirects the output.
        QPrinter *printer = VelaPrint::printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        auto seen = std::make_shared<int>(0);
        answerPrintDialog(true, seen);
        app->actionCollection()->action(QStringLiteral("file_print"))->trigger();
        // The trigger returns only after the dialog is closed, so the counter and the file can be
        // checked directly.
        QCOMPARE(*seen, 1);
        QCOMPARE(pdfPages(path), 1);
        QCOMPARE(app->findChild<QLabel *>(QStringLiteral("statusMessage"))->text(), QStringLiteral("Ready."));
    }

    void testPrintCommandCancelled()
    {
        VelaApp *app = openWindow();
        const QString path = m_dir->filePath(QStringLiteral("cancelled.pdf"));
        QPrinter *printer = VelaPrint::printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        auto seen = std::make_shared<int>(0);
        answerPrintDialog(false, seen);
        app->slotFilePrint();
        QCOMPARE(*seen, 1);
        // Cancelling has to stop the command before a painter is started on the printer, since
        // starting one would create the file.
        QVERIFY(!QFile::exists(path));
        QCOMPARE(app->findChild<QLabel *>(QStringLiteral("statusMessage"))->text(), QStringLiteral("Ready."));
    }

    void testPrintEventItem()
    {
        VelaEntry *e = addEntry(*m_host, 1, QDateTime(Today, QTime(10, 0)), QDateTime(Today, QTime(11, 0)), QStringLiteral("Card"));
        TestController controller;
        VelaDayView view(nullptr, &controller, 1);
        view.setRange(Today, 1);
        UxPopupMenu *menu = view.getEntryPopup();
        QAction *item = menu->findChild<QAction *>(QStringLiteral("printEntryItem"));
        QVERIFY(item);
        QCOMPARE(item->text(), QStringLiteral("Print Event"));

        const QString path = m_dir->filePath(QStringLiteral("card.pdf"));
        QPrinter *printer = VelaPrint::printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(path);
        auto seen = std::make_shared<int>(0);
        // Without a selected entry there is nothing to print and no dialog.
        item->trigger();
        QCOMPARE(*seen, 0);
        // Selecting the entry is what makes the item print; the same item did nothing a moment
        // before.
        view.setSelectedEntry(e, false);
        answerPrintDialog(true, seen);
        item->trigger();
        QCOMPARE(*seen, 1);
        QCOMPARE(pdfPages(path), 1);
    }

    void testTaskMenuItems()
    {
        for (int i = 0; i < 3; ++i)
            addEntry(*m_host, 2, QDateTime(Today, QTime(0, 0)), QDateTime(Today.addDays(i), QTime(0, 0)), QStringLiteral("Task %1").arg(i));
        TestController controller;
        VelaListView view(nullptr, &controller, VelaListView::TodoList);
        view.updateView();
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The menu is fetched after this call, which opens it on the first row and so gives the
        // task item something to print.
        view.slotPopup(0, 0, QPoint(10, 10));
        UxPopupMenu *menu = view.getTaskMenu();
        QVERIFY(menu);
        menu->hide();
        QAction *task = menu->findChild<QAction *>(QStringLiteral("printTaskItem"));
        QAction *list = menu->findChild<QAction *>(QStringLiteral("printListItem"));
        QVERIFY(task && list);
        QCOMPARE(task->text(), QStringLiteral("Print Task"));
        QCOMPARE(list->text(), QStringLiteral("Print To-Do List"));

        QPrinter *printer = VelaPrint::printer();
        printer->setOutputFormat(QPrinter::PdfFormat);
        // One counter serves both commands, so it reads 1 after the first dialog and 2 after the
        // second.
        auto seen = std::make_shared<int>(0);
        const QString card = m_dir->filePath(QStringLiteral("task.pdf"));
        printer->setOutputFileName(card);
        answerPrintDialog(true, seen);
        task->trigger();
        QCOMPARE(*seen, 1);
        QCOMPARE(pdfPages(card), 1);
        const QString all = m_dir->filePath(QStringLiteral("tasks.pdf"));
        // A new name for the second print keeps the two results apart, and each can be counted on
        // its own.
        printer->setOutputFileName(all);
        answerPrintDialog(true, seen);
        list->trigger();
        QCOMPARE(*seen, 2);
        QCOMPARE(pdfPages(all), 1);
    }

private:
    /// Where a day print puts things: the header height without a band, the footer, the ruler's width, a line.
    struct DayPrint {
        int T = 0;
        int F = 0;
        int R = 0;
        int h = 0;
    };

    /// Prints a shown view of the five days from monday; R stays 0 when the view was not shown.
    DayPrint printFiveDays(const QDate &monday, RecordingPrinter &printer)
    {
        DayPrint print;
        TestController controller;
        VelaDayView view(nullptr, &controller, 1);
        view.resize(800, 600);
        view.setRange(monday, 5);
        view.show();
        // QVERIFY cannot be used in a function that returns a value, so the failure is passed on
        // as R = 0 and checked by the caller.
        if (!QTest::qWaitForWindowExposed(&view))
            return print;
        printer.run([&](QPainter &p, QPrinter &device) {
            const QFontMetrics fm = p.fontMetrics();
            print.h = fm.height();
            // The header is two and a half lines high, cut to whole pixels: a font height of 16
            // gives 40.
            print.T = int(fm.height() * 2.5);
            print.F = QFontMetrics(VelaPrint::sized(p.font(), -2), p.device()).height() + 2;
            // The ruler is as wide as the label of the last hour plus 10 pixels. All values are
            // measured before the print, with the font the painter starts with.
            print.R = fm.horizontalAdvance(VelaApp::getHour(23)) + 10;
            view.print(p, device);
        });
        return print;
    }

    VelaApp *openWindow()
    {
        KSharedConfigPtr config = KSharedConfig::openConfig();
        // The names are copied first, since the groups are deleted while the loop runs over them.
        const QStringList groups = config->groupList();
        for (const QString &group : groups)
            config->deleteGroup(group);
        // The emptied settings have to be in place before the window is created, so that it starts
        // with defaults and not with what an earlier test left behind.
        config->sync();
        auto window = std::make_unique<VelaApp>();
        // The plain pointer is taken before the window moves into the list, which owns it until
        // cleanup.
        VelaApp *app = window.get();
        m_windows.push_back(std::move(window));
        app->getMainView()->setDate(Today);
        return app;
    }

    std::unique_ptr<ViewTestHost> m_host;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<VelaApp>> m_windows;
};

ORVIA_TEST_MAIN(TestVelaPrint)
#include "testvelaprint.moc"
