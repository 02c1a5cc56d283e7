#pragma once

#include "platform/binding/ValueTransformer.h"

// An item's file status as whether its file is there: true for status 0 (present), false for the
// others. One way only.
class CVFileExistsValueTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
