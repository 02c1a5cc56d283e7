#pragma once

#include "platform/binding/ValueTransformer.h"

// The hint under the open-items action (0 the item's application, other values a tab).
class CVOpenActionTextTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
