/*
 * Holds the selected groups of one library and carries out the commands on them: removing a group,
 * emptying the trash, revealing a folder and copying a group's link. Removal starts in
 * removeGroup, which chooses a path by the kind of group, asks first where the settings or the
 * kind call for it, and hands the answer to an AlertDidEnd method. Paths that delete a group or
 * move a folder here finish in groupDidGoAway, which mends the selection and reloads. A changed
 * selection is announced to key-value observers, saved in the library and then posted as a
 * notification.
 */
#include "shell/CVSourceController.h"

#include "model/CVAlertPresenter.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVRecentImportsGroup.h"
#include "model/CVTagBundle.h"
#include "model/CVTrashFolder.h"
#include "platform/core/Accessors.h"
#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileManager.h"
#include "platform/desktop/Workspace.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "shell/CVLibraryItemsController.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QFileInfo>

using namespace platform;

namespace {

// removeGroup and removeGroupAnimationDidEnd both rely on this test: the first hides such a group,
// and the second must recognise it again or it would delete it.
bool isHiddenKind(CVGroup* group)
{
    return dynamic_cast<CVRecentImportsGroup*>(group) || dynamic_cast<CVItemTypeGroup*>(group);
}

bool setting(const QString& key) { return UserDefaults::standardUserDefaults().boolForKey(key); }

CVAlertPresenter* presenter() { return CVLibraryManager::sharedManager().alertPresenter(); }

// A question with Remove (or another first button) and Cancel; without a presenter nothing asks and the
// first button stands.
int ask(const QString& message, const QString& informative, const QString& firstButton)
{
    CVAlertPresenter* alerts = presenter();
    if (!alerts)
        return CVSourceController::CVRemoveButtonCode;
    // Callers compare the answer with CVRemoveButtonCode and take any other code as a refusal,
    // whatever title the first button has.
    return alerts->runModalAlert({message, informative, {firstButton, localizedString("Cancel")}});
}

} // namespace

CVSourceController::CVSourceController(CVLibrary* library, QObject* parent) : QObject(parent), m_library(library)
{
    // Without a library the context is null as well; the removal methods test for both before they
    // start.
    setManagedObjectContext(library ? library->managedObjectContext() : nullptr);
}

CVSourceController::~CVSourceController() = default;

const KeyValueAccessors* CVSourceController::accessors() const
{
    // Built on the first call and shared by all instances. "library" is given no setter, so it can
    // only be read by key.
    static const Accessors<CVSourceController> table = Accessors<CVSourceController>(Object::accessors())
                                                           .property("selectedGroups", &CVSourceController::selectedGroups,
                                                                     &CVSourceController::setSelectedGroups)
                                                           .property("selectedGroup", &CVSourceController::selectedGroup,
                                                                     &CVSourceController::setSelectedGroup)
                                                           .property("library", &CVSourceController::library);
    return &table;
}

QStringList CVSourceController::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // selectedGroup is derived from the list, and setSelectedGroups announces only
    // "selectedGroups"; this dependency lets observers of the single group hear of the change.
    if (key == QLatin1String("selectedGroup"))
        return {QStringLiteral("selectedGroups")};
    return Object::keyPathsForValuesAffectingValueForKey(key);
}

// -- Selection

void CVSourceController::setSelectedGroup(CVGroup* group)
{
    if (group && group == selectedGroup())
        return;
    // setSelectedGroups returns early when the lists are equal, so choosing none over an empty
    // selection has to be handled here.
    if (!group && m_selectedGroups.isEmpty()) {
        // None with nothing selected still saves and announces the empty selection.
        saveSelection();
        NotificationCenter::defaultCenter().postNotificationName(CVSelectedGroupsDidChangeNotification, nullptr);
        return;
    }
    setSelectedGroups(group ? QList<CVGroup*>{group} : QList<CVGroup*>{});
}

void CVSourceController::setSelectedGroups(const QList<CVGroup*>& groups)
{
    // The comparison covers order as well: the same two groups the other way round count as a new
    // selection.
    if (groups == m_selectedGroups)
        return;
    // The two calls must enclose the assignment, so that observers can tell the old value from the
    // new. Saving and the notification come afterwards and see the new list.
    willChangeValueForKey(QStringLiteral("selectedGroups"));
    m_selectedGroups = groups;
    didChangeValueForKey(QStringLiteral("selectedGroups"));
    saveSelection();
    NotificationCenter::defaultCenter().postNotificationName(CVSelectedGroupsDidChangeNotification, selectedGroup());
}

void CVSourceController::saveSelection()
{
    // The file belongs to the open library: a list left over from one closed must not write into the next.
    if (!m_savesSelection || !m_library || CVLibraryManager::sharedManager().library() != m_library)
        return;
    QList<ManagedObject*> groups;
    for (CVGroup* group : m_selectedGroups)
        groups.append(group);
    // A group made since the last save has only a passing identity, which would name nothing after the
    // save; it gets its lasting one now.
    bool temporary = false;
    for (CVGroup* group : m_selectedGroups)
        temporary = temporary || group->objectID().isTemporaryID();
    // One temporary identity is enough to send the whole list; if all are lasting ones already,
    // the context is not asked.
    if (temporary && m_managedObjectContext)
        m_managedObjectContext->obtainPermanentIDsForObjects(groups);
    m_library->setSelectedGroups(groups);
}

void CVSourceController::groupDidGoAway(CVGroup* group)
{
    // The group may already be deleted from the context at this point, so it is only compared by
    // its pointer and not read.
    const bool wasSelected = m_selectedGroups.contains(group);
    if (wasSelected) {
        QList<CVGroup*> remaining = m_selectedGroups;
        remaining.removeAll(group);
        // The selection is mended before the reload, so that the reload does not meet a selected
        // group that is gone. With A and B selected and B removed, A stays selected; the empty
        // case below is reached only when nothing remains.
        setSelectedGroups(remaining);
    }
    reload();
    if (m_selectedGroups.isEmpty())
        selectGroup(nullptr);
}

// -- Removal

void CVSourceController::showRemoveAnimationForGroup(CVGroup*, const std::function<void()>& didEnd)
{
    // Nothing is animated: didEnd runs before this returns. A caller that passes the deletion as
    // didEnd must therefore not use the group after the call. An empty function is allowed.
    if (didEnd)
        didEnd();
}

bool CVSourceController::confirmRemoval(CVGroup* group) const
{
    const QString remove = localizedString("Remove");
    // Folders are recognised by class before the type tests below, and their text depends on what
    // is lost: a folder in the trash is deleted for good, another one moves there, and the groups
    // inside it are mentioned only if it has some.
    if (auto* folder = dynamic_cast<CVFolder*>(group)) {
        const QString message = localizedString("Are you sure you want to remove this folder?");
        QString informative;
        if (folder->isTrashFolder())
            informative = localizedString("The folder and its contents will be permanently deleted. This cannot be undone.");
        else if (!folder->allGroups().isEmpty())
            informative = localizedString("The folder and its contents will be moved to the Trash. All groups inside the folder will "
                                          "be deleted immediately. This cannot be undone.");
        else
            informative = localizedString("The folder and its contents will be moved to the Trash. This cannot be undone.");
        return ask(message, informative, remove) == CVRemoveButtonCode;
    }
    if (group->groupType() == CVTagGroupType)
        return ask(localizedString("Are you sure you want to remove this tag?"),
                   localizedString("Items with the tag will remain in the library."), remove) == CVRemoveButtonCode;
    if (group->groupType() == CVLabelGroupType)
        return ask(localizedString("Are you sure you want to remove this label?"),
                   localizedString("Items with the label will remain in the library."), remove) == CVRemoveButtonCode;
    return ask(localizedString("Are you sure you want to remove this group?"), localizedString("The items will remain in the library."),
               remove) == CVRemoveButtonCode;
}

// True means the group was removed or hidden. False means it cannot be removed, the user refused,
// or the folder could not be moved or deleted; the selection is then left as it was.
bool CVSourceController::removeGroup(CVGroup* group)
{
    if (!group || !m_managedObjectContext || !m_library || !group->canRemove())
        return false;
    const int type = group->groupType();
    const auto animateAndDelete = [this, group] { showRemoveAnimationForGroup(group, [this, group] { removeGroupAnimationDidEnd(group); }); };

    // The library's own computed groups are never deleted: they are hidden.
    if (isHiddenKind(group)) {
        if (auto* recent = dynamic_cast<CVRecentImportsGroup*>(group))
            recent->setHidden(true);
        if (auto* typeGroup = dynamic_cast<CVItemTypeGroup*>(group))
            typeGroup->setHidden(true);
        animateAndDelete();
        return true;
    }
    // Refused ahead of the folder branch, so that the trash and the root folder are not treated as
    // ordinary folders.
    if (type == CVLibraryGroupType || type == CVRootFolderGroupType || type == CVTrashFolderGroupType)
        return false;
    if (dynamic_cast<CVImportGroup*>(group)) {
        animateAndDelete();
        return true;
    }
    if (dynamic_cast<CVItemGroup*>(group)) {
        // An empty group goes without a question even when the setting asks for one, as no items
        // are affected.
        if (group->items().isEmpty() || !setting(CVConfirmGroupDeleteKey)) {
            animateAndDelete();
            return true;
        }
        // The code plus one stands for a refusal; the method called here tests only for equality
        // with CVRemoveButtonCode.
        return removeGroupAlertDidEnd(confirmRemoval(group) ? CVRemoveButtonCode : CVRemoveButtonCode + 1, group);
    }
    if (auto* folder = dynamic_cast<CVFolder*>(group)) {
        // Nothing is left on disk to move or ask about.
        if (!folder->folderExists())
            return removeFolderWithoutDirectory(folder);
        // The setting can silence the question only for a folder outside the trash. One inside it
        // is asked about regardless, because its files are then deleted from the disk.
        if (!folder->isTrashFolder() && !setting(CVConfirmFolderDeleteKey)) {
            if (!moveFolderToTrash(folder))
                return false;
            endFolderChange(folder);
            return true;
        }
        return removeGroupAlertDidEnd(confirmRemoval(group) ? CVRemoveButtonCode : CVRemoveButtonCode + 1, group);
    }
    // Tags end in the tags list, which deletes them.
    if (type == CVTagGroupType) {
        if (!setting(CVConfirmTagDeleteKey)) {
            showRemoveAnimationForGroup(group, [this, group] { removeTagsAnimationDidEnd({group}); });
            return true;
        }
        const int code = confirmRemoval(group) ? CVRemoveButtonCode : CVRemoveButtonCode + 1;
        removeTagsAlertDidEnd(code, {group});
        return code == CVRemoveButtonCode;
    }
    // What is left below is asked about without a setting of its own: labels whose question is
    // switched on, and kinds that no branch above has taken.
    if (type == CVLabelGroupType && !setting(CVConfirmLabelDeleteKey)) {
        animateAndDelete();
        return true;
    }
    return removeGroupAlertDidEnd(confirmRemoval(group) ? CVRemoveButtonCode : CVRemoveButtonCode + 1, group);
}

bool CVSourceController::removeGroupAlertDidEnd(int returnCode, CVGroup* group)
{
    if (returnCode != CVRemoveButtonCode || !group)
        return false;
    bool removed = true;
    if (auto* folder = dynamic_cast<CVFolder*>(group)) {
        // The place of the folder decides: inside the trash it is deleted, elsewhere it is moved
        // there. A failure returns before endFolderChange, so the undo stack and the selection
        // stay as they are.
        removed = folder->isTrashFolder() ? deleteFolderInTrash(folder) : moveFolderToTrash(folder);
        if (!removed)
            return false;
        endFolderChange(folder);
        return true;
    }
    showRemoveAnimationForGroup(group, [this, group] { removeGroupAnimationDidEnd(group); });
    return removed;
}

void CVSourceController::removeGroupAnimationDidEnd(CVGroup* group)
{
    if (!group || !m_managedObjectContext || !m_library)
        return;
    // A hidden group still exists in the library, so listeners are told that the list changed and
    // nothing is detached or deleted.
    if (isHiddenKind(group)) {
        NotificationCenter::defaultCenter().postNotificationName(CVLibrary::CVLibraryGroupsDidChangeNotification, m_library);
        reload();
        return;
    }
    // The group is taken out of the library, its parent and its tag bundle before it is deleted,
    // so that none of these lists keeps a deleted object.
    if (m_library->groups().contains(group))
        m_library->removeGroupsObject(group);
    if (auto* itemGroup = dynamic_cast<CVItemGroup*>(group)) {
        if (CVFolder* parent = itemGroup->parent())
            parent->removeGroupsObject(itemGroup);
    } else if (auto* folder = dynamic_cast<CVFolder*>(group)) {
        if (CVFolder* parent = folder->parent())
            parent->removeFoldersObject(folder);
    }
    if (CVTagBundle* bundle = group->tagBundle())
        bundle->removeTagsObject(group);
    m_managedObjectContext->deleteObject(group);
    m_managedObjectContext->processPendingChanges();
    // This removal gets a name on the undo stack, unlike folder changes, which clear the stack in
    // endFolderChange.
    if (UndoManager* undo = m_managedObjectContext->undoManager())
        undo->setActionName(localizedString("Remove Group"));
    groupDidGoAway(group);
}

bool CVSourceController::removeFolderWithoutDirectory(CVFolder* folder)
{
    CVTrashFolder* trash = m_library->trashFolder();
    showRemoveAnimationForGroup(folder, {});
    // Items whose files are still there (linked from elsewhere) go to the trash as a removed folder's
    // items do; those whose files went with the directory are deleted, so that no item is left pointing
    // at a file that is gone.
    QList<CVFolder*> folders{folder};
    // The list is taken while the folders are still linked. It serves twice: to reach the items at
    // every depth, and later to tell whether the selection was inside.
    folders.append(folder->allSubfolders());
    for (CVFolder* each : folders) {
        for (CVItem* item : each->items()) {
            each->removeItemsObject(item);
            // With three items of which one still has its file, that one moves to the trash and
            // two are deleted. If the folder was itself in the trash, or there is no trash, all
            // three are deleted.
            if (trash && item->fileExists() && !folder->isTrashFolder())
                trash->addItemsObject(item);
            else
                m_managedObjectContext->deleteObject(item);
        }
    }
    if (CVFolder* parent = folder->parent())
        parent->removeFoldersObject(folder);
    if (m_library->groups().contains(folder))
        m_library->removeGroupsObject(folder);
    if (CVTagBundle* bundle = folder->tagBundle())
        bundle->removeTagsObject(folder);
    // The subfolders are listed through the folder, so they are deleted before it.
    for (CVFolder* subfolder : folder->allSubfolders())
        m_managedObjectContext->deleteObject(subfolder);
    m_managedObjectContext->deleteObject(folder);
    CVGroup* selected = selectedGroup();
    // The selection may be a subfolder that was just deleted; it is then the group to drop. A
    // selection that is no folder, or none at all, casts to null, which the list does not hold, so
    // the removed folder itself is passed.
    endFolderChange(folders.contains(dynamic_cast<CVFolder*>(selected)) ? selected : folder);
    return true;
}

// Needs m_library to be set, which removeGroup checks. The caller must go on to endFolderChange
// after success, since neither the undo stack nor the selection is handled here.
bool CVSourceController::moveFolderToTrash(CVFolder* folder)
{
    CVTrashFolder* trash = m_library->trashFolder();
    if (!trash)
        return false;
    // The folder takes a name the trash's directory does not hold yet.
    const QString unique = HSExtensions::makeFilenameUniqueInDirectory(folder->name(), trash->absoluteFilename());
    // The renaming comes before the move, so that the folder does not arrive under a name already
    // taken in the trash.
    if (unique != folder->name())
        folder->setName(unique);
    if (!folder->moveToFolder(trash)) {
        util::logLine(formatString(QStringLiteral("The folder %@ could not be moved to the Trash."), folder->name()));
        return false;
    }
    return true;
}

bool CVSourceController::deleteFolderInTrash(CVFolder* folder)
{
    const QString directory = folder->absoluteFilename();
    CVTrashFolder* trash = m_library->trashFolder();
    // The disk comes first: if the directory cannot be deleted, the method returns with the
    // library's objects untouched. With no path or no directory there is nothing to delete on
    // disk, and only the objects go.
    if (!directory.isEmpty() && QFileInfo::exists(directory)) {
        Error error;
        // Only what lies inside the trash's directory is ever deleted from the disk.
        const bool inside = trash && HSExtensions::isPathInsideFolder(directory, trash->absoluteFilename());
        if (!inside)
            error = Error::make(QStringLiteral("NSCocoaErrorDomain"), 513,
                                formatString(localizedString("%@ is not inside the trash."), directory));
        // For a directory outside the trash the first test already decides, so removeItem is not
        // called and the alert shows the error prepared above; otherwise it shows the one from
        // removeItem.
        if (!inside || !FileManager::defaultManager().removeItem(directory, &error)) {
            if (CVAlertPresenter* alerts = presenter())
                alerts->runModalAlert({localizedString("The folder could not be deleted from the file system."),
                                       error.localizedDescription(), {localizedString("OK")}});
            return false;
        }
    }
    // Collected now because the folders that list these items are deleted below. The groups let go
    // of the items first, and the items themselves are deleted last.
    const QList<CVItem*> items = folder->allItemsInFolders();
    for (CVGroup* group : m_library->groups())
        group->removeItems(items);
    if (CVFolder* parent = folder->parent())
        parent->removeFoldersObject(folder);
    if (CVTagBundle* bundle = folder->tagBundle())
        bundle->removeTagsObject(folder);
    if (m_library->groups().contains(folder))
        m_library->removeGroupsObject(folder);
    for (CVFolder* subfolder : folder->allSubfolders())
        m_managedObjectContext->deleteObject(subfolder);
    m_managedObjectContext->deleteObject(folder);
    for (CVItem* item : items)
        m_managedObjectContext->deleteObject(item);
    return true;
}

// The common end of the folder paths, called once the move or deletion has succeeded. The group
// passed is the one to drop from the selection.
void CVSourceController::endFolderChange(CVGroup* removed)
{
    // Folder moves and deletions cannot be undone: the undo stack goes with them.
    m_managedObjectContext->processPendingChanges();
    if (UndoManager* undo = m_managedObjectContext->undoManager())
        undo->removeAllActions();
    groupDidGoAway(removed);
}

// With nothing selected, removeGroup receives null and refuses it.
void CVSourceController::remove(QObject*) { removeGroup(selectedGroup()); }

// -- The trash

void CVSourceController::emptyTrash(QObject*)
{
    // Asked whatever the confirmation settings say. The first button reads Empty here, but its
    // answer is still compared with CVRemoveButtonCode.
    const int code = ask(localizedString("Are you sure you want to empty the trash?"),
                         localizedString("All files and folders in the trash will be deleted. This cannot be undone."),
                         localizedString("Empty"));
    emptyTrashAlertDidEnd(code);
}

bool CVSourceController::emptyTrashAlertDidEnd(int returnCode)
{
    CVTrashFolder* trash = m_library ? m_library->trashFolder() : nullptr;
    if (returnCode != CVRemoveButtonCode || !trash)
        return false;
    // The items are listed and their tabs closed before the trash is emptied; afterwards the trash
    // could no longer name them, and tabs would stay open on deleted items.
    const QList<CVItem*> items = trash->allItemsInFolders();
    if (m_libraryItemsController)
        m_libraryItemsController->closeTabWithoutSaveForItems(items);
    // The trash announces itself that it empties.
    trash->empty();
    reload();
    return true;
}

// -- Reveal and link

void CVSourceController::revealInFinder(QObject*)
{
    if (!canRevealInFinder())
        return;
    // The check above has already made sure that the selection is a folder, so the cast cannot
    // give null here.
    auto* folder = dynamic_cast<CVFolder*>(selectedGroup());
    const QString path = folder->absoluteFilename();
    Error error;
    // The second argument is the enclosing directory: for /a/b the item b is selected within /a.
    if (!Workspace::selectFile(path, QFileInfo(path).absolutePath(), &error))
        util::logLine(formatString("Cannot show %@: %@", path, error.localizedDescription()));
}

void CVSourceController::copyGroupLink(QObject*)
{
    if (!canCopyGroupLink())
        return;
    const CVGroupPasteboard::Contents contents = CVGroupPasteboard::groupLink(selectedGroup());
    Pasteboard& pasteboard = Pasteboard::generalPasteboard();
    // The types are declared before the values, and each value is then stored under its own type,
    // text as a string and anything else as a property list.
    pasteboard.declareTypes(contents.types, nullptr);
    for (auto it = contents.data.constBegin(); it != contents.data.constEnd(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            pasteboard.setString(it.value().toString(), it.key());
        else
            pasteboard.setPropertyList(it.value(), it.key());
    }
}

// -- Validation

bool CVSourceController::canRemove() const
{
    CVGroup* group = selectedGroup();
    return group && group->canRemove();
}

bool CVSourceController::canEditGroup() const
{
    CVGroup* group = selectedGroup();
    return group && group->canEditName();
}

bool CVSourceController::canEditSmartGroup() const
{
    CVGroup* group = selectedGroup();
    return group && group->groupType() == CVSmartGroupType;
}

bool CVSourceController::canAddSubfolder() const
{
    CVGroup* group = selectedGroup();
    // Compares the type and not the class, so the root folder and the trash, which have types of
    // their own, take no subfolder from this command.
    return group && group->groupType() == CVFolderGroupType;
}

bool CVSourceController::canRevealInFinder() const
{
    auto* folder = dynamic_cast<CVFolder*>(selectedGroup());
    // The directory must exist at the moment of asking, so the answer can change without any
    // change in the selection.
    return folder && folder->groupType() == CVFolderGroupType && folder->folderExists();
}

bool CVSourceController::canCopyGroupLink() const
{
    // The size is tested first because first() must not be called on an empty list. Two or more
    // selected groups give no link.
    return m_selectedGroups.size() == 1 && m_selectedGroups.first()->canCopyGroupLink();
}

bool CVSourceController::canEmptyTrash() const
{
    CVTrashFolder* trash = m_library ? m_library->trashFolder() : nullptr;
    // Subfolders count as well: a trash with no items of its own but one empty folder can still be
    // emptied.
    return trash && (trash->countOfItems() != 0 || !trash->folders().isEmpty());
}

bool CVSourceController::validateAction(const QString& action) const
{
    // Names are compared exactly, with the closing colon. An action missing from this list falls
    // through to true and stays enabled, so a new command that depends on the selection needs a
    // line here.
    if (action == QLatin1String("renameGroup:"))
        return canEditGroup();
    if (action == QLatin1String("revealInFinder:"))
        return canRevealInFinder();
    if (action == QLatin1String("remove:"))
        return canRemove();
    if (action == QLatin1String("emptyTrash:"))
        return canEmptyTrash();
    if (action == QLatin1String("addSubfolder:"))
        return canAddSubfolder();
    if (action == QLatin1String("editSmartGroup:"))
        return canEditSmartGroup();
    if (action == QLatin1String("copyGroupLink:"))
        return canCopyGroupLink();
    return true;
}

bool CVSourceController::validateMenuItem(MenuItem* item) { return validateAction(item->action()); }
