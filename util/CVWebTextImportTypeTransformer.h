#pragma once

#include "platform/binding/ValueTransformer.h"

// What text dragged from a browser becomes (0 a web archive, other values rich text).
class CVWebTextImportTypeTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
