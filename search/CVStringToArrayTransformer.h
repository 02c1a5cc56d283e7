#pragma once

#include "platform/binding/ValueTransformer.h"

// A tag list as text and as tokens: forward, the text split at every "," with empty parts dropped (no
// blanks trimmed), a list of strings; backward, empty strings dropped and the rest joined with ",".
class CVStringToArrayTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;
};
