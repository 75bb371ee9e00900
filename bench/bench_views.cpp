// SPDX-License-Identifier: GPL-2.0-or-later
// Week view with 5,000 events: rebuild, stepping to the next week, and a full repaint; the month
// view of a 10,000-event calendar: rebuild and stepping to the next month.
#include <benchmark/benchmark.h>

#include <KConfig>
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <memory>

#include "document/veladoc.h"
#include "model/velaclock.h"
#include "model/velawire.h"
#include "testsupport/viewtesthost.h"
#include "views/veladay.h"
#include "views/veladayview.h"
#include "views/velamainview.h"
#include "views/velamonthview.h"
#include "views/velaviewhost.h"

namespace
{
// Times the calendar views on two generated calendars, each built once on first use. Building a
// BenchHost makes it the default view host, so the month benchmarks select bigHost() themselves
// and put host() back for the week benchmarks, which select none. Fixed random seeds, a fixed
// locale and a fixed current time keep the work the same from run to run. The rebuild and stepping
// loops deliver posted events by hand, as no event loop is running.
const QDate First(2024, 1, 1);
constexpr int EventCount = 5000;
constexpr int Days = 365;

// A fixed calendar: 5,000 events of 30 minutes to 3 hours across a year, one in fifty daily for ten days.
ViewTestHost *newYear()
{
    auto *year = new ViewTestHost;
    QRandomGenerator rng(4711);
    for (int i = 0; i < EventCount; ++i) {
        const QDate day = First.addDays(rng.bounded(Days));
        const QDateTime start(day, QTime(7 + rng.bounded(12), 30 * rng.bounded(2)));
        VelaEntry *e = year->doc.newEntry(VelaWire::Event, start, start.addSecs(1800 * (1 + rng.bounded(6))));
        e->title = QStringLiteral("Event %1").arg(i);
        if (i % 50 == 0) {
            e->recurringtype = 1;
            e->occurevery = 1;
            e->occurendcount = 10;
        }
        year->doc.addEntry(e);
    }
    return year;
}

ViewTestHost *host()
{
    static ViewTestHost *h = newYear();
    return h;
}

// A second calendar of 10,000 events across the year, for the month view.
ViewTestHost *bigHost()
{
    static ViewTestHost *h = [] {
        ViewTestHost *big = newYear();
        QRandomGenerator rng(815);
        for (int i = 0; i < 5000; ++i) {
            const QDate day = First.addDays(rng.bounded(Days));
            const QDateTime start(day, QTime(7 + rng.bounded(12), 15 * rng.bounded(4)));
            VelaEntry *e = big->doc.newEntry(VelaWire::Event, start, start.addSecs(1800 * (1 + rng.bounded(4))));
            e->title = QStringLiteral("More %1").arg(i);
            big->doc.addEntry(e);
        }
        return big;
    }();
    return h;
}

void BM_MonthRebuild(benchmark::State &state)
{
    ViewTestHost *big = bigHost();
    VelaViewHost::setDefault(big);
    VelaMonthView view(nullptr, nullptr);
    view.resize(1000, 700);
    view.setMonth(QDate(2024, 6, 1));
    view.show();
    for (auto _ : state) {
        view.updateView();
        // As the event loop would: polish and lay out the new boxes, delete the old ones.
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["entries"] = big->doc.count();
    state.counters["boxes"] = view.getBoxes().size();
    VelaViewHost::setDefault(host());
}
BENCHMARK(BM_MonthRebuild)->Unit(benchmark::kMillisecond);

void BM_MonthNext(benchmark::State &state)
{
    ViewTestHost *big = bigHost();
    VelaViewHost::setDefault(big);
    VelaMonthView view(nullptr, nullptr);
    view.resize(1000, 700);
    view.show();
    QDate month(2024, 1, 1);
    for (auto _ : state) {
        view.setMonth(month);
        month = month.month() == 12 ? QDate(2024, 1, 1) : month.addMonths(1);
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    VelaViewHost::setDefault(host());
}
BENCHMARK(BM_MonthNext)->Unit(benchmark::kMillisecond);

void BM_WeekRebuild(benchmark::State &state)
{
    VelaDayView view(nullptr, nullptr, 1);
    view.resize(1000, 700);
    view.setRange(QDate(2024, 6, 3), 7);
    view.show();
    // Gets the first show and layout done before the timing starts.
    QApplication::processEvents();
    int boxes = 0;
    for (auto _ : state) {
        view.updateView();
        // One turn of the event loop, as in the program: the new boxes are polished, the old ones go.
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Counted once after the loop, over the direct children of the seven day widgets.
    for (int i = 0; i < 7; ++i)
        boxes += view.getDay(i)->children().size();
    state.counters["children"] = boxes;
}
BENCHMARK(BM_WeekRebuild)->Unit(benchmark::kMillisecond);

void BM_WeekNext(benchmark::State &state)
{
    KConfig config(QString(), KConfig::SimpleConfig);
    // Gives the main view seven days, so that next() moves by a week.
    config.group("General Options").writeEntry("MainViewSize", 7);
    VelaMainView main(nullptr, &config, {700, 0, 0, 250}, {200, 400});
    main.resize(1000, 700);
    main.show();
    main.setDate(QDate(2024, 2, 5));
    QApplication::processEvents();
    int steps = 0;
    for (auto _ : state) {
        main.next();
        // Forty weeks from 5 February lead to 11 November 2024, still inside the year with events.
        // The jump back is timed too, once in forty passes.
        if (++steps == 40) {
            main.setDate(QDate(2024, 2, 5));
            steps = 0;
        }
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_WeekNext)->Unit(benchmark::kMillisecond);

void BM_WeekRepaint(benchmark::State &state)
{
    VelaDayView view(nullptr, nullptr, 1);
    view.resize(1000, 700);
    view.setRange(QDate(2024, 6, 3), 7);
    view.show();
    QApplication::processEvents();
    // One image serves all passes, so its allocation is not measured.
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPainter p(&image);
        // Draws the widget and its children at once, so no events need delivering here.
        view.render(&p);
    }
}
BENCHMARK(BM_WeekRepaint)->Unit(benchmark::kMillisecond);
}

int main(int argc, char **argv)
{
    // Must come before QApplication, which picks its platform plugin when constructed. A value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program does: local times without a look at /etc/localtime each time.
    VelaClock::keepTimeZone();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // Noon on a Wednesday in the week that BM_WeekRebuild and BM_WeekRepaint show.
    VelaClock::setNowForTesting(QDateTime(QDate(2024, 6, 5), QTime(12, 0)));
    // Builds the first calendar before any timing and makes it the default host.
    host();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
