#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

// Numbers typed into fields with a range: read in the user's locale and refused outside the range, with
// the message "Enter a value between MIN and MAX." for the one who typed it.
class CVNumberFormatter {
public:
    explicit CVNumberFormatter(const QLocale& locale = QLocale());

    std::optional<double> minimum() const { return m_minimum; }
    void setMinimum(std::optional<double> minimum) { m_minimum = minimum; }
    std::optional<double> maximum() const { return m_maximum; }
    void setMaximum(std::optional<double> maximum) { m_maximum = maximum; }
    // Decimals shown at most.
    int maximumFractionDigits() const { return m_maximumFractionDigits; }
    void setMaximumFractionDigits(int digits) { m_maximumFractionDigits = digits; }

    QString stringForObjectValue(const QVariant& value) const;
    // The number in string: true and *object set when it reads as one within the range; false, with the
    // message in *errorDescription when one is asked for, when not.
    bool getObjectValue(QVariant* object, const QString& string, QString* errorDescription = nullptr) const;

private:
    QLocale m_locale;
    std::optional<double> m_minimum;
    std::optional<double> m_maximum;
    int m_maximumFractionDigits = 0;
};
