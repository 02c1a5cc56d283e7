#pragma once

#include "platform/binding/ValueTransformer.h"

namespace platform {

// "NSNegateBoolean": true for a false or absent value and the other way round; reversible.
class NegateBooleanTransformer final : public ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;
};

} // namespace platform
