#pragma once

#include "platform/binding/Formatter.h"

#include <QLocale>

#include <optional>

namespace platform {

// Numbers as text in the user's locale (grouping and decimal separators): a style, integer and fraction
// digits, prefixes and suffixes, padding to a width, and limits that typed numbers must keep. A pattern
// such as "#,##0.#" sets grouping, digits and literal prefix and suffix at once. Fractions round half to
// even. A negative number shows the locale's minus sign before the negative prefix.
class NumberFormatter : public Formatter {
public:
    enum class Style { None, Decimal };
    enum class PadPosition { BeforePrefix, AfterPrefix, BeforeSuffix, AfterSuffix };

    NumberFormatter();

    Style numberStyle() const { return m_style; }
    // The decimal style groups thousands and shows up to three fraction digits; none shows whole numbers.
    void setNumberStyle(Style style);
    void setPositiveFormat(const QString& pattern);
    QString positiveFormat() const { return m_format; }

    QString positivePrefix() const { return m_positivePrefix; }
    void setPositivePrefix(const QString& prefix) { m_positivePrefix = prefix; }
    QString negativePrefix() const { return m_negativePrefix; }
    void setNegativePrefix(const QString& prefix) { m_negativePrefix = prefix; }
    QString positiveSuffix() const { return m_positiveSuffix; }
    void setPositiveSuffix(const QString& suffix) { m_positiveSuffix = suffix; }
    QString negativeSuffix() const { return m_negativeSuffix; }
    void setNegativeSuffix(const QString& suffix) { m_negativeSuffix = suffix; }
    // Both suffixes.
    void setSuffix(const QString& suffix);

    int minimumIntegerDigits() const { return m_minimumIntegerDigits; }
    void setMinimumIntegerDigits(int digits) { m_minimumIntegerDigits = std::max(0, digits); }
    int minimumFractionDigits() const { return m_minimumFractionDigits; }
    void setMinimumFractionDigits(int digits);
    int maximumFractionDigits() const { return m_maximumFractionDigits; }
    void setMaximumFractionDigits(int digits);
    bool usesGroupingSeparator() const { return m_usesGrouping; }
    void setUsesGroupingSeparator(bool flag) { m_usesGrouping = flag; }
    int groupingSize() const { return m_groupingSize; }
    void setGroupingSize(int size) { m_groupingSize = std::max(1, size); }

    int formatWidth() const { return m_formatWidth; }
    void setFormatWidth(int width) { m_formatWidth = std::max(0, width); }
    QString paddingCharacter() const { return m_padding; }
    void setPaddingCharacter(const QString& character) { m_padding = character.isEmpty() ? QStringLiteral(" ") : character.left(1); }
    PadPosition paddingPosition() const { return m_padPosition; }
    void setPaddingPosition(PadPosition position) { m_padPosition = position; }

    std::optional<double> minimum() const { return m_minimum; }
    void setMinimum(std::optional<double> minimum) { m_minimum = minimum; }
    std::optional<double> maximum() const { return m_maximum; }
    void setMaximum(std::optional<double> maximum) { m_maximum = maximum; }
    bool allowsFloats() const { return m_allowsFloats; }
    void setAllowsFloats(bool flag) { m_allowsFloats = flag; }

    QLocale locale() const { return m_locale; }
    void setLocale(const QLocale& locale) { m_locale = locale; }

    QString stringFromNumber(double number) const;
    // The number in string, or nothing when it is not one.
    std::optional<double> numberFromString(const QString& string) const;

    QString stringForObjectValue(const QVariant& value) const override;
    QString editingStringForObjectValue(const QVariant& value) const override;
    // A number within the limits (an integer when floats are not allowed); an empty string is no value.
    bool getObjectValue(QVariant* value, const QString& string, QString* errorDescription) const override;

private:
    Style m_style = Style::None;
    QString m_format;
    QString m_positivePrefix;
    QString m_negativePrefix;
    QString m_positiveSuffix;
    QString m_negativeSuffix;
    int m_minimumIntegerDigits = 1;
    int m_minimumFractionDigits = 0;
    int m_maximumFractionDigits = 0;
    bool m_usesGrouping = false;
    int m_groupingSize = 3;
    int m_formatWidth = 0;
    QString m_padding = QStringLiteral(" ");
    PadPosition m_padPosition = PadPosition::BeforePrefix;
    std::optional<double> m_minimum;
    std::optional<double> m_maximum;
    bool m_allowsFloats = true;
    QLocale m_locale;
};

} // namespace platform
