/*
 * Checks printf-style templates filled from a list of variants, where %@ takes a value of any kind
 * and uses an object's own description. A specifier that cannot be filled stays in the output as
 * written, so a bad template shows up in the text instead of failing.
 */
#include "platform/core/Format.h"

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace platform;

namespace {
class Named : public Object {
public:
    QString description() const override { return QStringLiteral("<Named>"); }
};
} // namespace

TEST(Format, SpecifierTable)
{
    Named named;
    // Some rows pin down fine points. 2.25 with one decimal gives 2.2, because the value is an
    // exact tie and rounds to the even digit. An invalid variant prints "(null)", while a null
    // string prints nothing. Numbered specifiers may reuse an argument.
    struct Row {
        const char* templ;
        QVariantList args;
        const char* expected;
    } rows[] = {
        { "%@ items", { QStringLiteral("Seven") }, "Seven items" },
        { "%d of %ld", { 3, qint64(10) }, "3 of 10" },
        { "%i|%lld|%qd", { -4, qint64(-9000000000LL), qint64(5) }, "-4|-9000000000|5" },
        { "%u %lu %llu", { 7u, quint64(8), quint64(18446744073709551615ULL) }, "7 8 18446744073709551615" },
        { "%f", { 1.5 }, "1.500000" },
        { "%.1f MB", { 2.25 }, "2.2 MB" },
        { "%.0f%%", { 99.6 }, "100%" },
        { "%5.2f|%-4d|%04d", { 3.14159, 7, 42 }, " 3.14|7   |0042" },
        { "%g %e", { 0.0001, 12345.0 }, "0.0001 1.234500e+04" },
        { "%x %X %o", { 255, 255, 8 }, "ff FF 10" },
        { "%c%C", { 65, 0x263A }, "A\u263A" },
        { "%s", { QStringLiteral("plain") }, "plain" },
        { "100%% sure", {}, "100% sure" },
        { "%2$@ before %1$@", { QStringLiteral("one"), QStringLiteral("two") }, "two before one" },
        { "%1$d and %1$d", { 5 }, "5 and 5" },
        { "%@", { QVariant() }, "(null)" },
        { "%@", { QString() }, "" },
        { "%@", { true }, "1" },
        { "%@", { 0.5 }, "0.5" },
        { "%@", { fromObject(&named) }, "<Named>" },
        { "%@", { QVariantList { 1, QStringLiteral("a") } }, "(\n    1,\n    a\n)" },
        // Bad templates and missing arguments keep the specifier.
        { "%@ and %@", { QStringLiteral("only") }, "only and %@" },
        { "%d", { QStringLiteral("not a number") }, "%d" },
        { "%3$@", { QStringLiteral("a") }, "%3$@" },
        { "trailing %", {}, "trailing %" },
        { "odd %k here", { 1 }, "odd %k here" },
        { "%.", { 1 }, "%." },
        { "%ld", {}, "%ld" },
    };
    // The template is streamed into the failure message to identify the row.
    for (const Row& row : rows)
        EXPECT_EQ(format(QString::fromUtf8(row.templ), row.args), QString::fromUtf8(row.expected)) << row.templ;
}

TEST(Format, VariadicArgumentsAndDates)
{
    Named named;
    // The variadic form takes an object pointer, a number and a plain C string directly, without
    // wrapping them in variants.
    EXPECT_EQ(formatString(QStringLiteral("%@ has %d of %@"), &named, 3, "them"), QStringLiteral("<Named> has 3 of them"));

    const QDateTime date(QDate(2026, 3, 4), QTime(5, 6, 7), QTimeZone::utc());
    const QString text = format(QStringLiteral("%@"), { date });
    // Only the shape is matched, so the test holds whichever zone the date is printed in.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d [+-]\\d{4}$"))
                    .match(text)
                    .hasMatch())
        << qPrintable(text);
}
