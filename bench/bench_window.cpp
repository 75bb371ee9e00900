// SPDX-License-Identifier: GPL-2.0-or-later
// The floor for startup and memory: the least a KDE program does to show a
// window, a bare KXmlGuiWindow. With --kcal FILE it first loads that calendar
// with KCalendarCore, as the least a KDE calendar holding it would need.
// The startup benchmark times it with the benchpaint plugin, as it does orvia.

#include <QApplication>
#include <QCommandLineParser>
#include <QTimeZone>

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
