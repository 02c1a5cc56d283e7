/*
 * Copies a list without its repeats in one pass that both directions share; the forward direction
 * first lets binding markers through untouched.
 */
#include "items/CVSetToArrayTransformer.h"

#include "platform/binding/BindingMarker.h"
#include "platform/core/Object.h"

#include <QSet>

QVariantList CVSetToArrayTransformer::members(const QVariant& value)
{
    QVariantList result;
    if (platform::isNullValue(value))
        return result;
    // Objects count as the same by address, other values by equality: object A, 5, A, 5 comes out
    // as A, 5. The first occurrence keeps its place.
    QSet<const void*> seen;
    for (const QVariant& member : value.toList()) {
        const platform::Object* object = platform::toObject(member);
        const void* identity = object ? static_cast<const void*>(object) : nullptr;
        if (identity && seen.contains(identity))
            continue;
        if (identity)
            seen.insert(identity);
        else if (result.contains(member))
            continue;
        result.append(member);
    }
    return result;
}

QVariant CVSetToArrayTransformer::transformedValue(const QVariant& value) const
{
    if (platform::isMarker(value))
        return value;
    return members(value);
}

QVariant CVSetToArrayTransformer::reverseTransformedValue(const QVariant& value) const { return members(value); }
