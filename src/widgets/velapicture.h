// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef VELAPICTURE_H
#define VELAPICTURE_H

#include <QIcon>
#include <QPixmap>
#include <QString>

/**
 * The program's own pictures (share/orvia/pics, the source folder when run
 * from the build tree), with the icon theme standing in for the names it
 * does not have; old names are mapped to freedesktop ones.
 */
class VelaPicture
{
public:
    /// Path of the program's own SVG picture of that name, or empty.
    static QString path(const QString &name);
    /// The program's own picture, else the theme's icon of that name.
    static QIcon icon(const QString &name);
    /// icon() at 16 pixels, made once per name.
    static QPixmap pixmap(const QString &name);
};

#endif
