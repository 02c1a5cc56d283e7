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
