// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXSECURITY_H
#define UXSECURITY_H

#include <QString>

/// Static security helpers shared by the client and the server.
class UxSecurity
{
public:
    /// MD5 of the text's Latin-1 bytes as 32 lowercase hex digits; the form passwords travel in.
    static QString md5(const QString &text);
};

#endif
