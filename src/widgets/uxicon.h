// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXICON_H
#define UXICON_H

#include <QIcon>

/// The icon theme's icon for one of the widget kit's own icon names ("ux_sortdown", "ux_sortup",
/// "ux_choosedate", "fileopen"); any other name is looked up in the theme as it stands.
QIcon uxIcon(const QString &name);

/// The theme name that uxIcon looks up for name.
QString uxIconThemeName(const QString &name);

#endif
