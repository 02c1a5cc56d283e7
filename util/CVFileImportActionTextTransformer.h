#pragma once

#include "platform/binding/ValueTransformer.h"

// The hint under the file import action: which keys change the action while dragging (0 copy, 1 link, 2 move); no text for any other code.
class CVFileImportActionTextTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;
};
