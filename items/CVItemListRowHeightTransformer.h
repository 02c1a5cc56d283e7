#pragma once

#include "platform/binding/ValueTransformer.h"

// The list's row height from its icon size: the size itself, as a number.
class CVItemListRowHeightTransformer : public platform::ValueTransformer {
public:
    static inline const QString Name = QStringLiteral("CVItemListRowHeightTransformer");
    QVariant transformedValue(const QVariant& value) const override { return value.toDouble(); }
};
