/*
 * Picks a localized hint by action code, each text naming the keys for the other two actions.
 */
#include "util/CVFileImportActionTextTransformer.h"

#include "platform/core/LocalizedString.h"

QVariant CVFileImportActionTextTransformer::transformedValue(const QVariant& value) const
{
    switch (value.toLongLong()) {
    case 0:
        return platform::localizedString(QStringLiteral("While dragging, hold down Control to create links or Command to move files instead."));
    case 1:
        return platform::localizedString(QStringLiteral("While dragging, hold down Option to create copies or Command to move files instead."));
    case 2:
        return platform::localizedString(QStringLiteral("While dragging, hold down Control to create links or Option to copy files instead."));
    // Gives an invalid variant, not empty text. A value that does not convert reads as 0 and never
    // gets here.
    default:
        return QVariant();
    }
}
