#pragma once

#include "platform/binding/ValueTransformer.h"

// The update interval in seconds as the index of the interval menu: a week 1, 30 days 2, anything else
// the first entry (a day); back, an index gives its seconds (a day for any other index).
class CVSWUpdateIntervalToSeconds final : public platform::ValueTransformer {
public:
    static constexpr qint64 Day = 86400;
    static constexpr qint64 Week = 604800;
    static constexpr qint64 ThirtyDays = 2592000;

    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;
};
