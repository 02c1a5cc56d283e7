/*
 * Builds the lists of conditions a rule can offer, one list per value type, each pairing a
 * localized name with a numeric code. A value type number selects its list through one switch. The
 * conditions leave here without a field; the field that takes them sets itself as owner.
 */
#include "search/CVRuleCondition.h"

#include "platform/core/LocalizedString.h"

namespace {

// The English phrase is the key for the localized name, looked up at each call. The numbers must
// match CVRuleConditionType, since rules store them.
QList<CVRuleCondition> conditions(std::initializer_list<std::pair<const char*, unsigned>> list)
{
    QList<CVRuleCondition> result;
    for (const auto& [name, code] : list)
        result << CVRuleCondition(platform::localizedString(QString::fromUtf8(name)), code);
    return result;
}

} // namespace

QList<CVRuleCondition> CVRuleCondition::conditionsForStringValueType()
{
    return conditions({{"is", 3}, {"is not", 4}, {"contains", 101}, {"does not contain", 102}, {"starts with", 100}, {"ends with", 103}});
}

// The list order is for display and differs from the code order. The last three are the relative
// dates, which lie in the range tested by CVRuleIsRelativeDateCondition.
QList<CVRuleCondition> CVRuleCondition::conditionsForDateValueType()
{
    return conditions({{"is", 3},
                       {"is not", 4},
                       {"is on or before", 2},
                       {"is before", 1},
                       {"is on or after", 5},
                       {"is after", 6},
                       {"is in the last", 300},
                       {"is today", 303},
                       {"is yesterday", 302}});
}

QList<CVRuleCondition> CVRuleCondition::conditionsForListValueType()
{
    return conditions({{"is", 3}, {"is not", 4}});
}

// Shares codes with dates under other names: 5 is "is on or after" there and "is greater than or
// equal to" here.
QList<CVRuleCondition> CVRuleCondition::conditionsForRatingValueType()
{
    return conditions({{"is", 3},
                       {"is not", 4},
                       {"is less than", 1},
                       {"is less than or equal to", 2},
                       {"is greater than", 6},
                       {"is greater than or equal to", 5}});
}

QList<CVRuleCondition> CVRuleCondition::conditionsForTextValueType()
{
    return conditions({{"contains", 101}, {"does not contain", 102}, {"is empty", 200}, {"is not empty", 201}});
}

QList<CVRuleCondition> CVRuleCondition::conditionsForTokenValueType()
{
    return conditionsForTextValueType();
}

QList<CVRuleCondition> CVRuleCondition::conditionsForTextContentValueType()
{
    return conditions({{"contains", 101}, {"does not contain", 102}});
}

// Takes a plain integer because rules store it so. Numbers without a type, such as 3 or 5, give an
// empty list.
QList<CVRuleCondition> CVRuleCondition::conditionsForValueType(int valueType)
{
    switch (valueType) {
    case CVRuleStringValueType:
        return conditionsForStringValueType();
    case CVRuleDateValueType:
        return conditionsForDateValueType();
    case CVRuleListValueType:
        return conditionsForListValueType();
    case CVRuleRatingValueType:
        return conditionsForRatingValueType();
    case CVRuleTextValueType:
        return conditionsForTextValueType();
    case CVRuleTokenValueType:
        return conditionsForTokenValueType();
    case CVRuleTextContentValueType:
        return conditionsForTextContentValueType();
    default:
        return {};
    }
}
