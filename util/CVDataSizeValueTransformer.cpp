/*
 * Hands the value to the member formatter and returns its text.
 */
#include "util/CVDataSizeValueTransformer.h"

QVariant CVDataSizeValueTransformer::transformedValue(const QVariant& value) const
{
    return m_dataSizeFormatter.stringForObjectValue(value);
}
