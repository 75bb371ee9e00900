// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef FUZZSERVER_H
#define FUZZSERVER_H

#include <QString>

#include <memory>

#include "velaauth.h"
#include "velasqlitestore.h"

/**
 * What the targets of orvia-server share: one small database (the persons
 * anna and ben, whose passwords are their names followed by "'s password",
 * and the resource "Room 1"), made once in memory-backed storage where
 * there is some, and copies of it for each input.
 */
namespace FuzzServer
{
/// A password check as cheap as the library allows: the inputs are about what follows it.
std::unique_ptr<VelaAuth> newAuth(const char *target);
/// A fresh copy of the database under name, opened; ends the run with target's name on failure.
std::unique_ptr<VelaSqliteStore> openCopy(const char *target, const QString &name);
}

#endif
