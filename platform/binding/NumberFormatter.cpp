/*
 * Turns numbers into text and typed text into numbers under one set of digit, affix, padding and
 * locale settings. For display, the magnitude is rounded, split at the decimal point, trimmed or
 * filled to the digit limits, grouped, and then given sign, affixes and padding. Parsing undoes
 * these in turn: sign and affixes come off, separators are normalised, and the rest is read in the
 * C locale. getObjectValue adds the checks for whole numbers and limits, which numberFromString
 * does not make.
 */
#include "platform/binding/NumberFormatter.h"

#include "platform/core/LocalizedString.h"

#include <cmath>

namespace platform {

namespace {

// Strings are refused even when they hold digits, so stringForObjectValue gives a null string for
// them. Booleans count as numbers and show as 1 or 0.
bool isNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Rounds to digits fraction digits, half to even.
double roundHalfEven(double value, int digits)
{
    // With no fraction digits, 2.5 has whole 2 and rest 0.5, and stays 2 because 2 is even; 3.5
    // goes up to 4. With two digits, 2.675 scales to about 267.5, and the odd 267 goes up, giving
    // 2.68.
    const double scale = std::pow(10.0, digits);
    const double scaled = value * scale;
    double whole = std::floor(scaled);
    const double rest = scaled - whole;
    // A tolerance for the binary forms of decimal halves (2.675 is 2.67499999...).
    constexpr double epsilon = 1e-9;
    if (rest > 0.5 + epsilon || (std::abs(rest - 0.5) <= epsilon && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return whole / scale;
}

} // namespace

NumberFormatter::NumberFormatter() = default;

void NumberFormatter::setNumberStyle(Style style)
{
    m_style = style;
    // A style overwrites grouping and digit limits set earlier, so it has to be chosen before they
    // are adjusted. The grouping size, affixes and number limits stay as they were.
    m_usesGrouping = style == Style::Decimal;
    m_minimumIntegerDigits = 1;
    m_minimumFractionDigits = 0;
    m_maximumFractionDigits = style == Style::Decimal ? 3 : 0;
}

void NumberFormatter::setMinimumFractionDigits(int digits)
{
    m_minimumFractionDigits = std::max(0, digits);
    // The minimum never exceeds the maximum: raising one past the other pulls it along, and
    // setMaximumFractionDigits does the reverse. The later call wins.
    m_maximumFractionDigits = std::max(m_maximumFractionDigits, m_minimumFractionDigits);
}

void NumberFormatter::setMaximumFractionDigits(int digits)
{
    m_maximumFractionDigits = std::max(0, digits);
    m_minimumFractionDigits = std::min(m_minimumFractionDigits, m_maximumFractionDigits);
}

void NumberFormatter::setSuffix(const QString& suffix)
{
    m_positiveSuffix = suffix;
    m_negativeSuffix = suffix;
}

void NumberFormatter::setPositiveFormat(const QString& pattern)
{
    m_format = pattern;
    // Literal text before the first and after the last pattern character is prefix and suffix.
    static const QString patternCharacters = QStringLiteral("#0,.");
    qsizetype first = 0;
    while (first < pattern.size() && !patternCharacters.contains(pattern.at(first)))
        ++first;
    // When the pattern has no pattern character, first is already at the end, so the whole text
    // becomes the prefix, the body is empty and the digit counts are zero.
    qsizetype last = pattern.size() - 1;
    while (last >= first && !patternCharacters.contains(pattern.at(last)))
        --last;
    m_positivePrefix = pattern.left(first);
    m_positiveSuffix = pattern.mid(last + 1);
    m_negativePrefix = m_positivePrefix;
    m_negativeSuffix = m_positiveSuffix;
    const QString body = pattern.mid(first, last - first + 1);
    const qsizetype point = body.indexOf(QLatin1Char('.'));
    const QString integerPart = point < 0 ? body : body.left(point);
    const QString fractionPart = point < 0 ? QString() : body.mid(point + 1);
    // The characters after the last comma give the group size; earlier commas have no effect. In
    // "#,##0.#" the integer part has five characters and its comma is at 1, so the size is 5 - 1 -
    // 1 = 3, with one required integer digit and at most one fraction digit.
    const qsizetype comma = integerPart.lastIndexOf(QLatin1Char(','));
    m_usesGrouping = comma >= 0;
    if (comma >= 0 && comma + 1 < integerPart.size())
        m_groupingSize = int(integerPart.size() - comma - 1);
    m_minimumIntegerDigits = int(integerPart.count(QLatin1Char('0')));
    m_minimumFractionDigits = int(fractionPart.count(QLatin1Char('0')));
    m_maximumFractionDigits = int(fractionPart.count(QLatin1Char('0')) + fractionPart.count(QLatin1Char('#')));
}

QString NumberFormatter::stringFromNumber(double number) const
{
    if (std::isnan(number))
        return QStringLiteral("NaN");
    // The sign is set aside and rounding works on the magnitude. A negative number that rounds to
    // zero, such as -0.4 without fraction digits, is shown without a minus sign.
    const bool negative = number < 0;
    const double rounded = roundHalfEven(std::abs(number), m_maximumFractionDigits);
    // The digits of the rounded value, then the integer and fraction parts.
    QString digits = QString::number(rounded, 'f', m_maximumFractionDigits);
    QString integerPart = digits;
    QString fractionPart;
    if (const qsizetype point = digits.indexOf(QLatin1Char('.')); point >= 0) {
        integerPart = digits.left(point);
        fractionPart = digits.mid(point + 1);
    }
    // The text has the maximum number of fraction digits here, and zeros come off down to the
    // minimum: with limits 1 and 3, 2.500 becomes 2.5 and 2.000 becomes 2.0.
    while (fractionPart.size() > m_minimumFractionDigits && fractionPart.endsWith(QLatin1Char('0')))
        fractionPart.chop(1);
    // With no required integer digits, 0.5 is shown as .5, while zero itself keeps its digit so
    // that the text is not empty.
    if (integerPart == QLatin1String("0") && m_minimumIntegerDigits == 0 && !fractionPart.isEmpty())
        integerPart.clear();
    while (integerPart.size() < m_minimumIntegerDigits)
        integerPart.prepend(QLatin1Char('0'));
    if (m_usesGrouping) {
        const QString group = m_locale.groupSeparator();
        // Working from the right keeps the positions still to come valid. For 1234567 in threes,
        // separators go in at 4 and then at 1, giving 1,234,567 where the separator is a comma.
        for (qsizetype i = integerPart.size() - m_groupingSize; i > 0; i -= m_groupingSize)
            integerPart.insert(i, group);
    }
    QString text = integerPart;
    if (!fractionPart.isEmpty())
        text += m_locale.decimalPoint() + fractionPart;
    // A negative number is the locale's minus sign before the negative prefix.
    const bool showsNegative = negative && rounded != 0.0;
    const QString prefix = showsNegative ? m_locale.negativeSign() + m_negativePrefix : m_positivePrefix;
    const QString suffix = showsNegative ? m_negativeSuffix : m_positiveSuffix;
    const qsizetype length = prefix.size() + text.size() + suffix.size();
    // Sign, affixes and separators count towards the width. Longer text is kept whole, without
    // padding.
    const QString padding = m_formatWidth > length ? m_padding.repeated(m_formatWidth - length) : QString();
    switch (m_padPosition) {
    case PadPosition::BeforePrefix:
        return padding + prefix + text + suffix;
    case PadPosition::AfterPrefix:
        return prefix + padding + text + suffix;
    case PadPosition::BeforeSuffix:
        return prefix + text + padding + suffix;
    case PadPosition::AfterSuffix:
        break;
    }
    return prefix + text + suffix + padding;
}

std::optional<double> NumberFormatter::numberFromString(const QString& string) const
{
    QString text = string.trimmed();
    bool negative = false;
    const QString minus = m_locale.negativeSign();
    // Affixes are optional in typed text: one that is missing is not an error.
    auto stripAffixes = [&text](const QString& prefix, const QString& suffix) {
        if (!prefix.isEmpty() && text.startsWith(prefix))
            text = text.mid(prefix.size()).trimmed();
        if (!suffix.isEmpty() && text.endsWith(suffix))
            text = text.left(text.size() - suffix.size()).trimmed();
    };
    if (text.startsWith(minus) || text.startsWith(QLatin1Char('-'))) {
        negative = true;
        text = text.mid(1).trimmed();
        stripAffixes(m_negativePrefix, m_negativeSuffix);
    } else {
        stripAffixes(m_positivePrefix, m_positiveSuffix);
    }
    // Also accepts a sign typed after the prefix. A second minus cancels the first.
    if (text.startsWith(minus) || text.startsWith(QLatin1Char('-'))) {
        negative = !negative;
        text = text.mid(1).trimmed();
    }
    // Grouping separators (and spaces a locale groups with) are left out; the decimal point becomes '.'.
    text.remove(m_locale.groupSeparator());
    text.remove(QChar(0x00A0));
    text.remove(QChar(0x202F));
    // Groups have to be removed before this. Where '.' groups and ',' is the decimal point,
    // 1.234,5 becomes 1234,5 and then 1234.5; the other order would lose the decimal point and
    // give 12345.
    text.replace(m_locale.decimalPoint(), QStringLiteral("."));
    if (text.isEmpty())
        return std::nullopt;
    // Exponents pass, but words such as inf and nan are refused here, before the conversion.
    for (const QChar c : text)
        if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char('e') && c != QLatin1Char('E') && c != QLatin1Char('+') &&
            c != QLatin1Char('-'))
            return std::nullopt;
    bool ok = false;
    const double number = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return negative ? -number : number;
}

QString NumberFormatter::stringForObjectValue(const QVariant& value) const
{
    if (!isNumber(value))
        return QString();
    return stringFromNumber(value.toDouble());
}

QString NumberFormatter::editingStringForObjectValue(const QVariant& value) const { return stringForObjectValue(value); }

bool NumberFormatter::getObjectValue(QVariant* value, const QString& string, QString* errorDescription) const
{
    // Blank text succeeds with a null value before the limits are looked at, so a field can be
    // cleared even when a minimum is set.
    if (string.trimmed().isEmpty()) {
        if (value)
            *value = QVariant();
        return true;
    }
    const std::optional<double> number = numberFromString(string);
    // Failures leave the caller's value untouched; the description is optional.
    auto fail = [errorDescription](const char* text) {
        if (errorDescription)
            *errorDescription = localizedString(QString::fromLatin1(text));
        return false;
    };
    if (!number)
        return fail("Formatting error.");
    if (!m_allowsFloats && *number != std::floor(*number))
        return fail("Formatting error.");
    // Both limits are inclusive: a number equal to one is accepted.
    if (m_minimum && *number < *m_minimum)
        return fail("Minimum exceeded.");
    if (m_maximum && *number > *m_maximum)
        return fail("Maximum exceeded.");
    if (value) {
        // With floats allowed, 5 becomes an integer but 5.0 stays a double, because its text has a
        // decimal point. Below 9e15 a double holds whole numbers exactly, so the conversion loses
        // nothing; larger ones stay doubles.
        if (!m_allowsFloats || (*number == std::floor(*number) && std::abs(*number) < 9e15 && !string.contains(m_locale.decimalPoint())))
            *value = qlonglong(*number);
        else
            *value = *number;
    }
    return true;
}

} // namespace platform
