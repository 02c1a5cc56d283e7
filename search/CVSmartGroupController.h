#pragma once

#include "platform/ui/control/TextFieldDelegate.h"
#include "platform/ui/window/WindowController.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace platform {
class Button;
class PopUpButton;
class TextField;
class Window;
} // namespace platform

class CVLibrary;
class CVRuleGroupView;
class CVRuleSet;
class CVRuleView;
class CVSmartGroup;

// The sheet in which the user names a smart group, chooses whether all or any rules must match, and edits
// its rules and its scope. It edits a transient copy of the stored rules and writes it back only on
// Save (a new smart group is made then), so Cancel leaves the library untouched. The group's members
// follow in the background after the save.
//
// Built in code; CVRuleView / CVRuleItemView are the rule rows, CVRuleGroupView / CVRuleGroupItemView the
// scope rows. The library window shows it through the groups list's smart-group editor for new and existing
// groups.
class CVSmartGroupController : public platform::WindowController, public platform::TextFieldDelegate {
    Q_OBJECT

public:
    // 1 after Save, 0 after Cancel.
    using DidEndHandler = std::function<void(CVSmartGroupController* controller, qint64 returnCode)>;

    CVSmartGroupController();
    ~CVSmartGroupController() override;

    // Opens the sheet on window (or as a window of its own without one) for group, or for a new smart
    // group of library when group is null.
    void showSheetForGroup(CVSmartGroup* group, CVLibrary* library, platform::Window* window, DidEndHandler handler = {});
    Q_INVOKABLE void save(QObject* sender);
    Q_INVOKABLE void cancel(QObject* sender);
    Q_INVOKABLE void setMatch(QObject* sender);

    const QString& groupName() const { return m_groupName; }
    void setGroupName(const QString& name);
    bool matchAll() const { return m_matchAll; }
    void setMatchAll(bool matchAll);
    bool canSave() const { return !m_groupName.isEmpty(); }
    CVSmartGroup* group() const { return m_group; }
    // The group Save made or wrote to.
    CVSmartGroup* savedGroup() const { return m_savedGroup; }
    CVRuleSet* ruleSet() const;
    CVRuleView* ruleView() const { return m_ruleView; }
    CVRuleGroupView* groupView() const { return m_groupView; }
    platform::TextField* nameField() const { return m_nameField; }

    void controlTextDidChange(platform::TextField* field) override;

protected:
    std::unique_ptr<platform::Window> makeWindow() override;

private:
    void endSheet(qint64 code);
    void relayout(double delta);
    void labelWillBeRemoved(platform::Object* label);
    void observeLabels(CVLibrary* library);
    void reloadLabels();
    QStringList tagCompletions(const QString& substring) const;

    CVSmartGroup* m_group = nullptr;
    CVSmartGroup* m_savedGroup = nullptr;
    CVLibrary* m_library = nullptr;
    QString m_groupName;
    bool m_matchAll = true;
    DidEndHandler m_handler;
    platform::TextField* m_nameField = nullptr;
    platform::PopUpButton* m_matchPopup = nullptr;
    platform::TextField* m_matchLabel = nullptr;
    platform::TextField* m_matchTrailer = nullptr;
    CVRuleView* m_ruleView = nullptr;
    CVRuleGroupView* m_groupView = nullptr;
    platform::Button* m_saveButton = nullptr;
    platform::Button* m_cancelButton = nullptr;
    platform::TextField* m_nameLabel = nullptr;
};
