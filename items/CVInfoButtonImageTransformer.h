#pragma once

#include "platform/binding/ValueTransformer.h"

// Whether the info panel is shown as the info button's image: "InfoOn" or "InfoOff". One way only.
class CVInfoButtonImageTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
