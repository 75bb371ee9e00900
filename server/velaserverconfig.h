// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELASERVERCONFIG_H
#define VELASERVERCONFIG_H

#include <QHostAddress>
#include <QString>

#include "velaauth.h"

/**
 * The server's settings: defaults, then the configuration file, then the
 * command line. The file has [server], [limits] and [security] groups of
 * "key = value" lines; unknown keys are errors, so that a misspelt limit is
 * not silently ignored.
 */
struct VelaServerConfig {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 7070;
    QString database;
    bool maintenance = false;
    bool verbose = false;
    int threads = 4;
    qint64 maxRequestSize = 16 * 1024 * 1024;
    int maxConnections = 512;
    int idleTimeout = 300;
    int requestTimeout = 120;
    VelaAuth::Params hash;

    bool loadFile(const QString &path, QString *error);
    /// Checks the ranges of all values.
    bool validate(QString *error) const;

    /// "127.0.0.1:7070", "[::1]:7070", "*:7070" (every address), ":7070".
    static bool parseListen(const QString &text, QHostAddress *address, quint16 *port, QString *error);
    /// Bytes, optionally with the suffix K, M or G (powers of 1024).
    static bool parseSize(const QString &text, qint64 *bytes);
    static bool parseBool(const QString &text, bool *value);
    QString listenText() const;
    /// Where the database is when neither the file nor the command line says.
    static QString defaultDatabase();
};

#endif
