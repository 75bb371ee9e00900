// SPDX-License-Identifier: GPL-2.0-or-later
#include "net/uxsecurity.h"

#include <QCryptographicHash>

QString UxSecurity::md5(const QString &text)
{
    // Characters outside Latin-1 are hashed as '?'.
    return QString::fromLatin1(QCryptographicHash::hash(text.toLatin1(), QCryptographicHash::Md5).toHex());
}
