/*
 * Holds trashed items and folders, and deletes them for good when emptied. Folders that are added
 * lose the item groups in their trees at once. Emptying handles the direct items first, then one
 * subfolder after another, and hands each path to removeInsideTrash, which decides whether it may
 * go. Objects are deleted where their file is gone or they have no path, so the store keeps a
 * record of what is still on disk. The undo stack is cleared last.
 */
#include "model/CVTrashFolder.h"

#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/data/FileManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QFileInfo>

#include <algorithm>

CVTrashFolder::CVTrashFolder() = default;
CVTrashFolder::~CVTrashFolder() = default;

void CVTrashFolder::awakeFromInsert()
{
    CVFolder::awakeFromInsert();
    storeGroupType(CVTrashFolderGroupType);
}

void CVTrashFolder::awakeFromFetch()
{
    CVFolder::awakeFromFetch();
    // Written just when the stored value differs, so a folder that already has the right
    // identifier is not touched by a fetch.
    if (primitiveValueForKey(QStringLiteral("identifier")).toString() != CVTrashFolderIdentifier)
        setPrimitiveValueForKey(CVTrashFolderIdentifier, QStringLiteral("identifier"));
}

QString CVTrashFolder::defaultIdentifier() const
{
    return CVTrashFolderIdentifier;
}

bool CVTrashFolder::canDeleteForSync() const
{
    return false;
}

int CVTrashFolder::groupOrder() const { return 1000000; }
bool CVTrashFolder::canEditName() const { return false; }
bool CVTrashFolder::canEditIconImage() const { return false; }
bool CVTrashFolder::canRemove() const { return false; }
bool CVTrashFolder::canNestInFolder() const { return false; }
bool CVTrashFolder::canCopyGroupLink() const { return false; }
bool CVTrashFolder::canDragGroup() const { return false; }
bool CVTrashFolder::canAcceptNewItems() const { return false; }
bool CVTrashFolder::isTrashFolder() const { return true; }

qsizetype CVTrashFolder::countOfTrashItems() const
{
    return countOfItems();
}

QString CVTrashFolder::name() const
{
    return platform::localizedString(QStringLiteral("Trash"));
}

QString CVTrashFolder::absoluteFilename() const
{
    return manager().trashFolderPath();
}

QImage CVTrashFolder::iconImage() const
{
    // Subfolders count even when they hold no items, so a trash with one empty folder shows as
    // full.
    const bool full = countOfItems() > 0 || !folders().isEmpty();
    return resourceImageNamed(full ? QStringLiteral("TrashFull") : QStringLiteral("TrashEmpty")).copy();
}

void CVTrashFolder::addFoldersObject(CVFolder* folder)
{
    if (!folder)
        return;
    CVFolder::addFoldersObject(folder);
    deleteGroupsInside({folder});
}

void CVTrashFolder::addFolders(const QList<CVFolder*>& folders)
{
    CVFolder::addFolders(folders);
    deleteGroupsInside(folders);
}

void CVTrashFolder::deleteGroupsInside(const QList<CVFolder*>& folders)
{
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return;
    // Only the groups go; the items in the folders' tree stay in their folders.
    for (CVFolder* folder : folders) {
        for (CVItemGroup* group : folder->allGroups()) {
            // The group leaves its parent before it is deleted, so the parent's list does not go
            // on holding a deleted object.
            if (CVFolder* parent = group->parent())
                parent->removeGroupsObject(group);
            context->deleteObject(group);
        }
    }
}

bool CVTrashFolder::removeInsideTrash(const QString& path, const QString& failureTemplate)
{
    CVLibraryManager& manager = this->manager();
    const QString trash = absoluteFilename();
    // Only what lies below the trash directory is ever removed here.
    if (path.isEmpty() || !HSExtensions::pathHasPrefix(path, trash) || HSExtensions::pathHasPrefix(trash, path)
        || !manager.isPathInsideLibraryFolder(path)) {
        util::logLine(platform::formatString(failureTemplate, path));
        return false;
    }
    // A path that is already gone counts as removed, so its object can go too. The link test is
    // there for a link whose target is missing: the link itself still has to be deleted.
    if (!platform::FileManager::defaultManager().fileExists(path) && !QFileInfo(path).isSymLink())
        return true;
    platform::Error error;
    if (platform::FileManager::defaultManager().removeItem(path, &error))
        return true;
    util::logLine(platform::formatString(failureTemplate, path) + QStringLiteral(" (") + error.localizedDescription()
                  + QLatin1Char(')'));
    return false;
}

int CVTrashFolder::empty()
{
    // Posted before anything is deleted, so observers can still look at the contents.
    platform::NotificationCenter::defaultCenter().postNotificationName(CVTrashFolderWillEmptyNotification, this);
    platform::ManagedObjectContext* context = managedObjectContext();
    if (!context)
        return 0;
    int stayed = 0;
    const QString fileFailure = QStringLiteral("Unable to remove file when emptying trash: %@");
    const QString folderFailure = QStringLiteral("Unable to remove folder when emptying trash: %@");

    // The items directly inside: a linked item's link file goes, never its target.
    QList<CVItem*> removable;
    // An item without a path has no file to wait for and is removable at once. With three items of
    // which one file resists, two objects go and stayed becomes 1.
    for (CVItem* item : items()) {
        const QString path = item->libraryAbsoluteFilename();
        if (path.isEmpty() || removeInsideTrash(path, fileFailure))
            removable.append(item);
        else
            ++stayed;
    }
    removeItems(removable);
    for (CVItem* item : std::as_const(removable))
        context->deleteObject(item);

    // Each subfolder with its tree. What could not be removed stays, with its folders above it.
    for (CVFolder* folder : folders()) {
        const QString directory = folder->absoluteFilename();
        // The directory goes first. Only when that worked are the objects for its contents
        // deleted, so a failure cannot leave files without records.
        if (removeInsideTrash(directory, folderFailure)) {
            for (CVItem* item : folder->allItemsInFolders())
                context->deleteObject(item);
            removeFoldersObject(folder);
            context->deleteObject(folder);
            context->processPendingChanges();
            continue;
        }
        // Counts the directory once, however many files are left in it.
        ++stayed;
        // Part of the tree may be gone: drop the objects whose files went with it.
        for (CVItem* item : folder->allItemsInFolders()) {
            const QString path = item->libraryAbsoluteFilename();
            if (path.isEmpty() || (!platform::FileManager::defaultManager().fileExists(path) && !QFileInfo(path).isSymLink())) {
                if (CVFolder* parent = item->folder())
                    parent->removeItemsObject(item);
                context->deleteObject(item);
            }
        }
        QList<CVFolder*> below = folder->allSubfolders();
        // Walked from the end, so a folder listed after its parent is handled before it. If A
        // comes before its child B, B is dropped first, and A then has no folders left and can go
        // in the same pass.
        std::reverse(below.begin(), below.end());
        for (CVFolder* subfolder : std::as_const(below))
            if (!subfolder->folderExists() && subfolder->items().isEmpty() && subfolder->folders().isEmpty()) {
                if (CVFolder* parent = subfolder->parent())
                    parent->removeFoldersObject(subfolder);
                context->deleteObject(subfolder);
            }
        context->processPendingChanges();
    }
    manager().forgetCheckedFolders();
    context->processPendingChanges();
    // The files cannot come back, so undoing the deletions would restore records without files.
    // Clearing follows the last processPendingChanges so that undo actions recorded up to then go
    // as well.
    if (platform::UndoManager* undo = context->undoManager())
        undo->removeAllActions();
    return stayed;
}
