/*
 * Formats a date by rewriting the short date pattern of the system locale, which is read once at
 * construction.
 */
#include "util/CVTimeDateFormatTransformer.h"

#include <QDateTime>
#include <QRegularExpression>

CVTimeDateFormatTransformer::CVTimeDateFormatTransformer() : m_locale(QLocale::system()) {}

QVariant CVTimeDateFormatTransformer::transformedValue(const QVariant& value) const
{
    const QDateTime date = value.toDateTime();
    if (!date.isValid())
        return QVariant();
    // The locale's medium style: its short format with the month written out ("17 Dec 2026").
    QString format = m_locale.dateFormat(QLocale::ShortFormat);
    // Whole runs are replaced, whatever their length: "dd/MM/yy" becomes "dd/MMM/yyyy", which
    // keeps the locale's order and separators.
    format.replace(QRegularExpression(QStringLiteral("M+")), QStringLiteral("MMM"));
    format.replace(QRegularExpression(QStringLiteral("y+")), QStringLiteral("yyyy"));
    return m_locale.toString(date.toLocalTime().date(), format);
}
