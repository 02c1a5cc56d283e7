/*
 * Describes the fields a rule can test and supplies the starting values for new rules. Setting a
 * field's value type builds its conditions and ties them to the field, and list fields also get
 * parallel lists of values and names. The starting value then depends on both the value type and
 * the chosen condition.
 */
#include "search/CVRuleField.h"

#include "model/CVLabel.h"
#include "platform/core/Clock.h"
#include "platform/core/LocalizedString.h"
#include "platform/store/Predicate.h"
#include "util/StringExtensions.h"

#include <algorithm>

CVRuleField::CVRuleField(const QString& keyString, const QString& name, int valueType)
    : m_keyString(keyString)
    , m_name(name)
{
    setValueType(valueType);
}

std::shared_ptr<CVRuleField> CVRuleField::fieldWithKeyString(const QString& keyString, const QString& name, int valueType)
{
    return std::make_shared<CVRuleField>(keyString, name, valueType);
}

// Replaces the whole list, so condition pointers handed out earlier become invalid. Each condition
// points back to this field, which must therefore stay at its address; that is why fields are
// shared by pointer and cannot be copied.
void CVRuleField::setValueType(int valueType)
{
    m_valueType = valueType;
    m_conditions = CVRuleCondition::conditionsForValueType(valueType);
    for (CVRuleCondition& condition : m_conditions)
        condition.setField(this);
}

// Null when the value type does not offer the code, such as 300 for a rating. The pointer leads
// into this field's own list and lasts until the value type is set again.
const CVRuleCondition* CVRuleField::conditionForType(unsigned conditionType) const
{
    for (const CVRuleCondition& condition : m_conditions)
        if (condition.conditionType() == conditionType)
            return &condition;
    return nullptr;
}

QList<std::shared_ptr<CVRuleField>> CVRuleField::createFields(const QList<CVLabel*>& labels)
{
    using platform::localizedString;
    QList<std::shared_ptr<CVRuleField>> fields;
    // Returns the field just added, so that its list values or options can be set on the same
    // shared object.
    const auto add = [&](const char* key, const char* name, int type) {
        fields << fieldWithKeyString(QString::fromUtf8(key), localizedString(QString::fromUtf8(name)), type);
        return fields.last();
    };
    add("name", "Name", CVRuleStringValueType);
    add("filename", "Filename", CVRuleStringValueType);
    add("fileExtension", "File Extension", CVRuleStringValueType);
    {
        auto kind = add("itemType", "Kind", CVRuleListValueType);
        // Values and names are matched by position, so both lists must change together. The
        // numbers are not in sequence: 5 is "Movie" and 4 is "Sound".
        kind->setValueObjects({1, 2, 3, 5, 4, 6, 7});
        kind->setValueNames({localizedString(QStringLiteral("Note")), localizedString(QStringLiteral("Document")),
                             localizedString(QStringLiteral("Image")), localizedString(QStringLiteral("Movie")),
                             localizedString(QStringLiteral("Sound")), localizedString(QStringLiteral("Bookmark")),
                             localizedString(QStringLiteral("Web Page"))});
    }
    add("dateCreated", "Date Created", CVRuleDateValueType);
    add("dateModified", "Date Modified", CVRuleDateValueType);
    add("dateAdded", "Date Added", CVRuleDateValueType);
    {
        auto label = add("label", "Label", CVRuleListValueType);
        // Fills values and names together, so this field needs no separate lists as "Kind" does.
        label->setLabels(labels);
        label->setValuesAreBound(true);
        label->setValueNameKey(QStringLiteral("name"));
        label->setListDefaultIsNull(true);
        label->setSavedValueKey(QStringLiteral("label"));
    }
    add("rating", "Rating", CVRuleRatingValueType);
    add("comments", "Comments", CVRuleTextValueType);
    add("tags.name", "Tags", CVRuleTokenValueType)
        ->setBindingOptions({{QStringLiteral("NSValueTransformerName"), QStringLiteral("CVStringToArrayTransformer")}});
    add("content", "Content", CVRuleTextContentValueType);
    // Both flags offer the same two choices. True comes first and is thus the starting value of a
    // new rule.
    for (const char* key : {"isEncrypted", "isAlias"}) {
        auto flag = add(key, std::string_view(key) == "isEncrypted" ? "Encrypted" : "Linked", CVRuleListValueType);
        flag->setValueObjects({true, false});
        flag->setValueNames({localizedString(QStringLiteral("Yes")), localizedString(QStringLiteral("No"))});
    }
    return fields;
}

// Sorts a copy, leaving the caller's list as it was. Position 0 is the null value with the name
// "None" in both lists, and labels follow from 1. The lists are a snapshot: call this again when
// labels are added, removed or renamed.
void CVRuleField::setLabels(const QList<CVLabel*>& labels)
{
    QList<CVLabel*> sorted = labels;
    std::sort(sorted.begin(), sorted.end(), [](CVLabel* a, CVLabel* b) {
        return HSExtensions::filenameCompare(a->name(), b->name()) < 0;
    });
    QVariantList values{QVariant()};
    QStringList names{platform::localizedString(QStringLiteral("None"))};
    for (CVLabel* each : sorted) {
        values << platform::fromObject(each);
        names << each->name();
    }
    m_valueObjects = values;
    m_valueNames = names;
}

// The first value, or null when the list is empty or starts with null. "Kind" starts with 1, the
// label field with null.
QVariant CVRuleField::defaultValueForList() const
{
    if (m_listDefaultIsNull || m_valueObjects.isEmpty() || m_valueObjects.first().isNull())
        return QVariant();
    return m_valueObjects.first();
}

// Null matches only a null entry and is never passed to the comparison. So null is in the label
// field's list but not in that of "Kind".
bool CVRuleField::listContainsValue(const QVariant& value) const
{
    for (const QVariant& each : m_valueObjects)
        if (each.isNull() ? value.isNull() : (!value.isNull() && platform::Predicate::valuesEqual(each, value, 0)))
            return true;
    return false;
}

// The type of the result follows the condition as well as the field, so changing a rule's
// condition can call for a new value. A date rule goes from a point in time to the text "1d" when
// it switches to "is in the last".
QVariant CVRuleField::defaultValueForConditionType(unsigned conditionType) const
{
    switch (m_valueType) {
    case CVRuleStringValueType:
        return QString(QLatin1String(""));
    case CVRuleDateValueType:
        if (conditionType == CVRuleInTheLastCondition)
            return QStringLiteral("1d");
        // These two conditions name their day themselves and need no date from the user.
        if (conditionType == CVRuleIsYesterdayCondition || conditionType == CVRuleIsTodayCondition)
            return QString(QLatin1String(""));
        return platform::Clock::current().now();
    case CVRuleListValueType:
        return defaultValueForList();
    case CVRuleTextValueType:
        // Testing for emptiness has nothing to compare with, so the value is null.
        if (conditionType == CVRuleIsEmptyCondition || conditionType == CVRuleIsNotEmptyCondition)
            return QVariant();
        return QString(QLatin1String(""));
    // Rating, token and text content rules start with null, as do unknown value types.
    default:
        return QVariant();
    }
}
