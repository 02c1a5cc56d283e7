#pragma once

#include "platform/binding/ValueTransformer.h"
#include "util/CVDataSizeFormatter.h"

// A byte count as its data-size text ("2.5 MB"; "--" for an unknown size). One way only.
class CVDataSizeValueTransformer final : public platform::ValueTransformer {
public:
    QVariant transformedValue(const QVariant& value) const override;

    const CVDataSizeFormatter& dataSizeFormatter() const { return m_dataSizeFormatter; }

private:
    CVDataSizeFormatter m_dataSizeFormatter;
};
