#pragma once

#include "platform/binding/ValueTransformer.h"
#include "platform/ui/drawing/TextAttributes.h"

#include <cmath>

// The list's font size from its icon size: 12 points for icons above 16 points, the small system size
// otherwise.
class CVItemListFontSizeTransformer : public platform::ValueTransformer {
public:
    static inline const QString Name = QStringLiteral("CVItemListFontSizeTransformer");
    QVariant transformedValue(const QVariant& value) const override
    {
        return std::floor(value.toDouble()) > 16 ? 12.0 : platform::TextAttributes::smallSystemFontSize();
    }
};
