// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/uxicon.h"

#include "app/velaapp.h"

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
    const QString path = VelaApp::picturePath(name);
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
