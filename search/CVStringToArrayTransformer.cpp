/*
 * Converts a tag list between comma-separated text and a list of strings.
 */
#include "search/CVStringToArrayTransformer.h"

#include <QStringList>

QVariant CVStringToArrayTransformer::transformedValue(const QVariant& value) const
{
    // A null value becomes an empty list; "a,,b" becomes "a" and "b".
    if (value.isNull())
        return QStringList();
    return value.toString().split(u',', Qt::SkipEmptyParts);
}

QVariant CVStringToArrayTransformer::reverseTransformedValue(const QVariant& value) const
{
    QStringList parts;
    // Variant lists are converted element by element, other values by toStringList.
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& part : value.toList())
            parts << part.toString();
    } else {
        parts = value.toStringList();
    }
    parts.removeAll(QString());
    return parts.join(u',');
}
