/*
 * Maps integer 1 to 32.0 and everything else to 18.0.
 */
#include "util/CVGroupsOutlineRowHeightTransformer.h"

QVariant CVGroupsOutlineRowHeightTransformer::transformedValue(const QVariant& value) const
{
    return value.toInt() == 1 ? 32.0 : 18.0;
}
