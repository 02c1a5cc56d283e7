/*
 * Copies one scope entry between its transient form and a managed object, in both directions. A
 * new stored entry is not yet tied to a rule set; CVSavedRuleSet::takeValuesFromRuleSet sets that
 * link after the entry is made.
 */
#include "search/CVSavedRuleGroupSetting.h"

#include "model/CVGroup.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVRuleGroupSetting.h"

namespace {
const QString GroupKey = QStringLiteral("group");
const QString SearchSubfoldersKey = QStringLiteral("searchSubfolders");
} // namespace

platform::ManagedObject* CVSavedRuleGroupSetting::savedGroupSettingFromGroupSetting(const CVRuleGroupSetting& setting,
                                                                                    platform::ManagedObjectContext* context)
{
    // Without a context there is nowhere to insert the entry, so the caller gets null.
    if (!context)
        return nullptr;
    platform::ManagedObject* saved = context->insertNewObjectForEntityForName(QStringLiteral("RuleGroupSetting"));
    saved->setManagedValueForKey(platform::fromObject(setting.group()), GroupKey);
    saved->setValueForKey(setting.searchSubfolders(), SearchSubfoldersKey);
    return saved;
}

std::shared_ptr<CVRuleGroupSetting> CVSavedRuleGroupSetting::groupSettingFromSavedGroupSetting(platform::ManagedObject* setting)
{
    auto result = CVRuleGroupSetting::groupSettingWithGroup(group(setting));
    result->setSearchSubfolders(searchSubfolders(setting));
    return result;
}

CVGroup* CVSavedRuleGroupSetting::group(platform::ManagedObject* setting)
{
    auto* group = dynamic_cast<CVGroup*>(setting->objectForKey(GroupKey));
    // The cast gives null for a missing object or one of another class, and a deleted group counts
    // as missing too. CVSavedRuleSet::groupSettings relies on this to leave out entries whose
    // group is gone.
    return group && !group->isDeleted() ? group : nullptr;
}

bool CVSavedRuleGroupSetting::searchSubfolders(platform::ManagedObject* setting)
{
    return setting->valueForKey(SearchSubfoldersKey).toBool();
}
