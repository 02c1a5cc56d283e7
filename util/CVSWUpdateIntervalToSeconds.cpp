/*
 * Matches exact values both ways, so other intervals do not survive a round trip: 700000 seconds
 * becomes index 0 and returns as 86400.
 */
#include "util/CVSWUpdateIntervalToSeconds.h"

QVariant CVSWUpdateIntervalToSeconds::transformedValue(const QVariant& value) const
{
    switch (value.toLongLong()) {
    case Week:
        return 1;
    case ThirtyDays:
        return 2;
    default:
        return 0;
    }
}

QVariant CVSWUpdateIntervalToSeconds::reverseTransformedValue(const QVariant& value) const
{
    switch (value.toLongLong()) {
    case 1:
        return Week;
    case 2:
        return ThirtyDays;
    default:
        return Day;
    }
}
