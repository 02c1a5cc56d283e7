#pragma once

#include "platform/store/Predicate.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace platform {
class ManagedObject;
class ManagedObjectContext;
} // namespace platform

class CVRuleValue;

// One stored rule (entity "RuleValue"): its field key, condition, value type and value, kept as a
// keyed archive in "value". A label rule ("savedValueKey" "label") keeps the label's identifier there,
// so a rule whose label was deleted is told apart from a rule on "None" (no label, no value). These
// functions read and write the stored object; they are used on the thread of its context.
class CVSavedRuleValue {
public:
    static inline const QString EntityName = QStringLiteral("RuleValue");
    static inline const QString LabelValueKey = QStringLiteral("label");
    static inline const QString ContentKey = QStringLiteral("content");

    // A new stored rule in context with the transient rule's key, condition, value type, saved value
    // key and value (not yet in a set).
    static platform::ManagedObject* savedRuleValueFromRuleValue(const CVRuleValue& rule, platform::ManagedObjectContext* context);
    // The transient form of a stored rule.
    static CVRuleValue ruleValueFromSavedRuleValue(platform::ManagedObject* rule);

    // The key, with the old "tagsString" read as "tags.name".
    static QString keyString(platform::ManagedObject* rule);
    static unsigned conditionType(platform::ManagedObject* rule);
    static int valueType(platform::ManagedObject* rule);
    static int ruleOrder(platform::ManagedObject* rule);
    // The rule's value: the unarchived "value", or for a label rule the label of its context (null for
    // "None" and for a label that no longer exists).
    static QVariant valueObject(platform::ManagedObject* rule);
    static void setValueObject(platform::ManagedObject* rule, const QVariant& value);
    // A label rule whose label was deleted: it names a label its context no longer has.
    static bool hasMissingLabel(platform::ManagedObject* rule);
    // The identifier a label rule keeps, empty for "None" and other rules.
    static QString labelIdentifier(platform::ManagedObject* rule);

    // 1 for the content rules (matched through the content indexes), 0 for the rules on item values.
    static int predicateType(platform::ManagedObject* rule);
    // The comparison on items for a rule of type 0; null for content rules. A rule whose label was
    // deleted matches nothing. Relative dates are taken from now.
    static platform::PredicatePtr predicate(platform::ManagedObject* rule, const QDateTime& now);
    static platform::PredicatePtr predicateForRule(const QString& keyString, unsigned conditionType, int valueType,
                                                   const QVariant& value, bool keyIsToManyRelationship,
                                                   const QDateTime& now);

    // The query on the text of files for one content rule, in the desktop metadata query syntax.
    static QString metadataQueryString(platform::ManagedObject* rule);
    static QString metadataQueryStringForValue(const QString& value, unsigned conditionType);
    // The content-index term for one value: wrapped in "*" unless it uses the index's own syntax.
    static QString searchTermForValue(const QString& value);

    // "<group> smart group rule <order + 1>".
    static QString name(platform::ManagedObject* rule);
};
