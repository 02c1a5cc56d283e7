#pragma once

#include "platform/binding/ValueTransformer.h"

// Titles the menu command that shows or hides the info panel from whether it is shown: "Hide Info" or
// "Show Info". One way only.
class CVInfoMenuItemTitleTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
