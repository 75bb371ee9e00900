// SPDX-License-Identifier: GPL-2.0-or-later
// The floor for startup and memory: the least a KDE program does to show a
// window, a bare KXmlGuiWindow. With --document it also shows what every KDE
// document window has: a toolbar from its rc file with the standard file and
// edit actions (their icons from the theme) and a status bar. With --kcal FILE
// it first loads that calendar with KCalendarCore, as the least a KDE calendar
// holding it would need.
// The startup benchmark times it with the benchpaint plugin, as it does orvia.

#include <QApplication>
#include <QCommandLineParser>
#include <QStatusBar>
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
    explicit BareWindow(bool document)
    {
        setCentralWidget(new QWidget(this));
        KActionCollection *ac = actionCollection();
        KStandardAction::quit(qApp, &QCoreApplication::quit, ac);
        if (!document) {
            setupGUI(QSize(800, 600), Default);
            return;
        }
        // Actions without a receiver: only showing them is measured.
        for (KStandardAction::StandardAction id : {KStandardAction::New,
                                                   KStandardAction::Open,
                                                   KStandardAction::Save,
                                                   KStandardAction::Print,
                                                   KStandardAction::Cut,
                                                   KStandardAction::Copy,
                                                   KStandardAction::Paste}) {
            KStandardAction::create(id, nullptr, nullptr, ac);
        }
        statusBar()->showMessage(QStringLiteral("Ready."));
        setupGUI(QSize(800, 600), Default, QStringLiteral("bench_windowdocui.rc"));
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
    const QCommandLineOption document(QStringLiteral("document"), QStringLiteral("Show a toolbar and a status bar, as a document window does."));
    parser.addOption(document);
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

    auto *window = new BareWindow(parser.isSet(document));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return app.exec();
}
