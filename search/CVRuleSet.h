#pragma once

#include "search/CVRuleGroupSetting.h"
#include "search/CVRuleValue.h"

#include <QList>

#include <memory>

class CVSmartGroup;

// A smart group's rules and scope as the sheet edits them, apart from the stored rule set: made from
// it when the sheet opens and written back only when the user saves.
class CVRuleSet {
public:
    using RuleValuePtr = std::shared_ptr<CVRuleValue>;
    using GroupSettingPtr = std::shared_ptr<CVRuleGroupSetting>;

    const QList<RuleValuePtr>& ruleValues() const { return m_ruleValues; }
    void setRuleValues(const QList<RuleValuePtr>& values) { m_ruleValues = values; }
    void addRuleValue(const RuleValuePtr& value) { m_ruleValues << value; }
    void removeRuleValue(const RuleValuePtr& value) { m_ruleValues.removeAll(value); }

    const QList<GroupSettingPtr>& groupSettings() const { return m_groupSettings; }
    void setGroupSettings(const QList<GroupSettingPtr>& settings) { m_groupSettings = settings; }
    void addGroupSetting(const GroupSettingPtr& setting) { m_groupSettings << setting; }
    void removeGroupSetting(const GroupSettingPtr& setting) { m_groupSettings.removeAll(setting); }

    bool matchAll() const { return m_matchAll; }
    void setMatchAll(bool matchAll) { m_matchAll = matchAll; }
    CVSmartGroup* smartGroup() const { return m_smartGroup; }
    void setSmartGroup(CVSmartGroup* group) { m_smartGroup = group; }

private:
    QList<RuleValuePtr> m_ruleValues;
    QList<GroupSettingPtr> m_groupSettings;
    bool m_matchAll = false;
    CVSmartGroup* m_smartGroup = nullptr;
};
