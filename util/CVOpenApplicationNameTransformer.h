#pragma once

#include "platform/binding/ValueTransformer.h"

// An application's name as the title of the command that opens a file with it: "Open in Preview".
// Nothing stays nothing. One way only.
class CVOpenApplicationNameTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
