/*
 * Decides from its text alone, component by component, whether a path can name something in the
 * sync folder.
 */
#include "platform/sync/SyncTransport.h"

namespace platform {

bool SyncTransport::isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')))
        return false;
    for (QChar character : path) {
        if (character.category() == QChar::Other_Control)
            return false;
    }
    // A doubled or trailing slash gives an empty component, so "a//b" and "a/" fail.
    for (const QString& component : path.split(QLatin1Char('/'))) {
        if (component.isEmpty() || component == QLatin1String(".") || component == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace platform
