#pragma once

#include "platform/ui/view/View.h"

#include <QPointer>

#include <memory>

namespace platform {
class Button;
class PopUpButton;
class TextField;
} // namespace platform

class CVGroup;
class CVRuleGroupSetting;
class CVRuleGroupView;

// One scope row of the smart-group sheet: "Search:" on the top row, the group or folder searched (or the
// entire library), "Include Subfolders and Groups" for a folder, and the buttons that add a row below
// and remove this one.
class CVRuleGroupItemView : public platform::View {
    Q_OBJECT

public:
    explicit CVRuleGroupItemView(const QRectF& frame);
    ~CVRuleGroupItemView() override;

    bool isFlipped() const override { return true; }
    void drawRect(const QRectF& dirtyRect) override;

    CVRuleGroupView* groupView() const { return m_groupView; }
    void setGroupView(CVRuleGroupView* view) { m_groupView = view; }
    const std::shared_ptr<CVRuleGroupSetting>& groupSetting() const { return m_groupSetting; }
    // Keeps the setting and builds the group pop-up anew.
    void setGroupSetting(const std::shared_ptr<CVRuleGroupSetting>& setting);

    bool canAdd() const { return m_canAdd; }
    void setCanAdd(bool canAdd);
    bool canRemove() const { return m_canRemove; }
    void setCanRemove(bool canRemove);
    bool showSearchText() const { return m_showSearchText; }
    void setShowSearchText(bool show);

    platform::PopUpButton* groupPopup() const { return m_groupPopup; }
    platform::Button* subfoldersCheckbox() const { return m_subfolders; }
    platform::Button* addButton() const { return m_addButton; }
    platform::Button* removeButton() const { return m_removeButton; }

    Q_INVOKABLE void setGroup(QObject* sender);
    Q_INVOKABLE void setSearchSubfolders(QObject* sender);
    Q_INVOKABLE void addGroup(QObject* sender);
    Q_INVOKABLE void removeGroup(QObject* sender);

    // The group chosen as the user would choose it (null: the entire library).
    void chooseGroup(CVGroup* group);

private:
    void rebuildPopup();
    void updateCheckbox();

    QPointer<CVRuleGroupView> m_groupView;
    std::shared_ptr<CVRuleGroupSetting> m_groupSetting;
    platform::TextField* m_searchLabel = nullptr;
    platform::PopUpButton* m_groupPopup = nullptr;
    platform::Button* m_subfolders = nullptr;
    platform::Button* m_addButton = nullptr;
    platform::Button* m_removeButton = nullptr;
    bool m_canAdd = false;
    bool m_canRemove = false;
    bool m_showSearchText = false;
};
