/*
 * Chooses between two localized sentences by number; a null value or text that is no number
 * converts to 0 and so gives the first.
 */
#include "util/CVWebTextImportTypeTransformer.h"

#include "platform/core/LocalizedString.h"

QVariant CVWebTextImportTypeTransformer::transformedValue(const QVariant& value) const
{
    if (value.toLongLong() == 0)
        return platform::localizedString(QStringLiteral("Text dragged from web browsers will be saved as a web archive."));
    return platform::localizedString(QStringLiteral("Text dragged from web browsers will be saved as rich text."));
}
