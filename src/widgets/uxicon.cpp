// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxicon.h"

#include "widgets/velapicture.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QStyle>

#include <algorithm>

namespace
{
// A resource folder of the search paths whose themes only repeat index.theme files found in
// folders before it: the theme reads the first index.theme, and there is no icon to find there.
// Files at the top of the folder belong to no theme, so a theme look-up never reads them.
bool holdsOnlyIndexCopies(const QString &folder, const QStringList &earlier)
{
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    QDirIterator it(base, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = it.next().mid(base.size());
        const int slash = relative.indexOf(QLatin1Char('/'));
        if (slash < 0)
            continue;
        if (relative.mid(slash + 1) != QLatin1String("index.theme"))
            return false;
        const bool copied = std::any_of(earlier.cbegin(), earlier.cend(), [&relative](const QString &path) {
            return !path.startsWith(QLatin1Char(':')) && QFileInfo::exists(path + QLatin1Char('/') + relative);
        });
        if (!copied)
            return false;
    }
    return true;
}
}

QString uxIconThemeName(const QString &name)
{
    if (name == QLatin1String("ux_sortdown"))
        return QStringLiteral("view-sort-ascending");
    if (name == QLatin1String("ux_sortup"))
        return QStringLiteral("view-sort-descending");
    if (name == QLatin1String("ux_choosedate"))
        return QStringLiteral("view-calendar-day");
    if (name == QLatin1String("fileopen"))
        return QStringLiteral("document-open");
    return name;
}

QIcon uxIcon(const QString &name)
{
    const QString path = VelaPicture::path(name);
    if (!path.isEmpty())
        return QIcon(path);
    const QIcon themed = QIcon::fromTheme(uxIconThemeName(name));
    if (!themed.isNull())
        return themed;
    QStyle *style = QApplication::style();
    if (name == QLatin1String("ux_sortdown"))
        return style->standardIcon(QStyle::SP_ArrowDown);
    if (name == QLatin1String("ux_sortup"))
        return style->standardIcon(QStyle::SP_ArrowUp);
    if (name == QLatin1String("fileopen"))
        return style->standardIcon(QStyle::SP_DialogOpenButton);
    return QIcon::fromTheme(QStringLiteral("x-office-calendar"));
}

QStringList uxPrunedIconSearchPaths(const QStringList &paths)
{
    QStringList kept;
    for (int i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        // A folder that is not there costs nothing and may still be registered later.
        if (path.startsWith(QLatin1Char(':')) && QFileInfo(path).isDir() && holdsOnlyIndexCopies(path, paths.mid(0, i)))
            continue;
        kept.append(path);
    }
    return kept;
}

void uxPruneIconSearchPaths()
{
    const QStringList paths = QIcon::themeSearchPaths();
    const QStringList pruned = uxPrunedIconSearchPaths(paths);
    if (pruned != paths)
        QIcon::setThemeSearchPaths(pruned);
}
