// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/velamain.h"

#include "app/velaapp.h"
#include "app/veladisplay.h"
#include "document/velacalendarfile.h"
#include "document/veladoc.h"
#include "document/velaprefetch.h"
#include "document/velaquiethost.h"
#include "model/velaclock.h"
#include "widgets/uxicon.h"

#include <KAboutData>
#include <KLazyLocalizedString>
#include <KLocalizedString>
#include <KSharedConfig>

#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace
{
// The command-line tools: each writes a calendar to a file of another program or adds such a file to a calendar.
struct Tool {
    const char *option;
    const char *valueName;
    KLazyLocalizedString description;
    VelaCalendarFile::Format format;
    bool exports;
};

const Tool s_tools[] = {
    {"export-vcalendar", "OUT.vcs", kli18n("Write the events and tasks of a calendar to a vCalendar file and quit."), VelaCalendarFile::VCalendar, true},
    {"import-vcalendar", "IN.vcs", kli18n("Add the entries of a vCalendar file to a calendar, save it and quit."), VelaCalendarFile::VCalendar, false},
    {"export-ical", "OUT.ics", kli18n("Write the events and tasks of a calendar to an iCalendar file and quit."), VelaCalendarFile::ICalendar, true},
    {"import-ical", "IN.ics", kli18n("Add the entries of an iCalendar file to a calendar, save it and quit."), VelaCalendarFile::ICalendar, false},
};

void addToolOptions(QCommandLineParser &parser)
{
    for (const Tool &tool : s_tools)
        parser.addOption(QCommandLineOption(QString::fromLatin1(tool.option), tool.description.toString(), QString::fromLatin1(tool.valueName)));
}

// True when argv asks for one of the tools, which run without a window or display.
bool wantsTool(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break;
        while (*arg == '-')
            ++arg;
        if (arg == argv[i])
            continue;
        for (const Tool &tool : s_tools) {
            const size_t length = std::strlen(tool.option);
            if (std::strncmp(arg, tool.option, length) == 0 && (arg[length] == '\0' || arg[length] == '='))
                return true;
        }
    }
    return false;
}

int fail(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stderr, "orvia: %s\n", line.toLocal8Bit().constData());
    return 1;
}

// The failure the document reported, as the tool's one line of error.
int failDocument(const VelaQuietHost &host, const QString &file)
{
    const QStringList errors = host.errors();
    return fail(file + QStringLiteral(": ") + (errors.isEmpty() ? i18n("Cannot open the file.") : errors.last()));
}

// Diagnostics of the libraries would add lines to the tools' one-line error.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

int exportTool(const Tool &tool, const QString &out, const QString &calendar)
{
    VelaQuietHost host;
    host.setPrintErrors(false);
    VelaDoc doc(&host);
    if (!doc.openDocument(QUrl::fromLocalFile(QFileInfo(calendar).absoluteFilePath())))
        return failDocument(host, calendar);
    QSaveFile file(out);
    if (!file.open(QIODevice::WriteOnly) || !VelaCalendarFile::exportCalendar(tool.format, &doc, &file) || !file.commit())
        return fail(i18n("Cannot write to the file.") + QStringLiteral(" ") + out);
    return 0;
}

int importTool(const Tool &tool, const QString &in, const QString &calendar)
{
    VelaQuietHost host;
    host.setPrintErrors(false);
    VelaDoc doc(&host);
    QUrl url = QUrl::fromLocalFile(QFileInfo(calendar).absoluteFilePath());
    if (QFile::exists(calendar)) {
        if (!doc.openDocument(url))
            return failDocument(host, calendar);
    } else {
        doc.newDocument();
    }
    QFile file(in);
    if (!file.open(QIODevice::ReadOnly))
        return fail(i18n("Cannot open the file.") + QStringLiteral(" ") + in);
    const VelaImportReport report = VelaCalendarFile::importCalendar(tool.format, &doc, &file);
    file.close();
    // A refused file leaves the calendar as it was.
    if (!report.error().isEmpty())
        return fail(in + QStringLiteral(": ") + report.error());
    if (!doc.saveDocument(url, true))
        return failDocument(host, calendar);
    // The rest was imported, so this is no failure; but the user must know what was changed or left out.
    if (!report.isEmpty())
        std::fprintf(stderr, "orvia: %s: %s\n", qPrintable(in), qPrintable(report.messages().join(QLatin1Char(' '))));
    return 0;
}

int runTool(int argc, char **argv)
{
    qInstallMessageHandler(quietMessages);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvia"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));

    QCommandLineParser parser;
    parser.setApplicationDescription(i18n("Orvia - Group calendar for organisations."));
    parser.addHelpOption();
    parser.addVersionOption();
    addToolOptions(parser);
    parser.addPositionalArgument(QStringLiteral("CALENDAR.xml"), i18n("the calendar file"));
    if (!parser.parse(app.arguments()))
        return fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();

    const Tool *chosen = nullptr;
    int given = 0;
    for (const Tool &tool : s_tools) {
        if (parser.isSet(QString::fromLatin1(tool.option))) {
            chosen = &tool;
            ++given;
        }
    }
    if (given != 1)
        return fail(i18n("Give exactly one of --export-vcalendar, --import-vcalendar, --export-ical and --import-ical."));
    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 1)
        return fail(i18n("Name exactly one calendar file."));
    const QString file = parser.value(QString::fromLatin1(chosen->option));
    return chosen->exports ? exportTool(*chosen, file, positional.first()) : importTool(*chosen, file, positional.first());
}
}

KAboutData orviaAboutData()
{
    KAboutData about(QStringLiteral("orvia"), i18n("Orvia"), QStringLiteral("1.0"), i18n("Orvia - Group calendar for organisations."), KAboutLicense::GPL_V2);
    // As every source file says: version 2 or any later version. The About dialog names only the
    // licence's version, so its text says it as well.
    about.setLicense(KAboutLicense::GPL_V2, KAboutLicense::OrLaterVersions);
    about.setOtherText(i18n("Orvia is distributed under the terms of the GNU General Public License, version 2 or (at your option) any later version."));
    about.setOrganizationDomain(QByteArrayLiteral("kde.org"));
    about.setDesktopFileName(QStringLiteral("org.kde.orvia"));
    return about;
}

namespace
{
void setupParser(QCommandLineParser &parser, KAboutData &about)
{
    about.setupCommandLine(&parser);
    addToolOptions(parser);
    parser.addPositionalArgument(QStringLiteral("File"), i18n("file to open"), QStringLiteral("[File]"));
}

// Starts reading the calendar argument names, as bytes: the text codecs are set up by the QApplication.
std::unique_ptr<VelaPrefetch> startPrefetch(const char *argument)
{
    QByteArray name(argument);
    if (!name.startsWith('/')) {
        char directory[4096];
        if (!::getcwd(directory, sizeof directory))
            return nullptr;
        name = QByteArray(directory) + '/' + name;
    }
    return std::make_unique<VelaPrefetch>(name);
}

// True when argv only asks for help or the version, which need no display either.
bool wantsInformation(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            break;
        for (const char *option : {"-h", "--help", "-help", "--help-all", "-help-all", "-v", "--version", "-version", "-?"}) {
            if (std::strcmp(arg, option) == 0)
                return true;
        }
    }
    return false;
}
}

int orviaMain(int argc, char **argv)
{
    VelaClock::keepTimeZone();
    // The tools must work without a display, so they never create a QApplication.
    if (wantsTool(argc, argv))
        return runTool(argc, argv);

    if (wantsInformation(argc, argv)) {
        QCoreApplication app(argc, argv);
        KLocalizedString::setApplicationDomain("orvia");
        KAboutData about = orviaAboutData();
        KAboutData::setApplicationData(about);
        QCommandLineParser parser;
        setupParser(parser, about);
        parser.process(app);
        about.processCommandLine(&parser);
        return 0;
    }

    velaPrepareDisplay();
    // The usual start names one calendar and nothing else; its file is known
    // before the QApplication, and its reading starts at once (see below). After
    // the changes to the environment: the thread's mktime() reads it.
    std::unique_ptr<VelaPrefetch> prefetch;
    if (argc == 2 && argv[1][0] != '-' && argv[1][0] != '\0')
        prefetch = startPrefetch(argv[1]);
    QApplication app(argc, argv);
    // Before the first icon is looked up.
    uxPruneIconSearchPaths();
    KLocalizedString::setApplicationDomain("orvia");
    KAboutData about = orviaAboutData();
    KAboutData::setApplicationData(about);
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("orvia"), VelaApp::getIcon(QStringLiteral("orvia"))));

    QCommandLineParser parser;
    setupParser(parser, about);
    parser.process(app);
    about.processCommandLine(&parser);
    // The process ends with its last calendar window, also when that one is hidden in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    VelaApp::setQuitWithLastWindow(true);

    if (app.isSessionRestored()) {
        prefetch.reset();
        for (int n = 1; KMainWindow::canBeRestored(n); ++n) {
            (new VelaApp)->restore(n);
        }
    } else {
        const QStringList args = parser.positionalArguments();
        const QUrl url = args.isEmpty() ? QUrl() : QUrl::fromUserInput(args.first(), QDir::currentPath(), QUrl::AssumeLocalFile);
        // The calendar the window will open (as VelaApp::openDocumentFile() finds it) is
        // read on a thread of its own meanwhile. The window takes the result only for the
        // file it opens and while that is unchanged; otherwise it opens the file as always.
        if (!prefetch) {
            const QUrl start = VelaApp::startUrl(KSharedConfig::openConfig(), url);
            if (start.isLocalFile())
                prefetch = std::make_unique<VelaPrefetch>(start.toLocalFile());
        }
        VelaPrefetch::setPending(prefetch.get());
        auto *window = new VelaApp;
        window->openDocumentFile(url);
        // Whatever the window did not take is not kept; the thread has ended before the environment changes again.
        prefetch.reset();
        window->slotAutoSync();
    }
    // The windows exist now.
    velaRestoreDisplayEnvironment();
    return app.exec();
}
