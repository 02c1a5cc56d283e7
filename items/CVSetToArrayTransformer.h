#pragma once

#include "platform/binding/ValueTransformer.h"

// A set of objects (held as a list without order) as a list, and back: the same members, each once.
class CVSetToArrayTransformer : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;

protected:
    // The members of value, each once, in the order they came.
    static QVariantList members(const QVariant& value);
};
