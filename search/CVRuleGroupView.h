#pragma once

#include "platform/ui/view/View.h"

#include <QList>

#include <functional>
#include <memory>

class CVGroup;
class CVLibrary;
class CVRuleGroupItemView;
class CVRuleSet;

// The scope list of the smart-group sheet: one row per scope setting of the transient rule set (the
// entire library when it has none), 540 by 32 points, top down. Rows offer the library's plain groups,
// smart groups and folders (and the folders' children), never the group being edited, a smart group
// whose own scope holds it, or a group another row has.
class CVRuleGroupView : public platform::View {
    Q_OBJECT

public:
    explicit CVRuleGroupView(const QRectF& frame = QRectF());
    ~CVRuleGroupView() override;

    bool isFlipped() const override { return true; }
    void drawRect(const QRectF& dirtyRect) override;

    void setLibrary(CVLibrary* library) { m_library = library; }
    CVRuleSet* ruleSet() const { return m_ruleSet.get(); }
    // Does nothing for the set it has; adds an entire-library setting to a set without one, builds rows.
    void setRuleSet(std::shared_ptr<CVRuleSet> ruleSet);
    QList<CVRuleGroupItemView*> rows() const { return m_rows; }

    // The library's plain groups, smart groups and folders at the top level, but the one being edited,
    // by group order and then by name.
    QList<CVGroup*> topLevelGroups() const;
    // The group a new row takes, or null when every group is used.
    CVGroup* nextPossibleGroup() const;

    void addGroupAfterItemView(CVRuleGroupItemView* row);
    void removeGroupForItemView(CVRuleGroupItemView* row);
    void groupItemViewDidSelectGroup(CVRuleGroupItemView* row, CVGroup* group);
    bool groupItemViewCanSelectGroup(CVRuleGroupItemView* row, CVGroup* group) const;

    std::function<void(double delta)> heightDidChange;
    static double heightForSettingCount(qsizetype count) { return 32.0 * double(count) + 2.0; }

private:
    void rebuildRows();
    void layoutRows();
    void updateButtons();
    bool groupIsUsed(CVGroup* group) const;

    CVLibrary* m_library = nullptr;
    std::shared_ptr<CVRuleSet> m_ruleSet;
    QList<CVRuleGroupItemView*> m_rows;
};
