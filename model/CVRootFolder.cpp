/*
 * Mirrors the root folder's direct children into the library's own groups. Additions, and removals
 * of groups, go into the folder's relationship first and then on to the library, if the folder has
 * one. The single-group calls run through the list versions, so the mirroring of groups is written
 * once, and null or empty input changes nothing.
 */
#include "model/CVRootFolder.h"

#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"

namespace {
// A list of derived pointers does not convert to a QList<CVGroup*> by itself, so the pointers are
// copied one by one; T must derive from CVGroup.
template <class T>
QList<CVGroup*> asGroups(const QList<T*>& objects)
{
    return QList<CVGroup*>(objects.begin(), objects.end());
}
} // namespace

CVRootFolder::CVRootFolder() = default;
CVRootFolder::~CVRootFolder() = default;

void CVRootFolder::awakeFromInsert()
{
    CVFolder::awakeFromInsert();
    storeGroupType(CVRootFolderGroupType);
}

QString CVRootFolder::defaultIdentifier() const
{
    return CVRootFolderIdentifier;
}

bool CVRootFolder::canDeleteForSync() const
{
    return false;
}

bool CVRootFolder::canNestInFolder() const
{
    return false;
}

QString CVRootFolder::absoluteFilename() const
{
    return manager().rootFolderPath();
}

void CVRootFolder::addFoldersObject(CVFolder* folder)
{
    if (!folder)
        return;
    CVFolder::addFoldersObject(folder);
    if (CVLibrary* library = libraryObject())
        library->addGroupsObject(folder);
}

void CVRootFolder::addFolders(const QList<CVFolder*>& folders)
{
    if (folders.isEmpty())
        return;
    CVFolder::addFolders(folders);
    if (CVLibrary* library = libraryObject())
        library->addGroups(asGroups(folders));
}

void CVRootFolder::addGroupsObject(CVItemGroup* group)
{
    if (group)
        addGroups({group});
}

void CVRootFolder::addGroups(const QList<CVItemGroup*>& groups)
{
    if (groups.isEmpty())
        return;
    // Stores the groups directly instead of calling CVFolder::addGroups, as the folder and library
    // steps are separate here.
    addGroupObjects(groups);
    if (CVLibrary* library = libraryObject())
        library->addGroups(asGroups(groups));
}

void CVRootFolder::removeGroupsObject(CVItemGroup* group)
{
    if (group)
        removeGroups({group});
}

void CVRootFolder::removeGroups(const QList<CVItemGroup*>& groups)
{
    if (groups.isEmpty())
        return;
    removeGroupObjects(groups);
    if (CVLibrary* library = libraryObject())
        library->removeGroups(asGroups(groups));
}
