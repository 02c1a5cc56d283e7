/*
 * Checks NumberFormatter in both directions: numbers to text by style, pattern, suffix and
 * padding, and typed text to numbers within limits. Both tests run tables of cases with the locale
 * set by hand, since separators depend on it and would otherwise vary with the machine. Formatting
 * starts each case from a new formatter, while reading shares one whose limits are changed near
 * the end.
 */
#include "platform/binding/NumberFormatter.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Returns a new formatter by value, so what one case sets does not carry over to the next.
NumberFormatter english()
{
    NumberFormatter formatter;
    formatter.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    return formatter;
}

} // namespace

TEST(NumberFormatterTest, FormatsByStylePatternSuffixAndDigits)
{
    struct Case {
        const char* name;
        std::function<void(NumberFormatter&)> setUp;
        QVariant value;
        QString expected;
    };
    // Ties go to the even digit: 0.0625 with three decimals gives 0.062, 0.25 with one gives 0.2
    // and 1234.5 with none gives 1234, where rounding half up would give 0.063, 0.3 and 1235. The
    // text "12" is not a number to the formatter and gives a null string, as an invalid variant
    // does.
    const QList<Case> cases = {
        { "none style: whole", [](NumberFormatter& f) { f.setNumberStyle(NumberFormatter::Style::None); }, 1234.5, "1234" },
        { "decimal style", [](NumberFormatter& f) { f.setNumberStyle(NumberFormatter::Style::Decimal); }, 1234567.125, "1,234,567.125" },
        { "decimal, rounds half even", [](NumberFormatter& f) { f.setNumberStyle(NumberFormatter::Style::Decimal); }, 0.0625, "0.062" },
        { "pattern: one optional decimal", [](NumberFormatter& f) { f.setPositiveFormat("#,##0.#"); }, 12345.67, "12,345.7" },
        { "pattern: decimal left out when zero", [](NumberFormatter& f) { f.setPositiveFormat("#,##0.#"); }, 1000.0, "1,000" },
        { "pattern: below one", [](NumberFormatter& f) { f.setPositiveFormat("#,##0.#"); }, 0.25, "0.2" },
        { "pattern: negative", [](NumberFormatter& f) { f.setPositiveFormat("#,##0.#"); }, -1500.55, "-1,500.6" },
        { "pattern: literal suffix", [](NumberFormatter& f) { f.setPositiveFormat("0.00 %"); }, 3.14159, "3.14 %" },
        { "suffix and fraction digits per value",
          [](NumberFormatter& f) {
              // One decimal at most turns 1.25 into 1.2, again a tie going to the even digit, and
              // the suffix follows with its own blank.
              f.setNumberStyle(NumberFormatter::Style::Decimal);
              f.setSuffix(" MB");
              f.setMaximumFractionDigits(1);
              f.setMinimumIntegerDigits(1);
          },
          1.25, "1.2 MB" },
        { "padding needs a width",
          [](NumberFormatter& f) {
              // No width is set, so there is nothing to pad to and the position has no effect.
              f.setNumberStyle(NumberFormatter::Style::Decimal);
              f.setSuffix(" KB");
              f.setPaddingPosition(NumberFormatter::PadPosition::BeforeSuffix);
          },
          12, "12 KB" },
        { "padding to a width",
          [](NumberFormatter& f) {
              // 42 fills two of six places, so four asterisks go in front.
              f.setFormatWidth(6);
              f.setPaddingCharacter("*");
          },
          42, "****42" },
        { "minimum fraction digits", [](NumberFormatter& f) { f.setMinimumFractionDigits(2); }, 7, "7.00" },
        { "not a number", [](NumberFormatter& f) { f.setNumberStyle(NumberFormatter::Style::Decimal); }, QStringLiteral("12"), QString() },
        { "nothing", [](NumberFormatter&) {}, QVariant(), QString() },
    };
    for (const Case& c : cases) {
        NumberFormatter formatter = english();
        c.setUp(formatter);
        const QString text = formatter.stringForObjectValue(c.value);
        EXPECT_EQ(text, c.expected) << c.name;
        // QString treats null and empty as equal, so this second check is needed to tell "no
        // number" from an empty text.
        EXPECT_EQ(text.isNull(), c.expected.isNull()) << c.name;
    }
    // The user's separators.
    NumberFormatter german;
    german.setLocale(QLocale(QLocale::German, QLocale::Germany));
    // The pattern is written with comma and point whatever the locale is. The German output swaps
    // them, so 1234.56 becomes 1.234,6, and reading has to accept the same form.
    german.setPositiveFormat("#,##0.#");
    EXPECT_EQ(german.stringForObjectValue(1234.56), "1.234,6");
    QVariant value;
    ASSERT_TRUE(german.getObjectValue(&value, "1.234,5", nullptr));
    EXPECT_DOUBLE_EQ(value.toDouble(), 1234.5);
}

TEST(NumberFormatterTest, ReadsTypedNumbersWithinTheLimits)
{
    NumberFormatter formatter = english();
    formatter.setNumberStyle(NumberFormatter::Style::Decimal);
    formatter.setMinimum(1);
    formatter.setMaximum(1000);
    formatter.setAllowsFloats(false);
    formatter.setSuffix(" days");
    struct Case {
        QString text;
        bool ok;
        QVariant value;
        QString error;
    };
    // The limits belong to the range, as 1,000 passes with a maximum of 1000. Outer blanks, the
    // group separator and the suffix are accepted, and the suffix may be missing. Empty text
    // succeeds with an invalid variant, meaning no number was given. "2.5" is an error and is not
    // rounded, as floats are off.
    const QList<Case> cases = {
        { "12", true, qlonglong(12), {} },
        { " 1,000 days ", true, qlonglong(1000), {} },
        { "", true, QVariant(), {} },
        { "0", false, {}, "Minimum exceeded." },
        { "1001", false, {}, "Maximum exceeded." },
        { "2.5", false, {}, "Formatting error." },
        { "twelve", false, {}, "Formatting error." },
        { "12abc", false, {}, "Formatting error." },
    };
    for (const Case& c : cases) {
        QVariant value = QStringLiteral("untouched");
        QString error;
        EXPECT_EQ(formatter.getObjectValue(&value, c.text, &error), c.ok) << qPrintable(c.text);
        // What the value holds after a failure is left open, so it is compared on success alone.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << qPrintable(c.text);
        }
        // The string is new in each round, so a successful read must also leave it empty.
        EXPECT_EQ(error, c.error) << qPrintable(c.text);
    }
    formatter.setAllowsFloats(true);
    QVariant value;
    ASSERT_TRUE(formatter.getObjectValue(&value, "-2.5", nullptr) == false); // below the minimum
    // An empty optional takes the lower limit away, so the text refused just before is now read.
    formatter.setMinimum(std::nullopt);
    ASSERT_TRUE(formatter.getObjectValue(&value, "-2.5", nullptr));
    EXPECT_DOUBLE_EQ(value.toDouble(), -2.5);
}
