#pragma once

#include "platform/binding/ValueTransformer.h"

// A whole number made even by adding one to an odd one, the same both ways.
class CVEvenNumberTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;
};
