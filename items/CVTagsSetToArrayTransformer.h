#pragma once

#include "items/CVSetToArrayTransformer.h"

// A set of tags as a list sorted by name (Finder order), and back as a set.
class CVTagsSetToArrayTransformer final : public CVSetToArrayTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
