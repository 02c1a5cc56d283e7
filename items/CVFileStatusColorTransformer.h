#pragma once

#include "platform/binding/ValueTransformer.h"

// An item's file status as the colour its name is shown in: red for a missing file (1), grey for a
// placeholder (2), the text colour otherwise. One way only.
class CVFileStatusColorTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
