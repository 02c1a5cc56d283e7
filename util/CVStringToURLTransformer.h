#pragma once

#include "platform/binding/ValueTransformer.h"

// Shows a URL as the text the user reads (percent escapes decoded as UTF-8) and turns typed text back
// into a URL: trimmed, characters a URL cannot hold escaped (an address that is already escaped is not
// escaped twice), "http://" put in front of an address without a scheme. Empty text and text that makes
// no valid URL give nothing.
class CVStringToURLTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
    bool allowsReverseTransformation() const override { return true; }
    QVariant reverseTransformedValue(const QVariant& value) const override;

    // Whether the text names its scheme ("://" in it).
    static bool stringHasProtocol(const QString& string);
};
