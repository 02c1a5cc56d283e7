/*
 * Checks the formatters and value transformers that turn stored values into shown text and, for
 * some of them, typed text back into values. Most tests walk a table of inputs and expected
 * results, chosen around rounding limits, missing values and the ends of number ranges. Formatters
 * are given their locale explicitly. Values that cannot be shown come out as dashes or as an
 * invalid variant, and refused input comes with a message.
 */
#include "util/CVDataSizeFormatter.h"
#include "util/CVDataSizeValueTransformer.h"
#include "util/CVDateFormatter.h"
#include "util/CVEvenNumberTransformer.h"
#include "util/CVFileExistsValueTransformer.h"
#include "util/CVGroupsOutlineRowHeightTransformer.h"
#include "util/CVNumberFormatter.h"
#include "util/CVOpenApplicationNameTransformer.h"
#include "util/CVStringToURLTransformer.h"

#include "tests/util/QStringPrinter.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <limits>

namespace {

// A fixed locale, so that separators in the expected texts do not depend on the machine's
// settings.
const QLocale english(QLocale::English, QLocale::UnitedStates);

} // namespace

TEST(CVDataSizeFormatter, SizesInTheirBestUnit)
{
    struct Row {
        quint64 bytes;
        CVDataSizeFormatter::Units units;
        const char* expected;
    };
    using U = CVDataSizeFormatter::Units;
    // The unit is chosen before rounding: 999999 bytes are 999.999 KB and show as "1,000 KB", not
    // "1 MB". Values below 1 KB get up to two decimals, kilobytes and gigabytes none, megabytes
    // one. Ties go to the even digit, so 2.25 MB gives 2.2 and 2.35 MB gives 2.4. In binary units
    // 1023 bytes are about 0.999 KB and show as "1 KB".
    const Row rows[] = {
        { 0, U::Decimal, "0 KB" },
        { 5, U::Decimal, "0 KB" },           // 0.005: half to even
        { 6, U::Decimal, "0.01 KB" },
        { 500, U::Decimal, "0.5 KB" },
        { 999, U::Decimal, "1 KB" },         // 0.999 with two decimals
        { 1000, U::Decimal, "1 KB" },
        { 1500, U::Decimal, "2 KB" },        // no decimals in kilobytes, half to even
        { 2500, U::Decimal, "2 KB" },
        { 3500, U::Decimal, "4 KB" },
        { 999999, U::Decimal, "1,000 KB" },  // still below the megabyte limit, grouped
        { 1000000, U::Decimal, "1 MB" },
        { 2500000, U::Decimal, "2.5 MB" },
        { 2250000, U::Decimal, "2.2 MB" },
        { 2350000, U::Decimal, "2.4 MB" },
        { 999999999, U::Decimal, "1,000 MB" },
        { 3200000000ull, U::Decimal, "3 GB" },
        { 1500000000000ull, U::Decimal, "1,500 GB" }, // terabytes stay in gigabytes
        { 1048576, U::Binary, "1 MB" },
        { 1023, U::Binary, "1 KB" },
        { 1073741824ull, U::Binary, "1 GB" },
    };
    for (const Row& row : rows) {
        const CVDataSizeFormatter formatter(row.units, english);
        EXPECT_EQ(formatter.stringForObjectValue(QVariant::fromValue(row.bytes)), QString::fromLatin1(row.expected))
            << row.bytes;
    }

    // The locale's separators, and one formatter for any sequence of values.
    const CVDataSizeFormatter german(CVDataSizeFormatter::Units::Decimal, QLocale(QLocale::German, QLocale::Germany));
    // The values go from megabytes to gigabytes and then below one kilobyte, so the number of
    // decimals used for one value must not stick to the next.
    EXPECT_EQ(german.stringForObjectValue(2500000), QStringLiteral("2,5 MB"));
    EXPECT_EQ(german.stringForObjectValue(1234000000000ll), QStringLiteral("1.234 GB"));
    EXPECT_EQ(german.stringForObjectValue(500), QStringLiteral("0,5 KB"));
}

TEST(CVDataSizeFormatter, UnknownSizesAreNeitherShownNorSummed)
{
    const CVDataSizeFormatter formatter(CVDataSizeFormatter::Units::Decimal, english);
    // The largest quint64 stands for a size that is not known; it has the same bits as a qint64 of
    // -1.
    const QVariant allBitsSet = QVariant::fromValue(std::numeric_limits<quint64>::max());
    // Text is refused even when it holds digits, and so are missing, negative and infinite values.
    for (const QVariant& value : { QVariant(), QVariant(QStringLiteral("1000")), allBitsSet, QVariant(qint64(-1)),
                                   QVariant(-5.0), QVariant(std::numeric_limits<double>::infinity()) })
        EXPECT_EQ(formatter.stringForObjectValue(value), QStringLiteral("--")) << value.typeName();

    // Unknown sizes are left out of the sum instead of spoiling it: 1000 + 500 = 1500.
    EXPECT_EQ(CVDataSizeFormatter::sumOfKnownDataSizes({ 1000, allBitsSet, qint64(-1), 500 }), quint64(1500));
    // With no known size at all there is no sum; a 0 would pass for a real size.
    EXPECT_EQ(CVDataSizeFormatter::sumOfKnownDataSizes({ allBitsSet }), std::nullopt);
    EXPECT_EQ(formatter.attributedStringForObjectValue(allBitsSet, {}).string(), QStringLiteral("--"));
    EXPECT_EQ(formatter.valueForByteValue(1, 4), std::nullopt);
}

TEST(ValueTransformers, TablesOfTheirValues)
{
    const CVEvenNumberTransformer even;
    // Odd numbers go up to the next even one, so 7 gives 8, while even ones and 0 stay. The
    // reverse direction rounds the same way, not back to 7.
    for (auto [in, out] : { std::pair{ 7, 8 }, { 8, 8 }, { 0, 0 } }) {
        EXPECT_EQ(even.transformedValue(in).toULongLong(), quint64(out));
        EXPECT_EQ(even.reverseTransformedValue(in).toULongLong(), quint64(out));
    }
    // The largest quint64 is odd, and rounding it up would wrap around to 0, so it goes down by
    // one.
    EXPECT_EQ(even.transformedValue(QVariant::fromValue(std::numeric_limits<quint64>::max())).toULongLong(),
              std::numeric_limits<quint64>::max() - 1);

    const CVGroupsOutlineRowHeightTransformer rowHeight;
    EXPECT_EQ(rowHeight.transformedValue(1).toDouble(), 32.0);
    // Only mode 1 gets the tall rows; other modes and a missing one share the normal height.
    for (const QVariant& mode : { QVariant(0), QVariant(2), QVariant() })
        EXPECT_EQ(rowHeight.transformedValue(mode).toDouble(), 18.0);

    const CVFileExistsValueTransformer exists;
    // The input is a number, not a path: 0 answers true, while 1 and 3 answer false.
    EXPECT_TRUE(exists.transformedValue(0).toBool());
    EXPECT_FALSE(exists.transformedValue(1).toBool());
    EXPECT_FALSE(exists.transformedValue(3).toBool());

    const CVOpenApplicationNameTransformer open;
    // Without an application name the result is invalid, rather than a title that ends after "Open
    // in".
    EXPECT_FALSE(open.transformedValue(QVariant()).isValid());
    EXPECT_EQ(open.transformedValue(QStringLiteral("Viewer")).toString(), QStringLiteral("Open in Viewer"));

    const CVDataSizeValueTransformer size;
    EXPECT_FALSE(size.allowsReverseTransformation());
    // Text is not a size, so it gives the same dashes as the formatter.
    EXPECT_EQ(size.transformedValue(QStringLiteral("x")).toString(), QStringLiteral("--"));
}

TEST(ValueTransformers, TypedAddressesBecomeURLs)
{
    const CVStringToURLTransformer transformer;
    struct Row {
        const char* typed;
        const char* stored; // nullptr: nothing stored
    };
    const Row rows[] = {
        { "example.org/a", "http://example.org/a" },
        { "  https://example.org/x?y=1#top  ", "https://example.org/x?y=1#top" },
        { "ftp://files.example.org/a%20b", "ftp://files.example.org/a%20b" }, // not escaped twice
        { "example.org/a b", "http://example.org/a%20b" },
        { "example.org/caf\u00E9", "http://example.org/caf%C3%A9" },
        { "   ", nullptr },
        { "", nullptr },
    };
    for (const Row& row : rows) {
        const QVariant stored = transformer.reverseTransformedValue(QString::fromUtf8(row.typed));
        if (!row.stored)
            EXPECT_FALSE(stored.isValid()) << row.typed;
        else
            EXPECT_EQ(stored.toUrl().toString(QUrl::FullyEncoded), QString::fromLatin1(row.stored)) << row.typed;
    }
    // Shown with its escapes decoded.
    EXPECT_EQ(transformer.transformedValue(QUrl(QStringLiteral("http://example.org/caf%C3%A9%20x"))).toString(),
              QString::fromUtf8("http://example.org/caf\u00E9 x"));
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    // A protocol is recognised by "://", so "mailto:" without the slashes does not count as one.
    EXPECT_TRUE(CVStringToURLTransformer::stringHasProtocol(QStringLiteral("x://y")));
    EXPECT_FALSE(CVStringToURLTransformer::stringHasProtocol(QStringLiteral("mailto:a@b")));
}

TEST(Formatters, BadInputIsRefusedWithAMessage)
{
    CVNumberFormatter numbers(english);
    numbers.setMinimum(1);
    numbers.setMaximum(60);
    QVariant value;
    QString message;
    EXPECT_TRUE(numbers.getObjectValue(&value, QStringLiteral("12"), &message));
    EXPECT_EQ(value.toDouble(), 12.0);
    // 0 and 61 lie just outside the limits, "abc" is no number and the last is empty. All four get
    // the same message, which names the allowed range.
    for (const char* typed : { "0", "61", "abc", "" }) {
        // Cleared on each pass, so a message left from the previous input cannot satisfy the
        // check.
        message.clear();
        EXPECT_FALSE(numbers.getObjectValue(&value, QString::fromLatin1(typed), &message)) << typed;
        EXPECT_EQ(message, QStringLiteral("Enter a value between 1 and 60.")) << typed;
    }

    CVDateFormatter dates(english);
    dates.setDateFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    EXPECT_TRUE(dates.getObjectValue(&value, QStringLiteral("2009-03-10 12:30"), &message));
    // A QDateTime built without a time zone is in local time, so the typed text has to be read as
    // local time too.
    EXPECT_EQ(value.toDateTime(), QDateTime(QDate(2009, 3, 10), QTime(12, 30)));
    EXPECT_EQ(dates.stringForObjectValue(value), QStringLiteral("2009-03-10 12:30"));
    EXPECT_FALSE(dates.getObjectValue(&value, QStringLiteral("yesterday"), &message));
    EXPECT_EQ(message, QStringLiteral("Invalid date and time."));
}
