/*
 * Turns Copy, Cut, Paste and Command-I into calls on the delegate; the outline itself moves no
 * data. Each editing command first asks whether it can run, then runs or beeps, and
 * validateMenuItem puts the same questions, so menu and command follow one rule. The delegate must
 * be set through setGroupsDelegate, which also feeds the base class.
 */
#include "util/ui/CVGroupsOutlineView.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"

using namespace platform;

CVGroupsOutlineView::CVGroupsOutlineView(QWidget* parent) : CVOutlineView(parent) {}

void CVGroupsOutlineView::setGroupsDelegate(CVGroupsOutlineViewDelegate* delegate)
{
    // Both pointers must name the same object, since the base class keeps its own for the
    // source-list questions. This pointer does not own the delegate.
    m_groupsDelegate = delegate;
    setDelegate(delegate);
}

bool CVGroupsOutlineView::keyDown(const Event& event)
{
    if ((event.modifierFlags() & Event::CommandKeyMask) && event.charactersIgnoringModifiers() == QStringLiteral("i")) {
        if (m_groupsDelegate)
            m_groupsDelegate->outlineViewShowInfoWithEvent(this, event);
        // Command-I counts as handled even without a delegate, and the delegate's answer is not
        // looked at.
        return true;
    }
    return CVOutlineView::keyDown(event);
}

unsigned CVGroupsOutlineView::draggingSourceOperationMaskForLocal(bool local) const
{
    return local ? DragOperation::Move | DragOperation::Delete : DragOperation::Copy | DragOperation::Delete;
}

void CVGroupsOutlineView::copy(QObject*)
{
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    // No answer and a refusal both become false, so either one beeps.
    if (m_groupsDelegate && m_groupsDelegate->outlineViewCanCopySelectedItems(this).value_or(false))
        m_groupsDelegate->outlineViewCopySelectedItems(this, pasteboard);
    else
        Application::sharedApplication().beep();
}

void CVGroupsOutlineView::cut(QObject*)
{
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    if (m_groupsDelegate && m_groupsDelegate->outlineViewCanCutSelectedItems(this).value_or(false))
        m_groupsDelegate->outlineViewCutSelectedItems(this, pasteboard);
    else
        Application::sharedApplication().beep();
}

void CVGroupsOutlineView::paste(QObject*)
{
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    // The question and the paste get the same pasteboard, as the answer may depend on what it
    // holds.
    if (m_groupsDelegate && m_groupsDelegate->outlineViewCanPasteFromPasteboard(this, pasteboard).value_or(false))
        m_groupsDelegate->outlineViewPasteFromPasteboard(this, pasteboard);
    else
        Application::sharedApplication().beep();
}

bool CVGroupsOutlineView::validateMenuItem(MenuItem* item)
{
    // A null item yields an empty action, which matches none of the three commands and so counts
    // as enabled.
    const QString action = item ? item->action() : QString();
    std::optional<bool> answer;
    if (action == QStringLiteral("copy:"))
        answer = m_groupsDelegate ? m_groupsDelegate->outlineViewCanCopySelectedItems(this) : std::nullopt;
    else if (action == QStringLiteral("cut:"))
        answer = m_groupsDelegate ? m_groupsDelegate->outlineViewCanCutSelectedItems(this) : std::nullopt;
    else if (action == QStringLiteral("paste:"))
        answer = m_groupsDelegate ? m_groupsDelegate->outlineViewCanPasteFromPasteboard(this, Pasteboard::generalPasteboard()) : std::nullopt;
    else
        return true;
    return answer.value_or(false);
}
