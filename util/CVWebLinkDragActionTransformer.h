#pragma once

#include "platform/binding/ValueTransformer.h"

// The hint under the web link action (0 bookmark, 1 web archive, 2 PDF): the key that makes the other kind.
class CVWebLinkDragActionTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
