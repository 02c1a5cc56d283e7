#pragma once

#include "platform/text/AttributedString.h"

#include <QLocale>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <optional>

// Byte counts as the program shows them: "0.5 KB", "12 KB", "2.5 MB", "3 GB", in the user's locale
// (its digits, grouping and decimal separator). One instance formats any sequence of values. A value
// that is not a number, is negative or has all bits set (the "unknown size" of downloads and files
// whose size could not be read) shows as "--".
//
// Decimal units, half-to-even rounding of the shortest decimal form. Unknown sizes are left out of sums
// (sumOfKnownDataSizes).
class CVDataSizeFormatter {
public:
    // Where the units end: this system counts in thousands; Binary is the 1024-based count of older
    // systems, kept for files and callers that use it.
    enum class Units { Decimal, Binary };

    explicit CVDataSizeFormatter(Units units = Units::Decimal, const QLocale& locale = QLocale());

    // The limits of units 0, 1 and 2 in bytes (CVByteMax, CVKilobyteMax, CVMegabyteMax).
    quint64 byteMax() const { return m_byteMax; }
    quint64 kilobyteMax() const { return m_kilobyteMax; }
    quint64 megabyteMax() const { return m_megabyteMax; }

    // 0 below byteMax, 1 below kilobyteMax, 2 below megabyteMax, 3 from there up.
    int bestUnitForSize(quint64 bytes) const;
    // The byte count in a unit: divided by byteMax for units 0 and 1, kilobyteMax for 2, megabyteMax for
    // 3; nothing for any other unit.
    std::optional<double> valueForByteValue(quint64 bytes, int unit) const;

    // The size in its best unit with the unit's suffix, or "--" (see above).
    QString stringForObjectValue(const QVariant& value) const;
    platform::AttributedString attributedStringForObjectValue(const QVariant& value,
                                                              const QVariantMap& defaultAttributes) const;

    // A byte count read from a value: nothing for values that are not numbers, negative counts and the
    // all-bits-set "unknown" size, so an unknown size is never shown or added up as a number.
    static std::optional<quint64> knownDataSize(const QVariant& value);
    // The sum of the known sizes among values; nothing when none of them is known.
    static std::optional<quint64> sumOfKnownDataSizes(const QVariantList& values);

    // A number with at most maxFractionDigits decimals (rounded half to even, trailing zeros dropped),
    // at least one integer digit and the locale's grouping: the "#,##0.#" pattern and its relatives.
    static QString formattedNumber(double value, int maxFractionDigits, const QLocale& locale = QLocale());

    static inline const QString UnknownSizeString = QStringLiteral("--");

private:
    QLocale m_locale;
    quint64 m_byteMax;
    quint64 m_kilobyteMax;
    quint64 m_megabyteMax;
};
