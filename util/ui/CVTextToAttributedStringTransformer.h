#pragma once

#include "platform/binding/ValueTransformer.h"

// Plain text shown as rich text: the small system font over the whole text, with its web and mail
// addresses made into links. Nothing or empty text gives nothing; back, the rich text's characters.
class CVTextToAttributedStringTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;
};
