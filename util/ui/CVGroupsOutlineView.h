#pragma once

#include "platform/ui/app/MenuItemValidation.h"
#include "util/ui/CVOutlineView.h"

namespace platform {
class Pasteboard;
}

class CVGroupsOutlineView;

// What the groups outline asks of its delegate beyond a source list's questions; every operation is
// optional and the outline behaves as without it when the delegate says it has none.
class CVGroupsOutlineViewDelegate : public CVOutlineViewDelegate {
public:
    // Command-I; answers whether the delegate has the operation.
    virtual bool outlineViewShowInfoWithEvent(CVGroupsOutlineView* outline, const platform::Event& event)
    {
        (void)outline, (void)event;
        return false;
    }
    // Copy, Cut and Paste with the general pasteboard: nothing when the delegate lacks them (the command
    // beeps and is disabled), else whether it can.
    virtual std::optional<bool> outlineViewCanCopySelectedItems(CVGroupsOutlineView* outline)
    {
        (void)outline;
        return std::nullopt;
    }
    virtual std::optional<bool> outlineViewCanCutSelectedItems(CVGroupsOutlineView* outline)
    {
        (void)outline;
        return std::nullopt;
    }
    virtual std::optional<bool> outlineViewCanPasteFromPasteboard(CVGroupsOutlineView* outline, platform::Pasteboard& pasteboard)
    {
        (void)outline, (void)pasteboard;
        return std::nullopt;
    }
    virtual void outlineViewCopySelectedItems(CVGroupsOutlineView* outline, platform::Pasteboard& pasteboard) { (void)outline, (void)pasteboard; }
    virtual void outlineViewCutSelectedItems(CVGroupsOutlineView* outline, platform::Pasteboard& pasteboard) { (void)outline, (void)pasteboard; }
    virtual void outlineViewPasteFromPasteboard(CVGroupsOutlineView* outline, platform::Pasteboard& pasteboard) { (void)outline, (void)pasteboard; }
};

// The outline of the groups list: Command-I asks for the group inspector, a dragged group offers move and
// delete inside the program and copy and delete outside it, and Copy, Cut and Paste go to the delegate
// (disabled, and a beep, when it has none of them).
class CVGroupsOutlineView : public CVOutlineView, public platform::MenuItemValidation {
    Q_OBJECT

public:
    explicit CVGroupsOutlineView(QWidget* parent = nullptr);

    CVGroupsOutlineViewDelegate* groupsDelegate() const { return m_groupsDelegate; }
    void setGroupsDelegate(CVGroupsOutlineViewDelegate* delegate);

    bool keyDown(const platform::Event& event) override;
    unsigned draggingSourceOperationMaskForLocal(bool local) const override;
    Q_INVOKABLE void copy(QObject* sender);
    Q_INVOKABLE void cut(QObject* sender);
    Q_INVOKABLE void paste(QObject* sender);
    bool validateMenuItem(platform::MenuItem* item) override;

private:
    CVGroupsOutlineViewDelegate* m_groupsDelegate = nullptr;
};
