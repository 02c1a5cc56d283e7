#pragma once

#include "platform/binding/ValueTransformer.h"

// A file's path as the display name of the folder that holds it. One way only.
class CVFilenameDirectoryTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
