// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxicon.h"

#include <QApplication>
#include <QStyle>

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
    const QString themeName = uxIconThemeName(name);
    // Without these icons in the theme the style's arrows and folder still show what the
    // controls do.
    QIcon fallback;
    if (name == QLatin1String("ux_sortdown"))
        fallback = QApplication::style()->standardIcon(QStyle::SP_ArrowDown);
    else if (name == QLatin1String("ux_sortup"))
        fallback = QApplication::style()->standardIcon(QStyle::SP_ArrowUp);
    else if (name == QLatin1String("fileopen"))
        fallback = QApplication::style()->standardIcon(QStyle::SP_DialogOpenButton);
    else if (name == QLatin1String("ux_choosedate"))
        fallback = QIcon::fromTheme(QStringLiteral("x-office-calendar"));
    return QIcon::fromTheme(themeName, fallback);
}
