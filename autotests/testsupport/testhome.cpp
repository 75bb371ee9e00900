// SPDX-License-Identifier: GPL-2.0-or-later
#include "testsupport/testhome.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

TestHome::TestHome()
    : m_root(QDir::tempPath() + QStringLiteral("/orvia-test-XXXXXX"))
{
    if (!m_root.isValid()) {
        std::fprintf(stderr, "TestHome: cannot create a folder under %s: %s\n", qPrintable(QDir::tempPath()), qPrintable(m_root.errorString()));
        std::exit(1);
    }
    static const struct {
        const char *variable;
        const char *folder;
    } folders[] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"TMPDIR", "tmp"},
    };
    // Open to others as /tmp is, so that a test run as root can run a program as another user on its files;
    // the runtime folder is its owner's alone, as the session's is.
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther;
    const QFile::Permissions own = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QFile::setPermissions(m_root.path(), open);
    for (const auto &f : folders) {
        const QString path = m_root.filePath(QLatin1String(f.folder));
        if (!QDir().mkpath(path) || !QFile::setPermissions(path, qstrcmp(f.variable, "XDG_RUNTIME_DIR") == 0 ? own : open)) {
            std::fprintf(stderr, "TestHome: cannot create %s\n", qPrintable(path));
            std::exit(1);
        }
        qputenv(f.variable, QFile::encodeName(path));
    }
    // The same messages and formats whoever runs it; a test that needs a language sets it (and a zone, ORVIA_TEST_ZONE).
    // C.UTF-8 and not C: gettext ignores the languages a test asks for under C.
    qputenv("LC_ALL", "C.UTF-8");
    qunsetenv("LANGUAGE");
}
