#pragma once

#include "platform/binding/ValueTransformer.h"

#include <QLocale>

// A date as the user's locale writes it in its medium style, without the time; no text for no date.
class CVTimeDateFormatTransformer final : public platform::ValueTransformer {
public:
    CVTimeDateFormatTransformer();

    QVariant transformedValue(const QVariant& value) const override;

private:
    QLocale m_locale;
};
