/*
 * Takes the parent of a path and returns its display name, or the folder's last path component
 * when that display name is empty.
 */
#include "items/CVFilenameDirectoryTransformer.h"

#include "platform/data/FileManager.h"

#include <QFileInfo>

QVariant CVFilenameDirectoryTransformer::transformedValue(const QVariant& value) const
{
    const QString path = value.toString();
    if (path.isEmpty())
        return QString();
    const QString directory = QFileInfo(path).path();
    const QString display = platform::FileManager::defaultManager().displayName(directory);
    return display.isEmpty() ? QFileInfo(directory).fileName() : display;
}
