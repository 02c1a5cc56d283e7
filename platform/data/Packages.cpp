/*
 * Decides by extension and file system type whether a path is a directory shown as one file.
 */
#include "platform/data/Packages.h"

#include <QFileInfo>

namespace platform {

const QStringList& Packages::extensions()
{
    static const QStringList list{
        QStringLiteral("cvnote"),    QStringLiteral("rtfd"),    QStringLiteral("app"),
        QStringLiteral("pages"),     QStringLiteral("key"),     QStringLiteral("numbers"),
        QStringLiteral("webarchive"), QStringLiteral("bundle"), QStringLiteral("framework"),
        QStringLiteral("plugin"),
    };
    return list;
}

bool Packages::isPackageExtension(const QString& extension)
{
    // The emptiness check comes first so that a directory without an extension is turned down;
    // case is ignored, so "Notes.RTFD" counts like "rtfd".
    return !extension.isEmpty() && extensions().contains(extension, Qt::CaseInsensitive);
}

bool Packages::isPackage(const QString& path)
{
    const QFileInfo info(path);
    return info.isDir() && isPackageExtension(info.suffix());
}

} // namespace platform
