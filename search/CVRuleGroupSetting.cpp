/*
 * Holds one searched group and its subfolder flag, where the flag can outlast a change of group
 * only if the new group is a CVFolder.
 */
#include "search/CVRuleGroupSetting.h"

#include "model/CVFolder.h"

std::shared_ptr<CVRuleGroupSetting> CVRuleGroupSetting::groupSettingWithGroup(CVGroup* group)
{
    auto setting = std::make_shared<CVRuleGroupSetting>();
    setting->setGroup(group);
    return setting;
}

void CVRuleGroupSetting::setGroup(CVGroup* group)
{
    if (group == m_group)
        return;
    m_group = group;
    // The group is stored first because the test looks at the new one. Null is no folder either,
    // so choosing the entire library clears the flag; going from folder to folder keeps it.
    if (!canSearchSubfolders())
        m_searchSubfolders = false;
}

bool CVRuleGroupSetting::canSearchSubfolders() const
{
    return dynamic_cast<CVFolder*>(m_group) != nullptr;
}
