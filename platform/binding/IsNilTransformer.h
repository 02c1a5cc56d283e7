#pragma once

#include "platform/binding/ValueTransformer.h"

namespace platform {

// "NSIsNil" (whether the value is null) and, negated, "NSIsNotNil". Not reversible.
class IsNilTransformer final : public ValueTransformer {
public:
    explicit IsNilTransformer(bool negated)
        : m_negated(negated)
    {
    }
    QVariant transformedValue(const QVariant& value) const override;

private:
    bool m_negated;
};

} // namespace platform
