#pragma once

#include "platform/core/Object.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace platform {

// Posted with the undo manager as object (default notification centre, posting thread).
inline const QString UndoManagerCheckpointNotification = QStringLiteral("UndoManagerCheckpointNotification");
inline const QString UndoManagerDidOpenUndoGroupNotification =
    QStringLiteral("UndoManagerDidOpenUndoGroupNotification");
inline const QString UndoManagerDidUndoChangeNotification = QStringLiteral("UndoManagerDidUndoChangeNotification");
inline const QString UndoManagerDidRedoChangeNotification = QStringLiteral("UndoManagerDidRedoChangeNotification");

// Records how to reverse changes, grouped so that one undo reverses one user action.
//
// A registration names a target (the object the action works on, so its actions can be removed when it
// goes away) and the action. Registrations go into the open group; with groupsByEvent (the default) the
// first registration of an event-loop pass opens a group and the end of the pass closes it, so each user
// action is one group. Groups nest; a closed top-level group with no actions is dropped. While an undo
// runs, the registrations its actions make form the redo group, and while a redo runs, the undo group, so
// undo and redo alternate without the callers doing anything special.
//
// Checkpoints are posted when a group opens or closes and before an undo or redo; the did-open-group
// notification for every group opened with beginUndoGrouping (automatic ones included); did-undo and
// did-redo after the change. Used on one thread (the one that made it).
class UndoManager : public Object {
public:
    using Action = std::function<void()>;

    UndoManager();
    ~UndoManager() override;

    // Ignored while registration is disabled. Outside an undo or redo it empties the redo stack.
    void registerUndo(const void* target, Action action);
    // Names the group being recorded (the one an undo or redo is building, else the open top-level
    // group, else the last one closed); shown as "Undo <name>".
    void setActionName(const QString& name);
    QString undoActionName() const;
    QString redoActionName() const;

    bool canUndo() const;
    bool canRedo() const;
    // Reverses the last group; an open automatic group is closed first. Refused with a log line while an
    // explicitly opened group is open or another undo or redo runs.
    void undo();
    void redo();
    bool isUndoing() const { return m_undoing; }
    bool isRedoing() const { return m_redoing; }

    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const;
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool groupsByEvent) { m_groupsByEvent = groupsByEvent; }

    // Nested: each disable needs an enable.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disabledCount == 0; }

    // Empties both stacks and enables registration again.
    void removeAllActions();
    void removeAllActionsWithTarget(const void* target);
    // Whether an undo or redo (or the group being recorded) holds an action of target.
    bool hasActionsWithTarget(const void* target) const;
    // Names the top-level group registrations go to now (the open group, or the one an undo or redo is
    // building); 0 when none is open. It changes whenever another group takes registrations and when
    // actions are removed, so a caller may register one snapshot of a slot per group: undoing the group
    // runs its actions newest first, and the oldest snapshot is the one that stays.
    quint64 registrationGroup() const;

private:
    struct Group;
    struct Step {
        const void* target = nullptr;
        Action action;
        std::unique_ptr<Group> group;
    };
    struct Group {
        QString actionName;
        std::vector<Step> steps;
        bool isEmpty() const;
        void removeTarget(const void* target);
        bool hasTarget(const void* target) const;
    };
    using Stack = std::vector<std::unique_ptr<Group>>;

    void post(const QString& name);
    void run(Group& group);
    void reverse(Stack& from, Stack& to, bool undoing);
    void scheduleEventGroupEnd();
    void endEventGroup();

    Stack m_undoStack;
    Stack m_redoStack;
    // Groups being recorded, outermost first; while an undo or redo runs, the group it is building.
    Stack m_openGroups;
    Stack m_reversalGroups;
    int m_disabledCount = 0;
    quint64 m_groupCounter = 0;
    quint64 m_openGroupId = 0;     // the outermost open group's
    quint64 m_reversalGroupId = 0; // the group an undo or redo is building
    bool m_groupsByEvent = true;
    bool m_eventGroupOpen = false;
    bool m_undoing = false;
    bool m_redoing = false;
    std::unique_ptr<QObject> m_loopContext;
};

} // namespace platform
