// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXICON_H
#define UXICON_H

#include <QIcon>

/// The icon of one of the widget kit's icon names ("ux_sortdown", "ux_sortup", "ux_choosedate",
/// "fileopen"): the program's own picture of that name, else the icon theme's icon for it, else
/// a standard icon of the style, so that the controls never go blank.
QIcon uxIcon(const QString &name);

/// The freedesktop name that uxIcon looks up in the icon theme for name.
QString uxIconThemeName(const QString &name);

#endif
