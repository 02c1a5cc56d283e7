/*
 * Converts between a stored rule set and the transient one, and derives from the stored rules the
 * predicate, term and query that a search uses. Reading goes through ruleValues() and
 * groupSettings(), which drop deleted objects and fix the order, so the derived forms are built
 * from the same rules in the same sequence. Rules whose predicateType is 1 supply the content term
 * and query. A null rule set is accepted throughout and reads as one without rules or scope.
 */
#include "search/CVSavedRuleSet.h"

#include "model/CVGroup.h"
#include "model/CVSmartGroup.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVRuleSet.h"
#include "search/CVSavedRuleGroupSetting.h"
#include "search/CVSavedRuleValue.h"

#include <QStringList>

#include <algorithm>

namespace {

const QString RuleValuesKey = QStringLiteral("ruleValues");
const QString GroupSettingsKey = QStringLiteral("groupSettings");
const QString MatchAllKey = QStringLiteral("matchAll");
// Rules and scope entries both point back to their set under this key.
const QString RuleSetKey = QStringLiteral("ruleSet");
const QString RuleOrderKey = QStringLiteral("ruleOrder");

// Objects of one kind in the order they were made: saved ones by key, unsaved ones after them.
bool madeBefore(platform::ManagedObject* a, platform::ManagedObject* b)
{
    const platform::ManagedObjectID x = a->objectID();
    const platform::ManagedObjectID y = b->objectID();
    // Primary keys and temporary numbers are separate sequences and are not compared with each
    // other. Saved objects with keys 4 and 9 and an unsaved one numbered 1 sort as 4, 9, then the
    // unsaved one.
    if (x.isTemporaryID() != y.isTemporaryID())
        return !x.isTemporaryID();
    return x.isTemporaryID() ? x.temporaryNumber() < y.temporaryNumber() : x.primaryKey() < y.primaryKey();
}

} // namespace

QList<platform::ManagedObject*> CVSavedRuleSet::ruleValues(platform::ManagedObject* ruleSet)
{
    if (!ruleSet)
        return {};
    QList<platform::ManagedObject*> rules;
    for (platform::ManagedObject* rule : ruleSet->objectsForKey(RuleValuesKey))
        if (!rule->isDeleted())
            rules << rule;
    std::stable_sort(rules.begin(), rules.end(), [](platform::ManagedObject* a, platform::ManagedObject* b) {
        const int x = CVSavedRuleValue::ruleOrder(a);
        const int y = CVSavedRuleValue::ruleOrder(b);
        // Rules with the same order number fall back to the order they were made in, so the result
        // does not depend on how the relationship lists them.
        return x != y ? x < y : madeBefore(a, b);
    });
    return rules;
}

QList<platform::ManagedObject*> CVSavedRuleSet::groupSettings(platform::ManagedObject* ruleSet)
{
    if (!ruleSet)
        return {};
    QList<platform::ManagedObject*> settings;
    // An entry whose group was deleted is left out as well, since it no longer names anything to
    // search.
    for (platform::ManagedObject* setting : ruleSet->objectsForKey(GroupSettingsKey))
        if (!setting->isDeleted() && CVSavedRuleGroupSetting::group(setting))
            settings << setting;
    std::stable_sort(settings.begin(), settings.end(), madeBefore);
    return settings;
}

bool CVSavedRuleSet::matchAll(platform::ManagedObject* ruleSet)
{
    return ruleSet && ruleSet->valueForKey(MatchAllKey).toBool();
}

void CVSavedRuleSet::takeValuesFromRuleSet(platform::ManagedObject* ruleSet, const CVRuleSet& transient)
{
    // The set's own context is used for deleting and inserting, so a set that belongs to none is
    // left unchanged.
    platform::ManagedObjectContext* context = ruleSet ? ruleSet->managedObjectContext() : nullptr;
    if (!context)
        return;
    ruleSet->setValueForKey(transient.matchAll(), MatchAllKey);
    // The old rules are deleted before new ones are linked to the set; done afterwards, this loop
    // could find the new rules under the same key and delete them too.
    for (platform::ManagedObject* rule : ruleSet->objectsForKey(RuleValuesKey))
        context->deleteObject(rule);
    int order = 0;
    for (const CVRuleSet::RuleValuePtr& rule : transient.ruleValues()) {
        platform::ManagedObject* saved = CVSavedRuleValue::savedRuleValueFromRuleValue(*rule, context);
        // Numbering restarts at 0 and follows the transient list, which is the order ruleValues()
        // sorts by when the set is read again.
        saved->setValueForKey(order++, RuleOrderKey);
        saved->setManagedValueForKey(platform::fromObject(ruleSet), RuleSetKey);
    }
    for (platform::ManagedObject* setting : ruleSet->objectsForKey(GroupSettingsKey))
        context->deleteObject(setting);
    // Scope entries get no order number, so the sequence of insertion here is what groupSettings()
    // later sorts by.
    for (const CVRuleSet::GroupSettingPtr& setting : transient.groupSettings()) {
        if (!setting->group())
            continue;
        platform::ManagedObject* saved = CVSavedRuleGroupSetting::savedGroupSettingFromGroupSetting(*setting, context);
        saved->setManagedValueForKey(platform::fromObject(ruleSet), RuleSetKey);
    }
}

CVRuleSet CVSavedRuleSet::ruleSetFromSavedRuleSet(platform::ManagedObject* ruleSet)
{
    CVRuleSet result;
    if (!ruleSet)
        return result;
    result.setMatchAll(matchAll(ruleSet));
    result.setSmartGroup(dynamic_cast<CVSmartGroup*>(ruleSet->objectForKey(QStringLiteral("smartGroup"))));
    // Each stored rule is copied into a new transient object, so edits to it reach the store only
    // through takeValuesFromRuleSet().
    for (platform::ManagedObject* rule : ruleValues(ruleSet))
        result.addRuleValue(std::make_shared<CVRuleValue>(CVSavedRuleValue::ruleValueFromSavedRuleValue(rule)));
    for (platform::ManagedObject* setting : groupSettings(ruleSet))
        result.addGroupSetting(CVSavedRuleGroupSetting::groupSettingFromSavedGroupSetting(setting));
    return result;
}

platform::PredicatePtr CVSavedRuleSet::libraryPredicate(platform::ManagedObject* ruleSet, const QDateTime& now)
{
    QList<platform::PredicatePtr> predicates;
    // A rule that yields no predicate is skipped and does not count as true or false. Of three
    // rules with one such, match all joins the other two.
    for (platform::ManagedObject* rule : ruleValues(ruleSet))
        if (platform::PredicatePtr predicate = CVSavedRuleValue::predicate(rule, now))
            predicates << predicate;
    // Null tells the caller that no rule restricts items by predicate, which differs from a
    // predicate that matches nothing.
    if (predicates.isEmpty())
        return nullptr;
    // A single predicate needs no joining, and match all or any makes no difference to it.
    if (predicates.size() == 1)
        return predicates.first();
    return matchAll(ruleSet) ? platform::Predicate::andPredicate(predicates) : platform::Predicate::orPredicate(predicates);
}

bool CVSavedRuleSet::searchesContent(platform::ManagedObject* ruleSet)
{
    for (platform::ManagedObject* rule : ruleValues(ruleSet))
        if (CVSavedRuleValue::predicateType(rule) == 1)
            return true;
    return false;
}

QString CVSavedRuleSet::searchKitTerm(platform::ManagedObject* ruleSet)
{
    // One value alone goes through searchTermForValue. Several are put in parentheses and joined,
    // so "cat" and "dog" give "(cat) && (dog)" for match all and "(cat) || (dog)" otherwise. The
    // parentheses keep operators inside one value from binding to its neighbours. With no content
    // rule the result is a null string.
    QStringList values;
    for (platform::ManagedObject* rule : ruleValues(ruleSet))
        if (CVSavedRuleValue::predicateType(rule) == 1)
            values << CVSavedRuleValue::valueObject(rule).toString();
    if (values.isEmpty())
        return QString();
    if (values.size() == 1)
        return CVSavedRuleValue::searchTermForValue(values.first());
    for (QString& value : values)
        value = u'(' + value + u')';
    return values.join(matchAll(ruleSet) ? QStringLiteral(" && ") : QStringLiteral(" || "));
}

QString CVSavedRuleSet::metadataQueryString(platform::ManagedObject* ruleSet)
{
    QStringList parts;
    for (platform::ManagedObject* rule : ruleValues(ruleSet))
        if (CVSavedRuleValue::predicateType(rule) == 1)
            parts << CVSavedRuleValue::metadataQueryString(rule);
    // A single content rule gives its query with no operator added, and none gives an empty
    // string.
    return parts.join(matchAll(ruleSet) ? QStringLiteral(" && ") : QStringLiteral(" || "));
}

QList<platform::ManagedObject*> CVSavedRuleSet::rulesWithMissingLabels(platform::ManagedObject* ruleSet)
{
    QList<platform::ManagedObject*> missing;
    for (platform::ManagedObject* rule : ruleValues(ruleSet))
        if (CVSavedRuleValue::hasMissingLabel(rule))
            missing << rule;
    return missing;
}

QString CVSavedRuleSet::name(platform::ManagedObject* ruleSet)
{
    QString groupName;
    // A null set, a set without a smart group and a group with an empty name all end up with the
    // placeholder name below.
    if (platform::ManagedObject* group = ruleSet ? ruleSet->objectForKey(QStringLiteral("smartGroup")) : nullptr)
        groupName = group->valueForKey(QStringLiteral("name")).toString();
    if (groupName.isEmpty())
        groupName = platform::localizedString(QStringLiteral("Deleted Smart Group"));
    // The sentence is localized before the name is put in, so a translation can place the name
    // where its grammar needs it.
    return platform::formatString(platform::localizedString(QStringLiteral("%@ smart group rules")), groupName);
}
