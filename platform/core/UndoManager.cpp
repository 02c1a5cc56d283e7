/*
 * Keeps undo and redo history as two stacks of closed groups, whose steps are stored in the order
 * they were registered. Registrations fill the innermost open group; closing a group folds it into
 * its parent or, at the top level, moves it onto the undo stack. undo() and redo() share
 * reverse(), which pops a group, runs its actions backwards and collects what they register in a
 * separate set of groups bound for the opposite stack. The m_undoing and m_redoing flags choose
 * which set the recording methods use, so they must cover the whole run of the actions.
 */
#include "platform/core/UndoManager.h"

#include "platform/core/NotificationCenter.h"

#include <QObject>

#include <cstdio>
#include <exception>

namespace platform {

// A name is not content, and neither is a nested group without an action at any depth, so a group
// that was only named is still dropped.
bool UndoManager::Group::isEmpty() const
{
    for (const Step& step : steps)
        if (step.action || (step.group && !step.group->isEmpty()))
            return false;
    return true;
}

// A step that wraps a nested group has a null target, so the group is tested first and searched
// inside; it goes once no action is left in it.
void UndoManager::Group::removeTarget(const void* target)
{
    std::erase_if(steps, [target](Step& step) {
        if (step.group) {
            step.group->removeTarget(target);
            return step.group->isEmpty();
        }
        return step.target == target;
    });
}

bool UndoManager::Group::hasTarget(const void* target) const
{
    for (const Step& step : steps) {
        if (step.group ? step.group->hasTarget(target) : step.target == target)
            return true;
    }
    return false;
}

// The context object belongs to the constructing thread, so the queued end-of-event call runs on
// that thread's loop.
UndoManager::UndoManager()
    : m_loopContext(std::make_unique<QObject>())
{
}

// Defined here because the header only forward-declares QObject. Destroying the context object
// also drops a queued endEventGroup() call, which captures this.
UndoManager::~UndoManager() = default;

void UndoManager::post(const QString& name)
{
    NotificationCenter::defaultCenter().postNotificationName(name, this);
}

void UndoManager::registerUndo(const void* target, Action action)
{
    if (!isUndoRegistrationEnabled() || !action)
        return;
    // Returns before the clear below: the redo stack has to survive an undo or redo.
    if (m_undoing || m_redoing) {
        m_reversalGroups.back()->steps.push_back(Step { target, std::move(action), nullptr });
        return;
    }
    if (m_openGroups.empty()) {
        if (!m_groupsByEvent) {
            std::fprintf(stderr, "UndoManager: undo not registered, no group is open\n");
            return;
        }
        beginUndoGrouping();
        m_eventGroupOpen = true;
        scheduleEventGroupEnd();
    }
    // The redo actions expect the state before this change, so they can no longer be replayed.
    m_redoStack.clear();
    m_openGroups.back()->steps.push_back(Step { target, std::move(action), nullptr });
}

// Queued rather than called directly, so the group stays open for later registrations until
// control returns to the event loop.
void UndoManager::scheduleEventGroupEnd()
{
    QMetaObject::invokeMethod(
        m_loopContext.get(), [this] { endEventGroup(); }, Qt::QueuedConnection);
}

void UndoManager::endEventGroup()
{
    // The group may have been closed before this queued call arrived, for example by undo(); the
    // flag is then clear.
    if (!m_eventGroupOpen)
        return;
    if (m_openGroups.size() != 1) {
        // Someone opened a group inside the event's group and has not closed it yet: wait for them.
        if (!m_openGroups.empty()) {
            // The event's own group is left out of the count: with three groups open the log says
            // 2. The check is then queued again for a later pass.
            std::fprintf(stderr, "UndoManager: %d undo groups still open at the end of the event\n",
                         int(m_openGroups.size()) - 1);
            scheduleEventGroupEnd();
        } else {
            m_eventGroupOpen = false;
        }
        return;
    }
    endUndoGrouping();
}

void UndoManager::beginUndoGrouping()
{
    if (m_undoing || m_redoing) {
        // A nested group inside what an undo records; no notifications, it is part of the undo.
        m_reversalGroups.push_back(std::make_unique<Group>());
        return;
    }
    post(UndoManagerCheckpointNotification);
    if (m_openGroups.empty())
        m_openGroupId = ++m_groupCounter;
    // Only an outermost group takes a new id, so nesting does not change what registrationGroup()
    // returns.
    m_openGroups.push_back(std::make_unique<Group>());
    post(UndoManagerDidOpenUndoGroupNotification);
}

void UndoManager::endUndoGrouping()
{
    if (m_undoing || m_redoing) {
        // The first reversal group belongs to reverse(), which takes it off itself, so an action
        // can close only groups opened during the run.
        if (m_reversalGroups.size() < 2) {
            std::fprintf(stderr, "UndoManager: endUndoGrouping without a matching beginUndoGrouping\n");
            return;
        }
        std::unique_ptr<Group> group = std::move(m_reversalGroups.back());
        m_reversalGroups.pop_back();
        if (!group->isEmpty())
            m_reversalGroups.back()->steps.push_back(Step { nullptr, {}, std::move(group) });
        return;
    }
    if (m_openGroups.empty()) {
        std::fprintf(stderr, "UndoManager: endUndoGrouping without a matching beginUndoGrouping\n");
        return;
    }
    post(UndoManagerCheckpointNotification);
    std::unique_ptr<Group> group = std::move(m_openGroups.back());
    m_openGroups.pop_back();
    if (m_openGroups.empty()) {
        m_eventGroupOpen = false;
        if (!group->isEmpty())
            m_undoStack.push_back(std::move(group));
    } else if (!group->isEmpty()) {
        // The whole group becomes one step, so undoing the parent reverses the nested actions at
        // the point where their group closed.
        m_openGroups.back()->steps.push_back(Step { nullptr, {}, std::move(group) });
    }
}

int UndoManager::groupingLevel() const
{
    return int((m_undoing || m_redoing) ? m_reversalGroups.size() : m_openGroups.size());
}

// Called inside a nested group, this still names the outermost one, because the name getters read
// only top-level groups.
void UndoManager::setActionName(const QString& name)
{
    if (m_undoing || m_redoing) {
        if (!m_reversalGroups.empty())
            m_reversalGroups.front()->actionName = name;
    } else if (!m_openGroups.empty()) {
        m_openGroups.front()->actionName = name;
    } else if (!m_undoStack.empty()) {
        m_undoStack.back()->actionName = name;
    }
}

QString UndoManager::undoActionName() const
{
    if (!m_openGroups.empty() && !m_openGroups.front()->isEmpty())
        return m_openGroups.front()->actionName;
    return m_undoStack.empty() ? QString() : m_undoStack.back()->actionName;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back()->actionName;
}

bool UndoManager::canUndo() const
{
    if (!m_openGroups.empty() && !m_openGroups.front()->isEmpty())
        return true;
    return !m_undoStack.empty();
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

// Recurses into a nested group at its place in the order: steps A, [B, C], D run as D, C, B, A.
void UndoManager::run(Group& group)
{
    // Last registered, first reversed.
    for (auto it = group.steps.rbegin(); it != group.steps.rend(); ++it) {
        if (it->group) {
            run(*it->group);
            continue;
        }
        // Caught per step, so the remaining steps still run and reverse() gets to clear its flag.
        // A flag left set would make later undo and redo calls refuse.
        try {
            it->action();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "UndoManager: exception in an undo action: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "UndoManager: exception in an undo action\n");
        }
    }
}

// The from stack must not be empty; undo() and redo() check that first.
void UndoManager::reverse(Stack& from, Stack& to, bool undoing)
{
    // Held locally while it runs, so an action that empties the stacks cannot destroy the group
    // under it.
    std::unique_ptr<Group> group = std::move(from.back());
    from.pop_back();
    (undoing ? m_undoing : m_redoing) = true;
    m_reversalGroupId = ++m_groupCounter;
    m_reversalGroups.push_back(std::make_unique<Group>());
    // The name is carried over so that redo shows the same one as undo; an action may replace it
    // with setActionName().
    m_reversalGroups.back()->actionName = group->actionName;
    run(*group);
    // Groups an action left open belong to what it recorded.
    while (m_reversalGroups.size() > 1)
        endUndoGrouping();
    // The loop above needs the flag still set, so that endUndoGrouping() folds the reversal groups
    // until just the first is left. If the actions registered nothing, nothing is pushed and the
    // change cannot be reversed back.
    std::unique_ptr<Group> recorded = std::move(m_reversalGroups.back());
    m_reversalGroups.clear();
    (undoing ? m_undoing : m_redoing) = false;
    if (!recorded->isEmpty())
        to.push_back(std::move(recorded));
}

void UndoManager::undo()
{
    if (m_undoing || m_redoing) {
        std::fprintf(stderr, "UndoManager: undo refused while an undo or redo runs\n");
        return;
    }
    // Closing the automatic group early lets undo() reverse changes made in the same event-loop
    // pass.
    if (m_openGroups.size() == 1 && m_eventGroupOpen)
        endUndoGrouping();
    if (!m_openGroups.empty()) {
        std::fprintf(stderr, "UndoManager: undo refused, %d undo groups are open\n", int(m_openGroups.size()));
        return;
    }
    if (m_undoStack.empty())
        return;
    post(UndoManagerCheckpointNotification);
    reverse(m_undoStack, m_redoStack, true);
    post(UndoManagerDidUndoChangeNotification);
}

void UndoManager::redo()
{
    if (m_undoing || m_redoing) {
        std::fprintf(stderr, "UndoManager: redo refused while an undo or redo runs\n");
        return;
    }
    if (m_openGroups.size() == 1 && m_eventGroupOpen)
        endUndoGrouping();
    if (!m_openGroups.empty()) {
        std::fprintf(stderr, "UndoManager: redo refused, %d undo groups are open\n", int(m_openGroups.size()));
        return;
    }
    if (m_redoStack.empty())
        return;
    post(UndoManagerCheckpointNotification);
    reverse(m_redoStack, m_undoStack, false);
    post(UndoManagerDidRedoChangeNotification);
}

void UndoManager::disableUndoRegistration()
{
    ++m_disabledCount;
}

void UndoManager::enableUndoRegistration()
{
    // Keeps the count from going below 0, which would read as disabled.
    if (m_disabledCount == 0) {
        std::fprintf(stderr, "UndoManager: enableUndoRegistration without a matching disableUndoRegistration\n");
        return;
    }
    --m_disabledCount;
}

// Open groups lose their steps but stay open, so the endUndoGrouping() calls still to come find
// their match.
void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    for (std::unique_ptr<Group>& group : m_openGroups)
        group->steps.clear();
    m_disabledCount = 0;
    m_openGroupId = ++m_groupCounter;
    m_reversalGroupId = ++m_groupCounter;
}

void UndoManager::removeAllActionsWithTarget(const void* target)
{
    // Both ids change even if the target has no action: with the counter at 7 they become 8 and 9.
    // A caller that remembers an id then knows to register its snapshot again.
    m_openGroupId = ++m_groupCounter;
    m_reversalGroupId = ++m_groupCounter;
    for (Stack* stack : { &m_undoStack, &m_redoStack }) {
        for (std::unique_ptr<Group>& group : *stack)
            group->removeTarget(target);
        // An emptied group would make canUndo() or canRedo() promise a step that does nothing.
        // Open groups are kept, since they may still be filled and must be closed.
        std::erase_if(*stack, [](const std::unique_ptr<Group>& group) { return group->isEmpty(); });
    }
    for (std::unique_ptr<Group>& group : m_openGroups)
        group->removeTarget(target);
}

bool UndoManager::hasActionsWithTarget(const void* target) const
{
    for (const Stack* stack : { &m_undoStack, &m_redoStack, &m_openGroups, &m_reversalGroups }) {
        for (const std::unique_ptr<Group>& group : *stack) {
            if (group->hasTarget(target))
                return true;
        }
    }
    return false;
}

// Ids come from a counter incremented before use, so they start at 1 and 0 is free to mean no
// group.
quint64 UndoManager::registrationGroup() const
{
    if (m_undoing || m_redoing)
        return m_reversalGroups.empty() ? 0 : m_reversalGroupId;
    return m_openGroups.empty() ? 0 : m_openGroupId;
}

} // namespace platform
