#pragma once

#include "platform/core/Object.h"
#include "platform/ui/app/MenuItemValidation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class CVFolder;
class CVGroup;
class CVLibrary;
class CVLibraryItemsController;
class CVSourceHeaderView;
class QWidget;

namespace platform {
class ManagedObjectContext;
class Window;
}

// The base of the library window's two source lists (the groups list and the tags list): the selection
// whose items the items pane shows, saved in the library at every change; the group commands both lists
// offer (remove with its confirmation, empty the trash, reveal, copy a group link) and their validation;
// and the hooks each list fills in for its own outline. Main thread only; changes go to the library's
// main context and are saved by the library's automatic save.
//
// The selection is selectedGroups (observable; selectedGroup its first; equal lists change nothing).
// removeGroup continues in removeGroupAlertDidEnd and, after the list's row effect
// (showRemoveAnimationForGroup; the groups list plays it and goes on at once), in removeGroupAnimationDidEnd;
// tags end in the tags list's two hooks, never deleted by the base. A folder in the trash is deleted from the
// disk through the file manager (only inside the trash's directory); when that fails the error is shown and
// nothing changes. emptyTrash always asks, closes the trashed items' tabs unsaved and empties the trash
// folder. A folder whose directory has vanished is removed without a question, with its subfolders; items
// whose files are still there go to the trash, the others are deleted, so no item is left pointing at a
// missing file.
//
// Every change of the selection is written to the library's "Last Viewed Items" ("Selected Groups", object-ID
// URIs; a group not yet saved gets its permanent ID first) while that library is the open one. The library
// window reads it back (savedSelection, which faults in the folder tree so nested groups resolve) before a
// list is shown, and holds the writing while it shows the list and while it closes, so neither the first
// layout nor the teardown overwrites the saved selection.
class CVSourceController : public QObject, public platform::Object, public platform::MenuItemValidation {
    Q_OBJECT

public:
    // Posted after every change of the selection, with the new selected group (or none) as object.
    static inline const QString CVSelectedGroupsDidChangeNotification = QStringLiteral("CVSelectedGroupsDidChangeNotification");
    // Whether removals ask first.
    static inline const QString CVConfirmGroupDeleteKey = QStringLiteral("ConfirmGroupDelete");
    static inline const QString CVConfirmFolderDeleteKey = QStringLiteral("ConfirmFolderDelete");
    static inline const QString CVConfirmTagDeleteKey = QStringLiteral("ConfirmTagDelete");
    static inline const QString CVConfirmLabelDeleteKey = QStringLiteral("ConfirmLabelDelete");
    // The answer of a confirmation's first button ("Remove", "Empty").
    static constexpr int CVRemoveButtonCode = 1000;

    explicit CVSourceController(CVLibrary* library, QObject* parent = nullptr);
    ~CVSourceController() override;

    CVLibrary* library() const { return m_library; }
    platform::ManagedObjectContext* managedObjectContext() const { return m_managedObjectContext; }
    virtual void setManagedObjectContext(platform::ManagedObjectContext* context) { m_managedObjectContext = context; }
    // The library window, parent of the list's sheets, and the items pane; neither is owned.
    platform::Window* libraryWindow() const { return m_libraryWindow; }
    void setLibraryWindow(platform::Window* window) { m_libraryWindow = window; }
    CVLibraryItemsController* libraryItemsController() const { return m_libraryItemsController; }
    void setLibraryItemsController(CVLibraryItemsController* controller) { m_libraryItemsController = controller; }
    virtual CVSourceHeaderView* sourceListHeader() { return nullptr; }

    // -- The selection, in the order the list gives it; selectedGroup is its first group.
    QList<CVGroup*> selectedGroups() const { return m_selectedGroups; }
    CVGroup* selectedGroup() const { return m_selectedGroups.isEmpty() ? nullptr : m_selectedGroups.first(); }
    // Nothing for the group already first; none empties the selection; any other group selects it alone.
    void setSelectedGroup(CVGroup* group);
    // Nothing for an equal list; otherwise the selection is replaced, saved in the library and announced.
    void setSelectedGroups(const QList<CVGroup*>& groups);
    // Whether selection changes are written to the library (the window holds the writing while it opens
    // and closes, so neither the first layout nor the teardown overwrites what was saved).
    bool savesSelection() const { return m_savesSelection; }
    void setSavesSelection(bool saves) { m_savesSelection = saves; }

    // -- Hooks of the lists.
    virtual void reload() {}
    virtual void selectGroup(CVGroup* group) { Q_UNUSED(group) }
    Q_INVOKABLE virtual void renameGroup(QObject* sender) { Q_UNUSED(sender) }
    // Plays the list's disappearing-row effect over the group's row, then calls didEnd (at once here).
    virtual void showRemoveAnimationForGroup(CVGroup* group, const std::function<void()>& didEnd);
    virtual QWidget* sourceView() { return nullptr; }
    // The tags list's ends of a tag's removal: after the effect, and after its question.
    virtual void removeTagsAnimationDidEnd(const QList<CVGroup*>& tags) { Q_UNUSED(tags) }
    virtual void removeTagsAlertDidEnd(int returnCode, const QList<CVGroup*>& tags) { Q_UNUSED(returnCode) Q_UNUSED(tags) }

    // -- Removal. Removes one group, asking first where its kind and the settings say so: the recent
    // imports and item-type groups are only hidden, a folder goes to the trash folder with its directory
    // (one already in the trash is deleted with its directory and items for good), a folder whose
    // directory vanished is removed at once, and other groups are deleted (their items stay). Answers
    // false when the group may not be removed, the user cancelled or the file system refused.
    bool removeGroup(CVGroup* group);
    // The end of the question about group: code 1000 is Remove.
    bool removeGroupAlertDidEnd(int returnCode, CVGroup* group);
    // After the effect: the group leaves the library (a hidden group only announces the change).
    void removeGroupAnimationDidEnd(CVGroup* group);
    // The Remove command: the selected group (the lists remove every selected one).
    Q_INVOKABLE virtual void remove(QObject* sender);
    // Empties the trash after its question (always asked).
    Q_INVOKABLE void emptyTrash(QObject* sender);
    bool emptyTrashAlertDidEnd(int returnCode);
    Q_INVOKABLE void revealInFinder(QObject* sender);
    Q_INVOKABLE void copyGroupLink(QObject* sender);

    // -- What the commands may do now, over the selection.
    virtual bool canRemove() const;
    bool canEmptyTrash() const;
    bool canEditGroup() const;
    bool canRevealInFinder() const;
    bool canEditSmartGroup() const;
    bool canAddSubfolder() const;
    bool canCopyGroupLink() const;
    // By action: "renameGroup:", "revealInFinder:", "remove:", "emptyTrash:", "addSubfolder:",
    // "editSmartGroup:", "copyGroupLink:"; every other action is enabled.
    bool validateAction(const QString& action) const;
    bool validateMenuItem(platform::MenuItem* item) override;

protected:
    const platform::KeyValueAccessors* accessors() const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;
    // Writes the selection into the library's "Last Viewed Items" when it is the open library.
    void saveSelection();
    // After a group left the library: out of the selection, the list reloaded, and a new selection made
    // when none is left.
    void groupDidGoAway(CVGroup* group);

private:
    bool confirmRemoval(CVGroup* group) const;
    bool deleteFolderInTrash(CVFolder* folder);
    bool moveFolderToTrash(CVFolder* folder);
    bool removeFolderWithoutDirectory(CVFolder* folder);
    void endFolderChange(CVGroup* removed);

    CVLibrary* m_library = nullptr;
    platform::ManagedObjectContext* m_managedObjectContext = nullptr;
    platform::Window* m_libraryWindow = nullptr;
    CVLibraryItemsController* m_libraryItemsController = nullptr;
    QList<CVGroup*> m_selectedGroups;
    bool m_savesSelection = true;
};
