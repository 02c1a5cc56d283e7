#pragma once

#include <memory>

class CVGroup;

// One scope entry of a rule set as the sheet edits it: a group or folder searched (none for the entire
// library) and, for a folder, whether its subfolders and the groups in them are searched too.
class CVRuleGroupSetting {
public:
    static std::shared_ptr<CVRuleGroupSetting> groupSettingWithGroup(CVGroup* group);

    CVGroup* group() const { return m_group; }
    // Ignores the group it has; a group that is no folder clears searchSubfolders.
    void setGroup(CVGroup* group);
    bool searchSubfolders() const { return m_searchSubfolders; }
    void setSearchSubfolders(bool search) { m_searchSubfolders = search; }
    // Only a folder has subfolders to search.
    bool canSearchSubfolders() const;

private:
    CVGroup* m_group = nullptr;
    bool m_searchSubfolders = false;
};
