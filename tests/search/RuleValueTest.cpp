/*
 * Checks single rules in memory, with no library open: how relative dates are read from text, how
 * tag lists are split and joined, and which defaults a rule takes from its field. The last test
 * looks fields up by key, makes rules from them and then moves a rule to another field to see what
 * survives. The tests share no state.
 */
#include "search/CVRuleField.h"
#include "search/CVRuleValue.h"
#include "search/CVStringToArrayTransformer.h"

#include "tests/util/QStringPrinter.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

// Builds the whole field list anew on each call; the shared pointer keeps the found field alive
// once the list is gone. An unknown key gives null, and the callers dereference the result at
// once, so they may ask only for keys that exist.
std::shared_ptr<CVRuleField> field(const QString& key)
{
    for (const auto& each : CVRuleField::createFields())
        if (each->keyString() == key)
            return each;
    return nullptr;
}

} // namespace

TEST(RuleValueTest, RelativeDatesReadAndWriteAsQuantityAndUnit)
{
    const struct {
        // Quantity and unit fall back separately: "3q" keeps its 3 and gets days, "x" becomes one
        // day. A unit has to match as a whole, so "2mm" is 2 days and not 2 months. A real date in
        // place of text reads as one day.
        QVariant value;
        int quantity;
        const char* unit;
    } rows[] = {
        {QStringLiteral("12w"), 12, "w"}, {QStringLiteral("7"), 7, "d"}, {QStringLiteral("x"), 1, "d"},
        {QStringLiteral("3q"), 3, "d"},   {QStringLiteral("2mm"), 2, "d"}, {QDateTime::currentDateTime(), 1, "d"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CVRuleValue::relativeDateQuantityOfValue(row.value), row.quantity) << row.value.toString().toStdString();
        EXPECT_EQ(CVRuleValue::relativeDateUnitOfValue(row.value), QString::fromLatin1(row.unit)) << row.value.toString().toStdString();
    }
    CVRuleValue rule;
    rule.setValue(QStringLiteral("3d"));
    // Each setter rewrites its own half of the text and keeps the other: 3d becomes 3m, then 5m.
    rule.setRelativeDateUnit(QStringLiteral("m"));
    EXPECT_EQ(rule.value().toString(), QStringLiteral("3m"));
    rule.setRelativeDateQuantity(5);
    EXPECT_EQ(rule.value().toString(), QStringLiteral("5m"));
}

TEST(RuleValueTest, TheTagTransformerSplitsAtCommasAndKeepsBlanks)
{
    CVStringToArrayTransformer transformer;
    // ",a,,b," has five parts, of which the three empty ones are dropped. The space in "a, b"
    // stays with the b, and joining skips empty entries as well.
    EXPECT_EQ(transformer.transformedValue(QStringLiteral(",a,,b,")).toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(transformer.transformedValue(QStringLiteral("a, b")).toStringList(), (QStringList{QStringLiteral("a"), QStringLiteral(" b")}));
    EXPECT_EQ(transformer.reverseTransformedValue(QStringList{QStringLiteral("a"), QString(), QStringLiteral("b")}).toString(), QStringLiteral("a,b"));
    EXPECT_TRUE(transformer.allowsReverseTransformation());
}

TEST(RuleValueTest, NewRulesAndFieldChangesTakeTheFieldsDefaults)
{
    const auto fields = CVRuleField::createFields();
    ASSERT_EQ(fields.size(), 14);
    EXPECT_EQ(fields.first()->keyString(), QStringLiteral("name"));

    auto dateAdded = field(QStringLiteral("dateAdded"));
    auto rule = CVRuleValue::ruleValueForField(*dateAdded);
    // A new date rule starts with a real date, but condition 300 works on a quantity and unit, so
    // its default is the text "1d".
    EXPECT_EQ(rule->conditionType(), 3u);
    EXPECT_EQ(rule->value().typeId(), QMetaType::QDateTime);
    EXPECT_EQ(dateAdded->defaultValueForConditionType(300).toString(), QStringLiteral("1d"));
    EXPECT_EQ(dateAdded->conditions().size(), 9);
    // Each condition points back to its field, so the field has to outlive the conditions taken
    // from it.
    EXPECT_EQ(dateAdded->conditions()[0].field(), dateAdded.get());

    // Kind 5 to Encrypted: same value type, but 5 is no value of the new list.
    auto kind = CVRuleValue::ruleValueForField(*field(QStringLiteral("itemType")));
    kind->setValue(5);
    kind->takeValuesFromField(*field(QStringLiteral("isEncrypted")));
    EXPECT_EQ(kind->valueType(), 4);
    EXPECT_EQ(kind->value(), QVariant(true));

    auto name = CVRuleValue::ruleValueForField(*field(QStringLiteral("name")));
    // Going to filename keeps both the condition and the text. Going on to comments, which has
    // value type 7, sets both back to that field's defaults, condition 101 and no text.
    name->setConditionType(100);
    name->setValue(QStringLiteral("abc"));
    name->takeValuesFromField(*field(QStringLiteral("filename")));
    EXPECT_EQ(name->conditionType(), 100u);
    EXPECT_EQ(name->value().toString(), QStringLiteral("abc"));
    name->takeValuesFromField(*field(QStringLiteral("comments")));
    EXPECT_EQ(name->valueType(), 7);
    EXPECT_EQ(name->conditionType(), 101u);
    EXPECT_EQ(name->value().toString(), QString());

    // The label field starts on "None" and keeps the label in the rule's relationship key.
    auto label = CVRuleValue::ruleValueForField(*field(QStringLiteral("label")));
    // "None" is held as a null value, not as a text, and an unset rating is null in the same way.
    EXPECT_TRUE(label->value().isNull());
    EXPECT_EQ(label->savedValueKey(), QStringLiteral("label"));
    EXPECT_EQ(field(QStringLiteral("label"))->valueNames().first(), QStringLiteral("None"));
    EXPECT_TRUE(CVRuleValue::ruleValueForField(*field(QStringLiteral("rating")))->value().isNull());
}
