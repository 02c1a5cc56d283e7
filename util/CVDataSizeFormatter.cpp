/*
 * Turns a byte count held in a variant into short localized text with a unit suffix. The value
 * first passes knownDataSize, which rejects what cannot be a size; bestUnitForSize then picks a
 * unit, valueForByteValue divides, and formattedNumber rounds and localizes the result. Rounding
 * works on decimal text, not on the double, so a file-local helper does the carrying. The unit
 * limits are set in the constructor and the methods only read them.
 */
#include "util/CVDataSizeFormatter.h"

#include "platform/core/LocalizedString.h"
#include "platform/core/VariantValues.h"

#include <cmath>
#include <limits>

namespace {

// Adds one to the last digit of a string of decimal digits, carrying leftwards.
QString incremented(QString digits)
{
    // "129" turns its 9 into 0, then its 2 into 3, and returns as "130".
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits.at(i) != QLatin1Char('9')) {
            digits[i] = QChar(digits.at(i).unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    // The loop ran out of digits, so the number grows by one: "99" has become "00" and returns as
    // "100".
    return QLatin1Char('1') + digits;
}

QString localizedDigits(const QString& asciiDigits, const QLocale& locale)
{
    // A zero digit that takes two UTF-16 units cannot be handled one QChar at a time, so such a
    // locale keeps the ASCII digits.
    const QString zero = locale.zeroDigit();
    if (zero == QLatin1String("0") || zero.size() != 1)
        return asciiDigits;
    QString digits = asciiDigits;
    // Relies on a script's ten digits following each other in Unicode, and on the input holding
    // nothing but ASCII digits.
    for (QChar& c : digits)
        c = QChar(zero.at(0).unicode() + (c.unicode() - '0'));
    return digits;
}

} // namespace

CVDataSizeFormatter::CVDataSizeFormatter(Units units, const QLocale& locale)
    : m_locale(locale)
    , m_byteMax(units == Units::Decimal ? 1000ull : 1024ull)
    , m_kilobyteMax(units == Units::Decimal ? 1000000ull : 1048576ull)
    , m_megabyteMax(units == Units::Decimal ? 1000000000ull : 1073741824ull)
{
}

int CVDataSizeFormatter::bestUnitForSize(quint64 bytes) const
{
    // A double holds whole numbers exactly up to 2^53, far above the limits, so the conversion
    // cannot move a count across one.
    const double size = double(bytes);
    if (size < double(m_byteMax))
        return 0;
    if (size < double(m_kilobyteMax))
        return 1;
    if (size < double(m_megabyteMax))
        return 2;
    return 3;
}

std::optional<double> CVDataSizeFormatter::valueForByteValue(quint64 bytes, int unit) const
{
    // Units 0 and 1 share a divisor, so unit 0 is a fraction of a kilobyte: 500 bytes give 0.5 in
    // decimal units.
    switch (unit) {
    case 0:
    case 1:
        return double(bytes) / double(m_byteMax);
    case 2:
        return double(bytes) / double(m_kilobyteMax);
    case 3:
        return double(bytes) / double(m_megabyteMax);
    default:
        return std::nullopt;
    }
}

QString CVDataSizeFormatter::stringForObjectValue(const QVariant& value) const
{
    const std::optional<quint64> bytes = knownDataSize(value);
    if (!bytes)
        return UnknownSizeString;
    static const char* const suffixes[] = { " KB", " KB", " MB", " GB" };
    // Indexed by unit like the suffixes: 450 bytes read "0.45 KB", 2500000 bytes "2.5 MB" with the
    // default units and an English locale.
    static const int fractionDigits[] = { 2, 0, 1, 0 };
    const int unit = bestUnitForSize(*bytes);
    // bestUnitForSize returns 0 to 3, so the optional always holds a value here and both arrays
    // stay in range.
    return formattedNumber(*valueForByteValue(*bytes, unit), fractionDigits[unit], m_locale)
        + platform::localizedString(QString::fromLatin1(suffixes[unit]));
}

platform::AttributedString CVDataSizeFormatter::attributedStringForObjectValue(const QVariant& value,
                                                                               const QVariantMap& defaultAttributes) const
{
    return platform::AttributedString(stringForObjectValue(value), defaultAttributes);
}

std::optional<quint64> CVDataSizeFormatter::knownDataSize(const QVariant& value)
{
    if (!platform::isNumberValue(value))
        return std::nullopt;
    const int type = value.metaType().id();
    if (type == QMetaType::Double || type == QMetaType::Float) {
        const double size = value.toDouble();
        // Beyond 2^64 - 2048 a double reads back as all bits set or wraps: no real size comes near.
        if (!std::isfinite(size) || size < 0 || size >= 18446744073709549568.0)
            return std::nullopt;
        // Drops the fraction: 1536.7 counts as 1536 bytes.
        return quint64(size);
    }
    if (type == QMetaType::ULongLong || type == QMetaType::ULong || type == QMetaType::UInt
        || type == QMetaType::UShort || type == QMetaType::UChar || type == QMetaType::Bool) {
        const quint64 size = value.toULongLong();
        if (size == std::numeric_limits<quint64>::max())
            return std::nullopt;
        return size;
    }
    // The remaining types are read as signed, so -1 is refused here instead of wrapping to a huge
    // count.
    const qint64 size = value.toLongLong();
    if (size < 0)
        return std::nullopt;
    return quint64(size);
}

std::optional<quint64> CVDataSizeFormatter::sumOfKnownDataSizes(const QVariantList& values)
{
    // Stays empty until a known size turns up, which keeps "none known" apart from a sum of 0.
    std::optional<quint64> sum;
    for (const QVariant& value : values) {
        if (const std::optional<quint64> size = knownDataSize(value)) {
            const quint64 total = sum.value_or(0);
            // The sum stops one short of the largest number, because that one means "unknown".
            // Comparing by subtraction avoids the overflow that adding first would risk, and total
            // never exceeds the cap, so the subtraction cannot wrap.
            sum = *size > std::numeric_limits<quint64>::max() - 1 - total ? std::numeric_limits<quint64>::max() - 1
                                                                            : total + *size;
        }
    }
    return sum;
}

QString CVDataSizeFormatter::formattedNumber(double value, int maxFractionDigits, const QLocale& locale)
{
    if (!std::isfinite(value))
        return locale.toString(value);
    const bool negative = value < 0;
    // The shortest decimal form of the value is what gets rounded, so 2.675 rounds as the 2.675 it is
    // written as, not as the binary 2.67499... it is stored as.
    const QString shortest = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    const qsizetype point = shortest.indexOf(QLatin1Char('.'));
    QString integer = point < 0 ? shortest : shortest.left(point);
    QString fraction = point < 0 ? QString() : shortest.mid(point + 1);
    if (fraction.size() > maxFractionDigits) {
        const QChar first = fraction.at(maxFractionDigits);
        bool rest = false;
        for (qsizetype i = maxFractionDigits + 1; i < fraction.size(); ++i)
            rest = rest || fraction.at(i) != QLatin1Char('0');
        // Integer and fraction are joined so that a carry can cross the point: 9.96 with one
        // decimal is "99", becomes "100", and is split from the right into "10" and "0".
        QString kept = integer + fraction.left(maxFractionDigits);
        const bool odd = (kept.back().unicode() - '0') % 2 == 1;
        // An exact half goes to the even digit: with two decimals 2.675 gives 2.68 and 2.665 gives
        // 2.66. Any nonzero digit after the 5 rounds up.
        if (first > QLatin1Char('5') || (first == QLatin1Char('5') && (rest || odd)))
            kept = incremented(kept);
        integer = kept.left(kept.size() - maxFractionDigits);
        fraction = kept.right(maxFractionDigits);
    }
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (integer.isEmpty())
        integer = QStringLiteral("0");
    QString result = locale.toString(integer.toULongLong());
    if (integer.size() > 18) // past what an integer holds: the digits as they are, ungrouped
        result = localizedDigits(integer, locale);
    if (!fraction.isEmpty())
        result += locale.decimalPoint() + localizedDigits(fraction, locale);
    // Checked after rounding, so -0.4 without decimals shows as "0", not "-0".
    if (negative && (integer != QLatin1String("0") || !fraction.isEmpty()))
        result.prepend(locale.negativeSign());
    return result;
}
