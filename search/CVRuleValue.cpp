/*
 * Builds a transient rule from a field's table entry, moves an existing rule to another field, and
 * takes relative-date text apart and puts it together. Quantity and unit are not stored
 * separately: each setter reads the other half out of m_value and writes the whole text anew.
 */
#include "search/CVRuleValue.h"

#include "search/CVRuleField.h"

std::shared_ptr<CVRuleValue> CVRuleValue::ruleValueForField(const CVRuleField& field)
{
    auto rule = std::make_shared<CVRuleValue>();
    rule->m_keyString = field.keyString();
    rule->m_conditionType = field.conditions().isEmpty() ? 0 : field.conditions().first().conditionType();
    rule->m_savedValueKey = field.savedValueKey();
    rule->m_valueType = field.valueType();
    rule->m_keyIsToManyRelationship = field.keyIsToManyRelationship();
    rule->m_value = field.defaultValueForConditionType(rule->m_conditionType);
    return rule;
}

void CVRuleValue::takeValuesFromField(const CVRuleField& field)
{
    m_keyString = field.keyString();
    // Between fields of one value type the condition and value stay as they were; another type
    // resets both. The condition is assigned first because the default value depends on it.
    if (m_valueType != field.valueType()) {
        m_valueType = field.valueType();
        m_conditionType = field.conditions().isEmpty() ? 0 : field.conditions().first().conditionType();
        m_value = field.defaultValueForConditionType(m_conditionType);
    }
    // Two list fields share a value type but can have different lists, so a kept value is still
    // checked here when the block above did nothing.
    if (m_valueType == CVRuleListValueType && !field.listContainsValue(m_value))
        m_value = field.defaultValueForConditionType(m_conditionType);
    m_savedValueKey = field.savedValueKey();
    m_keyIsToManyRelationship = field.keyIsToManyRelationship();
}

namespace {

// The length of the leading decimal digits of text.
qsizetype leadingDigits(const QString& text)
{
    qsizetype length = 0;
    while (length < text.size() && text.at(length) >= u'0' && text.at(length) <= u'9')
        ++length;
    return length;
}

} // namespace

int CVRuleValue::relativeDateQuantityOfValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return 1;
    const QString text = value.toString();
    const qsizetype digits = leadingDigits(text);
    bool ok = false;
    // The conversion fails on no digits and on a number too large for int, so "d" and
    // "99999999999d" both give 1, while "0d" gives 0.
    const int quantity = text.left(digits).toInt(&ok);
    return digits > 0 && ok ? quantity : 1;
}

QString CVRuleValue::relativeDateUnitOfValue(const QVariant& value)
{
    if (value.typeId() != QMetaType::QString)
        return CVRuleRelativeDateDayUnit;
    const QString text = value.toString();
    const QString rest = text.mid(leadingDigits(text));
    // The whole remainder must match: "12w" leaves "w" and gives weeks, while "12weeks" falls
    // through to days.
    for (const QString& unit : {CVRuleRelativeDateDayUnit, CVRuleRelativeDateWeekUnit, CVRuleRelativeDateMonthUnit, CVRuleRelativeDateYearUnit})
        if (rest == unit)
            return unit;
    return CVRuleRelativeDateDayUnit;
}

void CVRuleValue::setRelativeDateQuantity(int quantity)
{
    // The old unit is read before the assignment replaces it, so setting 3 on "7d" gives "3d".
    m_value = QString(QString::number(quantity) + relativeDateUnit());
}

void CVRuleValue::setRelativeDateUnit(const QString& unit)
{
    m_value = QString(QString::number(relativeDateQuantity()) + unit);
}
