// SPDX-License-Identifier: GPL-2.0-or-later
// The floor for startup and memory: the least a KDE program does to show a
// window, a bare KXmlGuiWindow. With --kcal FILE it first loads that calendar
// with KCalendarCore, as the least a KDE calendar holding it would need.
//
// With ORVIA_BENCH_EXIT_AFTER_PAINT=1 it prints "first-paint" on standard
// output after the window's first paint and quits, as orvia does.

#include <QApplication>
#include <QCommandLineParser>
#include <QTimeZone>
#include <QTimer>

#include <KAboutData>
#include <KActionCollection>
#include <KCalendarCore/ICalFormat>
#include <KCalendarCore/MemoryCalendar>
#include <KLocalizedString>
#include <KStandardAction>
#include <KXmlGuiWindow>

#include <cstdio>

namespace
{
class BareWindow : public KXmlGuiWindow
{
public:
    BareWindow()
    {
        setCentralWidget(new QWidget(this));
        KStandardAction::quit(qApp, &QCoreApplication::quit, actionCollection());
        setupGUI(QSize(800, 600), Default);
    }

protected:
    bool event(QEvent *e) override
    {
        const bool result = KXmlGuiWindow::event(e);
        if (e->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            if (qEnvironmentVariableIntValue("ORVIA_BENCH_EXIT_AFTER_PAINT") == 1) {
                std::fputs("first-paint\n", stdout);
                std::fflush(stdout);
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            }
        }
        return result;
    }

private:
    bool m_painted = false;
};
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    KLocalizedString::setApplicationDomain("orvia");
    KAboutData about(QStringLiteral("bench_window"), QStringLiteral("bench_window"), QStringLiteral("1.0"));
    KAboutData::setApplicationData(about);

    QCommandLineParser parser;
    const QCommandLineOption kcal(QStringLiteral("kcal"), QStringLiteral("Calendar to load with KCalendarCore first."), QStringLiteral("file"));
    parser.addOption(kcal);
    about.setupCommandLine(&parser);
    parser.process(app);
    about.processCommandLine(&parser);

    KCalendarCore::MemoryCalendar::Ptr calendar(new KCalendarCore::MemoryCalendar(QTimeZone::systemTimeZone()));
    if (parser.isSet(kcal)) {
        KCalendarCore::ICalFormat format;
        if (!format.load(calendar, parser.value(kcal))) {
            std::fprintf(stderr, "cannot load %s\n", qPrintable(parser.value(kcal)));
            return 1;
        }
    }

    auto *window = new BareWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return app.exec();
}
