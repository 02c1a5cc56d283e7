/*
 * Converts between date-time values and text, using one locale and one format string for both
 * directions.
 */
#include "util/CVDateFormatter.h"

#include "platform/core/LocalizedString.h"

CVDateFormatter::CVDateFormatter(const QLocale& locale)
    : m_locale(locale)
    , m_dateFormat(locale.dateTimeFormat(QLocale::ShortFormat))
{
}

QString CVDateFormatter::stringForObjectValue(const QVariant& value) const
{
    // Other types, a plain QDate or text included, give an empty string.
    if (value.metaType().id() != QMetaType::QDateTime)
        return {};
    return m_locale.toString(value.toDateTime(), m_dateFormat);
}

bool CVDateFormatter::getObjectValue(QVariant* object, const QString& string, QString* errorDescription) const
{
    const QDateTime date = m_locale.toDateTime(string.trimmed(), m_dateFormat);
    // On refusal *object keeps its old value; both out pointers may be null.
    if (!date.isValid()) {
        if (errorDescription)
            *errorDescription = platform::localizedString(QStringLiteral("Invalid date and time."));
        return false;
    }
    if (object)
        *object = date;
    return true;
}
