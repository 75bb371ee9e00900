// SPDX-License-Identifier: GPL-2.0-or-later
#include "widgets/velapicture.h"

#include <QFile>
#include <QHash>
#include <QPixmapCache>
#include <QStandardPaths>

// Turns a picture name into a file path, an icon or a 16-pixel pixmap, each step building on the
// one before. A pixmap request looks in Qt's application-wide pixmap cache first and on a miss
// asks for the icon, which takes the SVG file that the path lookup finds or else falls back to the
// icon theme. An installed file wins over one in the source folder, which is consulted only in
// builds that define ORVIA_PICS_SOURCE_DIR.
QString VelaPicture::path(const QString &name)
{
    const QString relative = QStringLiteral("orvia/pics/") + name + QStringLiteral(".svg");
    const QString installed = QStandardPaths::locate(QStandardPaths::GenericDataLocation, relative);
    if (!installed.isEmpty())
        return installed;
#ifdef ORVIA_PICS_SOURCE_DIR
    // Running from the build tree.
    const QString source = QStringLiteral(ORVIA_PICS_SOURCE_DIR "/") + name + QStringLiteral(".svg");
    if (QFile::exists(source))
        return source;
#endif
    return QString();
}

QIcon VelaPicture::icon(const QString &name)
{
    const QString file = path(name);
    if (!file.isEmpty())
        return QIcon(file);
    static const QHash<QString, QString> themeNames = {
        {QStringLiteral("window_new"), QStringLiteral("window-new")},
        {QStringLiteral("fileopen"), QStringLiteral("document-open")},
        {QStringLiteral("fileprint"), QStringLiteral("document-print")},
        {QStringLiteral("fileimport"), QStringLiteral("document-import")},
        {QStringLiteral("fileexport"), QStringLiteral("document-export")},
        {QStringLiteral("editdelete"), QStringLiteral("edit-delete")},
        {QStringLiteral("edittrash"), QStringLiteral("user-trash")},
        {QStringLiteral("edit"), QStringLiteral("document-edit")},
        {QStringLiteral("info"), QStringLiteral("dialog-information")},
        {QStringLiteral("gotoday"), QStringLiteral("go-jump-today")},
        {QStringLiteral("newappointment"), QStringLiteral("appointment-new")},
        {QStringLiteral("synchronize"), QStringLiteral("view-refresh")},
        {QStringLiteral("1leftarrow"), QStringLiteral("go-previous")},
        {QStringLiteral("1rightarrow"), QStringLiteral("go-next")},
        {QStringLiteral("2leftarrow"), QStringLiteral("go-first")},
        {QStringLiteral("2rightarrow"), QStringLiteral("go-last")},
    };
    // A name without an entry in the table is passed on unchanged, so "fileopen" asks the theme
    // for "document-open" while a name that is already a theme name works as it is.
    return QIcon::fromTheme(themeNames.value(name, name));
}

QPixmap VelaPicture::pixmap(const QString &name)
{
    // Entry boxes draw their pictures on every repaint; an SVG parsed each time shows in scrolling.
    const QString key = QStringLiteral("orvia-pixmap-") + name;
    QPixmap pixmap;
    // The cache has a size limit and may drop entries, so a miss can also happen for a name drawn
    // before; the picture is then made again.
    if (!QPixmapCache::find(key, &pixmap)) {
        pixmap = icon(name).pixmap(16, 16);
        QPixmapCache::insert(key, pixmap);
    }
    return pixmap;
}
