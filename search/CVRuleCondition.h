#pragma once

#include <QList>
#include <QString>

class CVRuleField;

// The value types of rules (stored as integers in each rule).
enum CVRuleValueType : int {
    CVRuleStringValueType = 1,
    CVRuleDateValueType = 2,
    CVRuleListValueType = 4,
    CVRuleRatingValueType = 6,
    CVRuleTextValueType = 7,
    CVRuleTokenValueType = 8,
    CVRuleTextContentValueType = 9,
};

// The condition codes of rules (stored as integers in each rule).
enum CVRuleConditionType : unsigned {
    CVRuleLessThanCondition = 1,
    CVRuleAtMostCondition = 2,
    CVRuleIsCondition = 3,
    CVRuleIsNotCondition = 4,
    CVRuleAtLeastCondition = 5,
    CVRuleGreaterThanCondition = 6,
    CVRuleStartsWithCondition = 100,
    CVRuleContainsCondition = 101,
    CVRuleDoesNotContainCondition = 102,
    CVRuleEndsWithCondition = 103,
    CVRuleIsEmptyCondition = 200,
    CVRuleIsNotEmptyCondition = 201,
    CVRuleInTheLastCondition = 300,
    CVRuleIsYesterdayCondition = 302,
    CVRuleIsTodayCondition = 303,
};

// The relative-date conditions: a group with such a rule is recomputed at every change of day.
inline bool CVRuleIsRelativeDateCondition(unsigned condition)
{
    return condition >= CVRuleInTheLastCondition && condition <= CVRuleIsTodayCondition;
}

// Whether the value type compares text (ignoring case and diacritics).
inline bool CVRuleIsTextValueType(int valueType)
{
    return valueType == CVRuleStringValueType || valueType == CVRuleTextValueType || valueType == CVRuleTokenValueType
        || valueType == CVRuleTextContentValueType;
}

// One condition a field offers: its shown name and its code. The field owns its conditions.
class CVRuleCondition {
public:
    CVRuleCondition() = default;
    CVRuleCondition(const QString& name, unsigned conditionType)
        : m_name(name)
        , m_conditionType(conditionType)
    {
    }
    static CVRuleCondition conditionWithName(const QString& name, unsigned conditionType) { return {name, conditionType}; }

    // The conditions of each value type in the order they are offered; the first is a new rule's.
    static QList<CVRuleCondition> conditionsForStringValueType();
    static QList<CVRuleCondition> conditionsForDateValueType();
    static QList<CVRuleCondition> conditionsForListValueType();
    static QList<CVRuleCondition> conditionsForRatingValueType();
    static QList<CVRuleCondition> conditionsForTextValueType();
    static QList<CVRuleCondition> conditionsForTokenValueType();
    static QList<CVRuleCondition> conditionsForTextContentValueType();
    // The list of the value type, empty for a code without one.
    static QList<CVRuleCondition> conditionsForValueType(int valueType);

    const QString& name() const { return m_name; }
    unsigned conditionType() const { return m_conditionType; }
    const CVRuleField* field() const { return m_field; }
    void setField(const CVRuleField* field) { m_field = field; }

private:
    QString m_name;
    unsigned m_conditionType = 0;
    const CVRuleField* m_field = nullptr;
};
