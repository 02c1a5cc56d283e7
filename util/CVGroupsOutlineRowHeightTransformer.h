#pragma once

#include "platform/binding/ValueTransformer.h"

// The groups list's icon-size setting ("GroupsIconSizeMode": 0 small, 1 large) as its row height:
// 32 for large, 18 for anything else. One way only.
class CVGroupsOutlineRowHeightTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
