// SPDX-License-Identifier: GPL-2.0-or-later
#ifndef UXICON_H
#define UXICON_H

#include <QIcon>
#include <QStringList>

/// The icon of one of the widget kit's icon names ("ux_sortdown", "ux_sortup", "ux_choosedate",
/// "fileopen"): the program's own picture of that name, else the icon theme's icon for it, else
/// a standard icon of the style, so that the controls never go blank.
QIcon uxIcon(const QString &name);

/// The freedesktop name that uxIcon looks up in the icon theme for name.
QString uxIconThemeName(const QString &name);

/// The icon theme search paths without the resource folders that cannot change a look-up: those
/// holding nothing but copies of index.theme files that an earlier folder of paths also holds.
QStringList uxPrunedIconSearchPaths(const QStringList &paths);

/// Drops such folders from the application's icon theme search paths. Qt always searches ":/icons",
/// where a library registers hicolor's index.theme alone; without an icon cache every look-up that
/// reaches hicolor would test each of its six hundred folders there, for every name and its
/// shorter forms.
void uxPruneIconSearchPaths();

#endif
