/*
 * Picks the hint by number: 1 and 2 share the first one, and everything else, including text that
 * converts to 0, gets the second.
 */
#include "util/CVWebLinkDragActionTransformer.h"

#include "platform/core/LocalizedString.h"

QVariant CVWebLinkDragActionTransformer::transformedValue(const QVariant& value) const
{
    const qint64 action = value.toLongLong();
    if (action == 1 || action == 2)
        return platform::localizedString(QStringLiteral("While dragging, hold down Command to create a bookmark instead."));
    return platform::localizedString(QStringLiteral("While dragging, hold down Option to create a web archive instead."));
}
