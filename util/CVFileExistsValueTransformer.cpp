/*
 * True when the value reads as integer 0, as an invalid variant does.
 */
#include "util/CVFileExistsValueTransformer.h"

QVariant CVFileExistsValueTransformer::transformedValue(const QVariant& value) const
{
    return value.toInt() == 0;
}
