#pragma once

#include "platform/store/Predicate.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

namespace platform {
class ManagedObject;
} // namespace platform

class CVRuleSet;

// A smart group's stored rule set (entity "RuleSet") with its rules ("RuleValue") and scope entries
// ("RuleGroupSetting"), and the forms it is evaluated in: one predicate over items for the rules on item
// values, a content-index term and a query on file texts for the content rules. Used on the thread of
// the set's context.
//
// The transient model the sheet edits is CVRuleField (the field table, createFields), CVRuleCondition (codes
// and the conditions of each value type), CVRuleValue, CVRuleGroupSetting and CVRuleSet; CVSavedRuleSet,
// CVSavedRuleValue and CVSavedRuleGroupSetting read and write the stored entities (plain managed objects, no
// classes of their own). The item predicate is built with constant expressions, so every value reaches SQL
// bound and the same predicate judges loaded objects. The stored model has no label relationship, no to-many
// flag and no scope order on rules: a label rule keeps the label's identifier in its archived "value" (so a
// deleted label is told apart from "None", and matches nothing until the rule is removed), and scope entries
// keep the order they were made in. Dates compare by whole local days (00:00:00.000 to 23:59:59.999); "is
// empty" also takes an empty text; a tag rule's tokens must all (or, negated, none) be among the item's tags,
// and "Tags is (not) empty" asks the tags themselves.
class CVSavedRuleSet {
public:
    // The rules in their order ("ruleOrder").
    static QList<platform::ManagedObject*> ruleValues(platform::ManagedObject* ruleSet);
    // The scope entries with a group, in the order they were saved.
    static QList<platform::ManagedObject*> groupSettings(platform::ManagedObject* ruleSet);
    static bool matchAll(platform::ManagedObject* ruleSet);

    // Replaces the stored rules and scope by the transient set's (the entire library is stored as no
    // entry). Saving is the caller's.
    static void takeValuesFromRuleSet(platform::ManagedObject* ruleSet, const CVRuleSet& transient);
    // The transient set of a stored one; an empty set matching any rule for none.
    static CVRuleSet ruleSetFromSavedRuleSet(platform::ManagedObject* ruleSet);

    // The rules on item values joined (AND for match all, OR otherwise); null when there is none.
    static platform::PredicatePtr libraryPredicate(platform::ManagedObject* ruleSet, const QDateTime& now);
    static bool searchesContent(platform::ManagedObject* ruleSet);
    // The content rules as one content-index term, and as one query string on file texts.
    static QString searchKitTerm(platform::ManagedObject* ruleSet);
    static QString metadataQueryString(platform::ManagedObject* ruleSet);
    // The label rules whose label was deleted.
    static QList<platform::ManagedObject*> rulesWithMissingLabels(platform::ManagedObject* ruleSet);

    // "<group> smart group rules".
    static QString name(platform::ManagedObject* ruleSet);
};
