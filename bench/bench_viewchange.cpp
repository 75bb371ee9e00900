// SPDX-License-Identifier: GPL-2.0-or-later
// Every view change of a calendar window, timed from the input to the moment
// the window has repainted and the event loop has nothing left to do (the old
// boxes deleted): day, five days, week, month and list, and next / previous
// in each. Run on a real X server (Xvfb): bench_viewchange CALENDAR.xml [ROUNDS].
// Prints one JSON object: {"CHANGE": {"median_ms": M, "max_ms": X, "runs": [...]}}.
#include <KActionCollection>
#include <KLocalizedString>

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/velaapp.h"
#include "app/velasettings.h"
#include "document/veladoc.h"
#include "model/velaclock.h"
#include "views/velamainview.h"

namespace
{
// Notes the paints of one window's widgets.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *window)
        : m_window(window)
    {
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == m_window)
            painted = true;
        return false;
    }
    bool painted = false;

private:
    QWidget *m_window;
};

// Runs the event loop until a paint came and a round found nothing to do, deferred deletions included.
void settle(PaintWatch &watch)
{
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer limit;
    limit.start();
    for (;;) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool busy = dispatcher->processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (watch.painted && !busy)
            return;
        if (limit.elapsed() > 60000) {
            std::fputs("no repaint within a minute\n", stderr);
            std::exit(1);
        }
    }
}
}

int main(int argc, char **argv)
{
    VelaClock::keepTimeZone();
    if (argc < 2) {
        std::fputs("usage: bench_viewchange CALENDAR.xml [ROUNDS]\n", stderr);
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    QApplication app(argc, argv);
    KLocalizedString::setApplicationDomain("orvia");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));

    auto *window = new VelaApp;
    window->getSettings()->doReminderDialog = false;
    window->resize(1400, 900);
    PaintWatch watch(window);
    app.installEventFilter(&watch);
    window->show();
    window->openDocumentFile(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    settle(watch);

    VelaMainView *main = window->getMainView();
    const QDate middle = main->getDate();
    auto trigger = [window](const char *name) {
        return [window, name]() {
            window->actionCollection()->action(QLatin1String(name))->trigger();
        };
    };
    const std::function<void()> next = [main]() {
        main->next();
    };
    const std::function<void()> prev = [main]() {
        main->prev();
    };
    struct Change {
        QByteArray name;
        std::function<void()> input;
    };
    // Each view, then a step forward and back in it.
    std::vector<Change> changes;
    for (const auto &[view, action] : {std::pair("month", "view_month"),
                                       std::pair("week", "view_7_day"),
                                       std::pair("five days", "view_5_day"),
                                       std::pair("day", "view_1_day"),
                                       std::pair("list", "view_list")}) {
        const QByteArray name(view);
        changes.push_back({name, trigger(action)});
        changes.push_back({name + " next", next});
        changes.push_back({name + " previous", prev});
    }
    const QStringList chosen = argc > 3 ? QString::fromLocal8Bit(argv[3]).split(QLatin1Char(',')) : QStringList();
    std::vector<std::vector<double>> runs(changes.size());
    for (int r = 0; r < rounds; ++r) {
        main->setDate(middle);
        settle(watch);
        for (size_t i = 0; i < changes.size(); ++i) {
            if (!chosen.isEmpty() && !chosen.contains(QLatin1String(changes[i].name.constData())))
                continue;
            watch.painted = false;
            QElapsedTimer timer;
            // The input arrives through the event loop, as a key press or click would.
            QTimer::singleShot(0, &app, [&]() {
                timer.start();
                changes[i].input();
            });
            settle(watch);
            runs[i].push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    QJsonObject result;
    for (size_t i = 0; i < changes.size(); ++i) {
        if (runs[i].empty())
            continue;
        std::vector<double> sorted = runs[i];
        std::sort(sorted.begin(), sorted.end());
        QJsonObject figure;
        figure.insert(QStringLiteral("median_ms"), sorted[sorted.size() / 2]);
        figure.insert(QStringLiteral("max_ms"), sorted.back());
        figure.insert(QStringLiteral("entries"), window->getDocument()->count());
        result.insert(QLatin1String(changes[i].name.constData()), figure);
    }
    std::fputs(QJsonDocument(result).toJson().constData(), stdout);
    window->getDocument()->setModified(false);
    delete window;
    return 0;
}
