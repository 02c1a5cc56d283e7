#include "util/CVEvenNumberTransformer.h"

#include <limits>

QVariant CVEvenNumberTransformer::transformedValue(const QVariant& value) const
{
    const quint64 number = value.toULongLong();
    // The largest odd number has no even one above it: it goes down instead of wrapping to 0.
    if (number == std::numeric_limits<quint64>::max())
        return number - 1;
    return number + (number & 1);
}

QVariant CVEvenNumberTransformer::reverseTransformedValue(const QVariant& value) const
{
    return transformedValue(value);
}
