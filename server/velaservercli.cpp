// SPDX-License-Identifier: GPL-2.0-or-later
#include "velaservercli.h"

#include <KLocalizedString>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextCodec>
#include <QTextStream>

#include <csignal>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "document/velaxml.h"
#include "model/velawire.h"
#include "velaauth.h"
#include "velademo.h"
#include "velaserver.h"
#include "velaserverlog.h"
#include "velastore.h"

namespace
{
// Turns the command line into either a running server or one administration command on the
// database. run() merges the configuration file and the options into m_config, then calls serve()
// when no command is given, or the method of the command named. Commands that change the database
// in place do so between beginWrite() and commit(), and roll back if a step fails. Failures print
// to standard error and end with exit code 1 through fail() or 2 through usage(). While serving, a
// signal writes a byte into this socket pair, and the event loop watching the other end quits.
int s_signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls and logging are not allowed but write() is. The result is
// dropped because a handler has no way to report it.
void onSignal(int)
{
    const char c = 1;
    const ssize_t written = ::write(s_signalPipe[0], &c, 1);
    Q_UNUSED(written)
}

// Built at first use and buffered: text shows up only at a flush, so callers end their output with
// Qt::flush. The same holds for err().
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// The synopsis of --help; the command lines in it stay as they are typed.
QString usageText()
{
    return i18n(
        "Orvia group calendar server.\n"
        "\n"
        "Serving:\n"
        "  orvia-server [--config FILE] [--db URL] [--listen ADDR:PORT]\n"
        "  orvia-server --db URL --demo [--listen ADDR:PORT]   (creates a demo organisation once)\n"
        "\n"
        "Administration (also while servers run on the database):\n"
        "  orvia-server --db URL user add NAME [--email ADDRESS] [--resource] [--password-stdin]\n"
        "  orvia-server --db URL user list\n"
        "  orvia-server --db URL user remove NAME\n"
        "  orvia-server --db URL user passwd NAME --password-stdin\n"
        "  orvia-server --db URL maintenance on|off\n"
        "  orvia-server --db URL purge [DAYS]   (forget deletions older than DAYS, default 180)\n"
        "  orvia-server --db URL resync         (every client fetches its whole calendar again)\n"
        "  orvia-server --db URL backup FILE    (a consistent copy of an SQLite database, while in use)\n"
        "  orvia-server --db URL migrate-to URL2  (copy everything into an empty database, e.g. PostgreSQL)\n"
        "\n"
        "URL is sqlite:PATH or postgresql://[USER@]HOST[:PORT]/DATABASE. The password is read\n"
        "as one line from standard input, never from the command line. Default listen\n"
        "address: 127.0.0.1:7070.");
}
}

// Stops at the first rule broken and explains it in *why, which stays untouched for a good name.
// Only user add calls it here; remove and passwd look the name up as typed.
bool VelaServerCli::validUserName(const QString &name, QString *why)
{
    if (name.isEmpty() || name.size() > 64) {
        *why = i18n("a user name has 1 to 64 characters");
        return false;
    }
    // trimmed() strips every kind of white space, so a leading tab is refused here as well.
    if (name.trimmed() != name) {
        *why = i18n("a user name does not start or end with a space");
        return false;
    }
    for (const QChar c : name) {
        // The client sends the name without escaping, in ISO-8859-15.
        if (c.category() == QChar::Other_Control || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&')) {
            *why = i18n("a user name may not contain <, >, & or control characters");
            return false;
        }
        // A letter such as ë has a byte in ISO-8859-15, a Cyrillic one has none and is refused.
        if (!VelaXml::latin9Byte(c.unicode())) {
            *why = i18n("the client cannot send the character %1 of this name", c);
            return false;
        }
    }
    return true;
}

// Collects raw bytes up to the newline and decodes them afterwards, since the encoding can only be
// judged on the whole line. An empty line returns true with an empty password; only input that
// ends before its first byte returns false.
bool VelaServerCli::readPasswordLine(FILE *in, QString *password)
{
    QByteArray line;
    bool any = false;
    int c;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        line += char(c);
        // Keeps input without a newline from growing the buffer without bound: reading ends once
        // it holds 4097 bytes.
        if (line.size() > 4096)
            break;
    }
    if (!any)
        return false;
    // Input with CRLF line ends leaves the carriage return behind: "abc\r\n" arrives here as
    // "abc\r".
    if (line.endsWith('\r'))
        line.chop(1);
    // The state counts the invalid bytes, which is how the fallback below is chosen. A lone byte
    // E9 is not valid UTF-8, so it is read as Latin-1 and gives é.
    QTextCodec::ConverterState state;
    const QString text = QTextCodec::codecForName("UTF-8")->toUnicode(line.constData(), line.size(), &state);
    // Not UTF-8: take the bytes as Latin-1, which is what the client hashes.
    *password = state.invalidChars > 0 ? QString::fromLatin1(line) : text;
    // Overwrites the raw bytes before the buffer is released. The decoded copy belongs to the
    // caller, which overwrites it after hashing.
    line.fill('\0');
    return true;
}

// Prompts only when standard input is a terminal, so piped input works without one. A false result
// has already been reported, and callers just return 1.
bool VelaServerCli::readPassword(QString *password)
{
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        // The prompt goes to standard error, which keeps standard output to the command's result.
        // The flush is needed because no newline follows.
        err() << i18n("Password:") << ' ' << Qt::flush;
        tcgetattr(STDIN_FILENO, &saved);
        // Only the echo bit changes in this copy; the saved settings are put back after the read,
        // whether or not it gave a password.
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    const bool ok = readPasswordLine(stdin, password);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        // The Enter key was not echoed either, so the cursor is still on the prompt's line.
        err() << "\n" << Qt::flush;
    }
    if (!ok) {
        err() << "orvia-server: " << i18n("no password on standard input") << "\n" << Qt::flush;
        return false;
    }
    if (password->isEmpty()) {
        err() << "orvia-server: " << i18n("the password is empty") << "\n" << Qt::flush;
        return false;
    }
    return true;
}

// Returns the exit code so that a command can end with "return fail(...)". openStore() uses it for
// the message alone.
int VelaServerCli::fail(const QString &message)
{
    err() << "orvia-server: " << message << "\n" << Qt::flush;
    return 1;
}

// Creates the store that the URL asks for, then opens it. On false the message is already printed,
// so callers return 1 without adding another.
bool VelaServerCli::openStore(std::unique_ptr<VelaStore> *store)
{
    QString error;
    *store = VelaStore::create(m_config.database, &error);
    if (!*store) {
        fail(error);
        return false;
    }
    if (!(*store)->open()) {
        fail((*store)->lastError());
        return false;
    }
    return true;
}

// Parses in two passes: parse() reports mistakes through usage() with exit code 2, and process()
// then acts on --help and --version, which end the program there. Settings are complete and
// validated before any command is looked at.
int VelaServerCli::run()
{
    QCommandLineParser parser;
    parser.setApplicationDescription(usageText());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config(QStringLiteral("config"), i18n("Read the settings from FILE."), QStringLiteral("FILE"));
    const QCommandLineOption db(QStringLiteral("db"), i18n("The database: sqlite:PATH or a postgresql:// URL."), QStringLiteral("URL"));
    const QCommandLineOption listen(QStringLiteral("listen"), i18n("Address and port to serve on (port 0: any free port)."), QStringLiteral("ADDR:PORT"));
    const QCommandLineOption portFile(QStringLiteral("port-file"), i18n("Write the port served on into FILE."), QStringLiteral("FILE"));
    const QCommandLineOption demo(QStringLiteral("demo"), i18n("Create the demo organisation if the database is empty, then serve."));
    const QCommandLineOption verbose(QStringLiteral("verbose"), i18n("Log every request."));
    const QCommandLineOption threads(QStringLiteral("threads"), i18n("Worker threads (default 4)."), QStringLiteral("N"));
    const QCommandLineOption maxConnections(QStringLiteral("max-connections"), i18n("Connections served at once (default 512)."), QStringLiteral("N"));
    const QCommandLineOption maxRequest(QStringLiteral("max-request-size"), i18n("Largest request accepted (default 16M)."), QStringLiteral("SIZE"));
    const QCommandLineOption idle(QStringLiteral("idle-timeout"), i18n("Close connections idle this long (default 300)."), QStringLiteral("SECONDS"));
    const QCommandLineOption requestTimeout(QStringLiteral("request-timeout"),
                                            i18n("Close connections whose request takes longer to arrive (default 120)."),
                                            QStringLiteral("SECONDS"));
    const QCommandLineOption email(QStringLiteral("email"), i18n("user add: the e-mail address."), QStringLiteral("ADDRESS"));
    const QCommandLineOption resource(QStringLiteral("resource"), i18n("user add: a resource (room, device) rather than a person."));
    const QCommandLineOption passwordStdin(QStringLiteral("password-stdin"), i18n("user add, user passwd: read the password from standard input."));
    const QCommandLineOption defaultRight(QStringLiteral("default-right"),
                                          i18n("user add: level others get on the calendar, 1 none (default) to 4 full."),
                                          QStringLiteral("LEVEL"));
    parser.addOptions(
        {config, db, listen, portFile, demo, verbose, threads, maxConnections, maxRequest, idle, requestTimeout, email, resource, passwordStdin, defaultRight});
    parser.addPositionalArgument(QStringLiteral("command"),
                                 i18n("user, maintenance, purge, resync, backup or migrate-to; none to serve."),
                                 QStringLiteral("[command...]"));
    if (!parser.parse(QCoreApplication::arguments())) {
        // "-5" reads as an option; only purge takes a number, and not a negative one.
        const QStringList unknown = parser.unknownOptionNames();
        bool number = false;
        // Only the success flag matters here; the number itself is not used.
        if (unknown.size() == 1)
            unknown.first().toInt(&number);
        if (number && parser.positionalArguments().value(0) == QLatin1String("purge"))
            return usage(i18n("use purge [DAYS], DAYS a positive number"));
        QString text = parser.errorText();
        // usage() continues the sentence with "; see orvia-server --help", so a closing full stop
        // has to go.
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return usage(text);
    }
    // --help and --version.
    parser.process(*QCoreApplication::instance());

    QString error;
    // The file is read before the other options are applied, so that they win: threads = 8 in the
    // file with --threads 2 gives 2.
    if (parser.isSet(config) && !m_config.loadFile(parser.value(config), &error))
        return fail(error);
    if (parser.isSet(db))
        m_config.database = parser.value(db);
    // The default applies only when neither the file nor --db named a database.
    if (m_config.database.isEmpty())
        m_config.database = VelaServerConfig::defaultDatabase();
    if (parser.isSet(listen) && !VelaServerConfig::parseListen(parser.value(listen), &m_config.address, &m_config.port, &error))
        return fail(error);
    if (parser.isSet(verbose))
        m_config.verbose = true;
    // An option that is not given counts as success and leaves the value from the file or the
    // default. Only the lower bound is checked here: --threads 0 fails at once, while --threads 65
    // passes and is refused by validate().
    auto intOption = [&](const QCommandLineOption &option, int *value) {
        if (!parser.isSet(option))
            return true;
        bool ok = false;
        const int v = parser.value(option).toInt(&ok);
        if (!ok || v < 1)
            return false;
        *value = v;
        return true;
    };
    if (!intOption(threads, &m_config.threads) || !intOption(maxConnections, &m_config.maxConnections) || !intOption(idle, &m_config.idleTimeout)
        || !intOption(requestTimeout, &m_config.requestTimeout))
        return fail(i18n("a number option has a value that is not a positive number"));
    if (parser.isSet(maxRequest) && !VelaServerConfig::parseSize(parser.value(maxRequest), &m_config.maxRequestSize))
        return fail(i18n("--max-request-size takes a size such as 16M"));
    // Checks the merged result, whichever source a value came from. It also runs for
    // administration commands, so a bad setting stops those too.
    if (!m_config.validate(&error))
        return fail(error);

    const QStringList args = parser.positionalArguments();
    // An administrator at the terminal reads the command's own output; the
    // informational log lines are for the running server.
    if (!args.isEmpty())
        QLoggingCategory::setFilterRules(QStringLiteral("orvia.server.info=false"));
    // --port-file and --demo have an effect only on this path.
    if (args.isEmpty())
        return serve(parser.value(portFile), parser.isSet(demo));
    const QString command = args.first();
    if (command == QLatin1String("user"))
        return userCommand(args.mid(1), parser);
    if (command == QLatin1String("maintenance"))
        return maintenanceCommand(args.mid(1));
    if (command == QLatin1String("purge"))
        return purgeCommand(args.mid(1));
    // The count includes the command word itself: 1 means no argument, and 2, for the commands
    // below, means exactly one.
    if (command == QLatin1String("resync"))
        return args.size() == 1 ? resyncCommand() : usage(i18n("use resync, without arguments"));
    if (command == QLatin1String("backup"))
        return args.size() == 2 ? backupCommand(args.at(1)) : usage(i18n("use backup FILE, FILE the copy to make"));
    if (command == QLatin1String("migrate-to"))
        return args.size() == 2 ? migrateCommand(args.at(1)) : usage(i18n("use migrate-to URL, URL the empty database to copy to"));
    return usage(i18n("unknown command \"%1\"", command));
}

int VelaServerCli::usage(const QString &message)
{
    err() << "orvia-server: " << i18nc("%1 says what was wrong", "%1; see orvia-server --help", message) << "\n" << Qt::flush;
    return 2;
}

// Takes the words after "user". list is handled first because it has no name; the other three need
// exactly one. For add and passwd the password is read and hashed before the store is opened, so
// the database is not held open while somebody types.
int VelaServerCli::userCommand(const QStringList &args, const QCommandLineParser &parser)
{
    const QString sub = args.value(0);
    std::unique_ptr<VelaStore> store;
    VelaAuth auth(m_config.hash);

    if (sub == QLatin1String("list") && args.size() == 1) {
        if (!openStore(&store))
            return 1;
        QList<VelaStoredAccount> accounts;
        if (!store->accounts(&accounts))
            return fail(store->lastError());
        // The heading and the rows use the same widths so that the columns line up. A negative
        // width pads on the right, so the id is right-aligned in 6 places and the name
        // left-aligned in 24.
        out() << QStringLiteral("%1  %2  %3  %4  %5\n")
                     .arg(QStringLiteral("ID"), 6)
                     .arg(QStringLiteral("NAME"), -24)
                     .arg(QStringLiteral("KIND"), -8)
                     .arg(QStringLiteral("LOGIN"), -5)
                     .arg(QStringLiteral("E-MAIL"));
        // The LOGIN column shows whether a password hash is stored, since an account without one
        // cannot sign in.
        for (const VelaStoredAccount &a : qAsConst(accounts)) {
            out() << QStringLiteral("%1  %2  %3  %4  %5\n")
                         .arg(a.id, 6)
                         .arg(a.name, -24)
                         .arg(a.type == VelaWire::Resource ? QStringLiteral("resource") : QStringLiteral("person"), -8)
                         .arg(a.passHash.isEmpty() ? QStringLiteral("no") : QStringLiteral("yes"), -5)
                         .arg(a.email);
        }
        out() << Qt::flush;
        return 0;
    }
    // Also catches list with a surplus word: "user list x" has two words, but list is not among
    // the three names accepted here.
    if (args.size() != 2 || (sub != QLatin1String("add") && sub != QLatin1String("remove") && sub != QLatin1String("passwd"))) {
        return usage(i18n("use user add NAME, user list, user remove NAME or user passwd NAME --password-stdin"));
    }
    const QString name = args.at(1);

    if (sub == QLatin1String("add")) {
        VelaStoredAccount account;
        QString why;
        if (!validUserName(name, &why))
            return fail(why);
        account.name = name;
        account.email = parser.value(QStringLiteral("email")).trimmed();
        // The address is already trimmed, so this concerns white space within it. An empty address
        // passes, as the option is not required.
        for (const QChar c : qAsConst(account.email)) {
            if (c.category() == QChar::Other_Control || c.isSpace())
                return fail(i18n("the e-mail address may not contain spaces or control characters"));
        }
        account.type = parser.isSet(QStringLiteral("resource")) ? VelaWire::Resource : VelaWire::Person;
        if (parser.isSet(QStringLiteral("default-right"))) {
            bool ok = false;
            account.defaultRight = parser.value(QStringLiteral("default-right")).toInt(&ok);
            // Relies on the access levels being ordered numbers from NoAccess to FullAccess.
            // Without the option the account keeps the default of its type.
            if (!ok || account.defaultRight < VelaWire::NoAccess || account.defaultRight > VelaWire::FullAccess)
                return fail(i18n("--default-right takes 1 (no access), 2 (read), 3 (write) or 4 (full)"));
        }
        // The password is optional here. Without it passHash stays empty, and the hint after the
        // commit tells the administrator how to set one.
        if (parser.isSet(QStringLiteral("password-stdin"))) {
            QString password;
            if (!readPassword(&password))
                return 1;
            account.passHash = auth.hashDigest(VelaAuth::digestOfPassword(password));
            password.fill(QLatin1Char(' '));
            // An empty hash must not reach the store, where it would read as an account without a
            // password.
            if (account.passHash.isEmpty())
                return fail(i18n("cannot hash the password (out of memory?)"));
        }
        if (!openStore(&store))
            return 1;
        bool taken = false;
        // The chain stops at the first step that fails, and one rollback covers them all. taken
        // tells a name already in use from a database error, so that the message can say which it
        // was.
        if (!store->beginWrite() || !store->addAccount(&account, &taken) || !store->commit()) {
            store->rollback();
            return fail(taken ? i18n("a user named \"%1\" exists already", name) : store->lastError());
        }
        out() << (account.type == VelaWire::Resource ? i18n("Added resource %1 with id %2.", name, account.id)
                                                     : i18n("Added user %1 with id %2.", name, account.id))
              << "\n";
        // Shown for persons only; a resource without a password is reported as added and nothing
        // more.
        if (account.passHash.isEmpty() && account.type == VelaWire::Person)
            out() << i18n("It cannot sign in until it has a password: %1", QStringLiteral("orvia-server --db URL user passwd %1 --password-stdin").arg(name))
                  << "\n";
        out() << Qt::flush;
        qCInfo(lcServer).noquote() << "account" << name << "added";
        return 0;
    }

    if (sub == QLatin1String("passwd")) {
        // The option is required even at a terminal, where readPassword() then prompts.
        if (!parser.isSet(QStringLiteral("password-stdin")))
            return fail(i18n("user passwd reads the new password with --password-stdin"));
        QString password;
        if (!readPassword(&password))
            return 1;
        const QByteArray hash = auth.hashDigest(VelaAuth::digestOfPassword(password));
        password.fill(QLatin1Char(' '));
        // Checked before the store is opened, so a failed hash leaves the old password in force.
        if (hash.isEmpty())
            return fail(i18n("cannot hash the password (out of memory?)"));
        if (!openStore(&store))
            return 1;
        VelaStoredAccount account;
        bool found = false;
        // The lookup supplies the id that the update needs. A failed query and an unknown name are
        // kept apart, the first through the result and the second through found.
        if (!store->findAccount(name, &account, &found))
            return fail(store->lastError());
        if (!found)
            return fail(i18n("no user named \"%1\"", name));
        if (!store->beginWrite() || !store->setPassHash(account.id, hash) || !store->commit()) {
            store->rollback();
            return fail(store->lastError());
        }
        out() << i18n("Password of %1 changed.", account.name) << "\n" << Qt::flush;
        qCInfo(lcServer).noquote() << "password of" << account.name << "set by the administrator";
        return 0;
    }

    // remove
    if (!openStore(&store))
        return 1;
    VelaStoredAccount account;
    bool found = false;
    if (!store->findAccount(name, &account, &found))
        return fail(store->lastError());
    if (!found)
        return fail(i18n("no user named \"%1\"", name));
    int entries = 0;
    qint64 seq = 0;
    // The entries are counted before the account is removed, as afterwards there would be none to
    // count. The removal is given a new sequence number, and all of it shares one transaction, so
    // a failure leaves the account as it was.
    if (!store->beginWrite() || !store->entryCount(account.id, &entries) || !store->nextSeq(&seq) || !store->removeAccount(account.id, seq)
        || !store->commit()) {
        store->rollback();
        return fail(store->lastError());
    }
    // The number of entries comes first because it selects the singular or plural text; the name
    // is %2 in both.
    out() << i18np("Removed %2; %1 of its entries was cancelled for its attendees.",
                   "Removed %2; %1 of its entries were cancelled for their attendees.",
                   entries,
                   account.name)
          << "\n"
          << Qt::flush;
    qCInfo(lcServer).noquote() << "account" << account.name << "removed";
    return 0;
}

// Without an argument it prints the current state and writes nothing; with on or off it stores the
// new state in the database, where servers running on it can find it.
int VelaServerCli::maintenanceCommand(const QStringList &args)
{
    if (args.size() > 1 || (args.size() == 1 && args.first() != QLatin1String("on") && args.first() != QLatin1String("off"))) {
        return usage(i18n("use maintenance on or maintenance off"));
    }
    std::unique_ptr<VelaStore> store;
    if (!openStore(&store))
        return 1;
    if (args.isEmpty()) {
        bool on = false;
        if (!store->maintenance(&on))
            return fail(store->lastError());
        out() << "maintenance " << (on ? "on" : "off") << "\n" << Qt::flush;
        return 0;
    }
    const bool on = args.first() == QLatin1String("on");
    // The flag is stored in the database and not in m_config, whose maintenance setting comes from
    // the configuration file.
    if (!store->beginWrite() || !store->setMaintenance(on) || !store->commit()) {
        store->rollback();
        return fail(store->lastError());
    }
    out() << (on ? i18n("Maintenance on: servers on this database answer every request with error 3.") : i18n("Maintenance off.")) << "\n" << Qt::flush;
    qCInfo(lcServer).noquote() << "maintenance" << (on ? "on" : "off");
    return 0;
}

// Turns an age in days into a sequence number and forgets the deletions up to it. Without an
// argument the age is 180 days.
int VelaServerCli::purgeCommand(const QStringList &args)
{
    int days = 180;
    if (args.size() == 1) {
        bool ok = false;
        days = args.first().toInt(&ok);
        // Text that is no number and numbers below 1 both become 0, so that one test below refuses
        // them along with surplus arguments: "purge x" and "purge 0" end in the same message.
        if (!ok || days < 1)
            days = 0;
    }
    if (args.size() > 1 || days < 1)
        return usage(i18n("use purge [DAYS], DAYS a positive number"));
    std::unique_ptr<VelaStore> store;
    if (!openStore(&store))
        return 1;
    qint64 seq = 0;
    int removed = 0;
    // With 30 days the cut-off is this moment less 30 days, in UTC so that the local time zone
    // plays no part. Finding the number and purging by it share one transaction.
    if (!store->beginWrite() || !store->lastSeqBefore(QDateTime::currentDateTimeUtc().addDays(-days), &seq) || !store->purge(seq, &removed)
        || !store->commit()) {
        store->rollback();
        return fail(store->lastError());
    }
    out() << i18np("Forgot %1 deletion older than %2; clients not synchronised since then fetch their whole calendar.",
                   "Forgot %1 deletions older than %2; clients not synchronised since then fetch their whole calendar.",
                   removed,
                   i18np("%1 day", "%1 days", days))
          << "\n"
          << Qt::flush;
    return 0;
}

// Works by replacing the database's stored identifier; no calendar entry is touched.
int VelaServerCli::resyncCommand()
{
    std::unique_ptr<VelaStore> store;
    if (!openStore(&store))
        return 1;
    // Sixty-four random bits as hexadecimal, padded to a fixed 16 digits: the value 1f becomes
    // 000000000000001f.
    const QString id = QString::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, QLatin1Char('0'));
    if (!store->beginWrite() || !store->setMetaValue(QStringLiteral("database-id"), id) || !store->commit()) {
        store->rollback();
        return fail(store->lastError());
    }
    out() << i18n("Every client fetches its whole calendar at its next synchronisation.") << "\n" << Qt::flush;
    return 0;
}

// The store makes the copy itself, and a database it cannot copy is reported through its
// lastError().
int VelaServerCli::backupCommand(const QString &path)
{
    std::unique_ptr<VelaStore> store;
    if (!openStore(&store))
        return 1;
    if (!store->backupTo(path))
        return fail(store->lastError());
    out() << i18n("Copied %1 to %2.", store->describe(), path) << "\n" << Qt::flush;
    return 0;
}

// Copies from the configured database to the one at url. The source is opened first, so a wrong
// --db ends the command before the target is touched.
int VelaServerCli::migrateCommand(const QString &url)
{
    std::unique_ptr<VelaStore> source;
    if (!openStore(&source))
        return 1;
    QString error;
    std::unique_ptr<VelaStore> target = VelaStore::create(url, &error);
    if (!target)
        return fail(error);
    if (!target->open())
        return fail(target->lastError());
    if (!source->copyTo(target.get(), &error))
        return fail(error);
    int accounts = 0;
    // Counted in the target, so the message reports what arrived there. m_config still names the
    // source, hence the reminder in the message.
    target->accountCount(&accounts);
    out() << i18np("Copied %1 account with its calendar from %2 to %3.",
                   "Copied %1 accounts with their calendars from %2 to %3.",
                   accounts,
                   source->describe(),
                   target->describe())
          << " " << i18n("Point the configuration at the new database before starting the server.") << "\n"
          << Qt::flush;
    return 0;
}

// Checks the database, sets up the signals, starts the server and blocks in the event loop until
// it is told to quit. The order matters: the socket pair exists before the handlers that write to
// it, and the port is known only after start().
int VelaServerCli::serve(const QString &portFile, bool demo)
{
    // Declared before the server, which keeps a pointer to it and still calls it from its
    // destructor.
    VelaAuth auth(m_config.hash);
    {
        // Opened once here so that a wrong URL or an old schema stops the
        // start with one clear message.
        std::unique_ptr<VelaStore> store;
        if (!openStore(&store))
            return 1;
        // Done before listening, so that the first client already finds the demo organisation.
        if (demo) {
            QString error;
            if (!VelaDemo::createOnce(store.get(), &auth, out(), QDate::currentDate(), &error))
                return fail(error);
            out() << Qt::flush;
        }
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_signalPipe) != 0)
        return fail(i18n("cannot set up signal handling"));
    // The byte is left unread, since the first wake-up ends the loop. A signal that comes during
    // start-up is not lost: its byte waits in the socket until exec() runs.
    QSocketNotifier notifier(s_signalPipe[1], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, QCoreApplication::instance(), &QCoreApplication::quit);
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are resumed where possible instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Writing to a connection the client has closed then returns an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    VelaServer server(m_config, &auth);
    QString error;
    if (!server.start(&error))
        return fail(error);
    // With port 0 the system picks a free port. The copy takes the real one, so that the log, the
    // port file and the message show where clients can connect.
    VelaServerConfig actual = m_config;
    actual.port = server.serverPort();
    if (!portFile.isEmpty()) {
        // QSaveFile replaces the file only at commit(), so a reader never sees half a number. It
        // is written after start(), when the port already accepts connections.
        QSaveFile file(portFile);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::number(actual.port) + '\n') < 0 || !file.commit())
            return fail(i18n("cannot write the port file %1", portFile));
    }
    qCInfo(lcServer).noquote() << "orvia-server" << QCoreApplication::applicationVersion() << "started on" << actual.listenText() << "with"
                               << VelaStore::redactUrl(m_config.database) << (m_config.maintenance ? "(maintenance)" : "");
    out() << "Listening on " << actual.listenText() << "\n" << Qt::flush;

    const int code = QCoreApplication::exec();
    qCInfo(lcServer) << "stopping";
    // Stopped explicitly so that the last log line comes after the workers have ended. The
    // destructor calls stop() again and finds no workers left.
    server.stop();
    qCInfo(lcServer) << "stopped";
    return code;
}
