/*
 * Shows numbers through CVDataSizeFormatter's rounding and reads typed ones back, checking them
 * against optional bounds.
 */
#include "util/CVNumberFormatter.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/VariantValues.h"
#include "util/CVDataSizeFormatter.h"

#include <cmath>

CVNumberFormatter::CVNumberFormatter(const QLocale& locale)
    : m_locale(locale)
{
}

QString CVNumberFormatter::stringForObjectValue(const QVariant& value) const
{
    if (!platform::isNumberValue(value))
        return {};
    return CVDataSizeFormatter::formattedNumber(value.toDouble(), m_maximumFractionDigits, m_locale);
}

bool CVNumberFormatter::getObjectValue(QVariant* object, const QString& string, QString* errorDescription) const
{
    bool ok = false;
    QString text = string.trimmed();
    // The locale's reading goes first, so text valid in both forms takes the locale's meaning.
    double number = m_locale.toDouble(text, &ok);
    if (!ok) // typed without the locale's grouping or in the C form
        number = QLocale::c().toDouble(text, &ok);
    // Both bounds are inclusive and an unset one does not restrict. The finite check keeps out
    // "inf" and "nan", which parse as numbers.
    ok = ok && std::isfinite(number) && (!m_minimum || number >= *m_minimum) && (!m_maximum || number <= *m_maximum);
    if (!ok) {
        // The message shows the bounds as whole numbers, cut toward zero. *object is not touched
        // on refusal.
        if (errorDescription)
            *errorDescription = platform::formatString(
                platform::localizedString(QStringLiteral("Enter a value between %1$ld and %2$ld.")),
                qint64(m_minimum.value_or(0)), qint64(m_maximum.value_or(0)));
        return false;
    }
    if (object)
        *object = number;
    return true;
}
