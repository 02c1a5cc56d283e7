#pragma once

#include "platform/binding/ValueTransformer.h"

// The thumbnails table's row height from its thumbnail size: two points more than the size.
class CVThumbnailsRowHeightTransformer : public platform::ValueTransformer {
public:
    static inline const QString Name = QStringLiteral("CVThumbnailsRowHeightTransformer");
    QVariant transformedValue(const QVariant& value) const override { return value.toDouble() + 2; }
};
