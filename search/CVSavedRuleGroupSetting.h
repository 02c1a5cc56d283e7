#pragma once

#include <memory>

namespace platform {
class ManagedObject;
class ManagedObjectContext;
} // namespace platform

class CVGroup;
class CVRuleGroupSetting;

// One stored scope entry of a rule set (entity "RuleGroupSetting"): a group or folder searched and,
// for a folder, whether its subfolders and the groups in them are searched too.
class CVSavedRuleGroupSetting {
public:
    // A new stored entry in context with the transient entry's group and subfolder choice.
    static platform::ManagedObject* savedGroupSettingFromGroupSetting(const CVRuleGroupSetting& setting,
                                                                      platform::ManagedObjectContext* context);
    static std::shared_ptr<CVRuleGroupSetting> groupSettingFromSavedGroupSetting(platform::ManagedObject* setting);
    static CVGroup* group(platform::ManagedObject* setting);
    static bool searchSubfolders(platform::ManagedObject* setting);
};
