/*
 * Compares the null test with the negation flag, so a set flag flips the answer.
 */
#include "platform/binding/IsNilTransformer.h"

#include "platform/binding/BindingMarker.h"

namespace platform {

QVariant IsNilTransformer::transformedValue(const QVariant& value) const
{
    return isNullValue(value) != m_negated;
}

} // namespace platform
