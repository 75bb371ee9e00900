// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELADEMO_H
#define VELADEMO_H

#include <QDate>
#include <QString>

class QTextStream;
class VelaAuth;
class VelaStore;

/**
 * The demo organisation of `orvia-server --demo`: a few persons, two
 * resources and some invitations for the coming week. Created once, in an
 * empty database; the generated passwords are shown only then.
 */
class VelaDemo
{
public:
    /// Creates the demo when the database has no accounts; writes the
    /// passwords or a note to out. False on a database failure.
    static bool createOnce(VelaStore *store, VelaAuth *auth, QTextStream &out, const QDate &today, QString *error);
    /// A random password of letters and digits without look-alikes.
    static QString randomPassword(int length = 12);
};

#endif
