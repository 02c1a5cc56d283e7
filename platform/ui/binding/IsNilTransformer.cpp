/*
 * Answers whether a value counts as null, or the opposite when negated.
 */
#include "platform/ui/binding/IsNilTransformer.h"

#include "platform/ui/binding/BindingMarker.h"

namespace platform {

QVariant IsNilTransformer::transformedValue(const QVariant& value) const
{
    return isNullValue(value) != m_negated;
}

} // namespace platform
