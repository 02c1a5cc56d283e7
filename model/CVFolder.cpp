/*
 * Keeps a tree of folders, with their items and groups, in step with directories on disk. A folder
 * stores its name, not its path: the path is put together from the names up to the topmost folder,
 * so a rename or move changes the paths of the whole subtree and the items are told to update
 * theirs afterwards. Within the tree, renames and moves change the disk first and the store
 * second, so a refused disk operation leaves the stored tree as it was. They then clear the undo
 * stack, since undo would bring back stored values but not directories. Adding items, groups or
 * folders also tags the items that come in.
 */
#include "model/CVFolder.h"

#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "model/CVTag.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileTypes.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>

namespace {

const QString NameKey = QStringLiteral("name");
const QString FoldersKey = QStringLiteral("folders");
const QString GroupsKey = QStringLiteral("groups");
const QString ParentKey = QStringLiteral("parent");

platform::FileManager& fileManager()
{
    return platform::FileManager::defaultManager();
}

// The folders met on a walk up the parents. Trees are shallow, so they are kept in place and searched
// in order; a deep chain goes into a set.
class VisitedFolders {
public:
    // False when the folder was met before (a cycle).
    bool insert(const CVFolder* folder)
    {
        // An empty set means that the array is in use. It takes 32 folders in place; the 33rd
        // distinct one copies those 32 into the set and is then added there, and from then on the
        // set alone answers.
        if (m_set.isEmpty()) {
            if (std::find(m_few.cbegin(), m_few.cend(), folder) != m_few.cend())
                return false;
            if (m_few.size() < m_few.capacity()) {
                m_few.append(folder);
                return true;
            }
            m_set = QSet<const CVFolder*>(m_few.cbegin(), m_few.cend());
        }
        if (m_set.contains(folder))
            return false;
        m_set.insert(folder);
        return true;
    }

private:
    QVarLengthArray<const CVFolder*, 32> m_few;
    QSet<const CVFolder*> m_set;
};

bool existsAt(const QString& path)
{
    // A link whose target is gone still occupies its name, hence the second test.
    return !path.isEmpty() && (fileManager().fileExists(path) || QFileInfo(path).isSymLink());
}

// Both parts are in the file system's form already (names are stored so).
QString joinedPath(const QString& folder, const QString& name)
{
    // Callers read an empty result as "no path". Without this test a nameless folder would get its
    // parent's directory: "/lib" and "" would clean to "/lib".
    if (folder.isEmpty() || name.isEmpty())
        return QString();
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// Keeps the order in which items are first met. The caller holds on to seen between calls, so an
// item reached through several folders or groups is listed once.
void appendUnique(QList<CVItem*>& list, QSet<CVItem*>& seen, const QList<CVItem*>& items)
{
    for (CVItem* item : items)
        if (!seen.contains(item)) {
            seen.insert(item);
            list.append(item);
        }
}

// A list of derived pointers does not convert to a list of base pointers, so each one is converted
// into a new list.
template <class T>
QList<platform::ManagedObject*> managedObjects(const QList<T*>& objects)
{
    return QList<platform::ManagedObject*>(objects.begin(), objects.end());
}

template <class T>
QList<CVGroup*> asGroups(const QList<T*>& objects)
{
    return QList<CVGroup*>(objects.begin(), objects.end());
}

} // namespace

CVFolder::CVFolder() = default;
CVFolder::~CVFolder() = default;

void CVFolder::awakeFromInsert()
{
    CVGroup::awakeFromInsert();
    storeGroupType(CVFolderGroupType);
}

CVLibraryManager& CVFolder::manager() const
{
    return CVLibraryManager::managerForContext(managedObjectContext());
}

CVLibrary* CVFolder::libraryObject() const
{
    return CVLibrary::libraryInContext(managedObjectContext());
}

// -- The name and the directory

QString CVFolder::name() const
{
    // Stored in the file system's form by setName and updateFilename.
    return storedName();
}

// An empty name is left out of the user info, so observers must expect either key to be missing.
void CVFolder::postNameDidChange(const QString& newName, const QString& oldName)
{
    QVariantMap userInfo;
    if (!newName.isEmpty())
        userInfo.insert(CVGroupNewNameKey, newName);
    if (!oldName.isEmpty())
        userInfo.insert(CVGroupOldNameKey, oldName);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVGroupNameDidChangeNotification, this, userInfo);
}

// Stores the name and brings the directory along: an existing directory is renamed, a missing one
// created. Errors are shown through the manager and not returned, so a caller learns whether the
// name was taken by reading it back.
void CVFolder::setName(const QString& givenName)
{
    const QString oldName = name();
    // One component, whatever the caller hands in: a name with "/", "..", NUL or a leading dot never
    // reaches the directory.
    const QString newName = HSExtensions::fileSystemRepresentationString(HSExtensions::stringSanitizedForFileName(givenName));
    if (newName == oldName)
        return;
    CVFolder* parent = this->parent();
    // Without a parent there is no directory to rename, so the name is just stored, or cleared
    // when empty, and no notification goes out.
    if (!parent) {
        setManagedValueForKey(newName.isEmpty() ? QVariant() : QVariant(newName), NameKey);
        return;
    }
    // Inside the tree an empty name would leave the folder and all below it without a path, so it
    // is ignored.
    if (newName.isEmpty())
        return;
    const QString parentDirectory = parent->absoluteFilename();
    const QString newPath = joinedPath(parentDirectory, newName);
    const QString oldPath = oldName.isEmpty() ? QString() : joinedPath(parentDirectory, oldName);
    if (!oldName.isEmpty()) {
        // Posted before the disk changes, while the old directory is still in place. A folder that
        // gets its first name has nothing to announce here.
        platform::NotificationCenter::defaultCenter().postNotificationName(
            CVFolderNameWillChangeNotification, this, {{CVGroupNewNameKey, newName}, {CVGroupOldNameKey, oldName}});
    }
    CVLibraryManager& manager = this->manager();
    // The names are swapped on purpose: observers that followed the earlier notification are led
    // back. If renaming "Work" to "Jobs" fails, they receive "Work" as the new name and "Jobs" as
    // the old one.
    const auto fail = [&](const platform::Error& error) {
        manager.presentError(error);
        postNameDidChange(oldName, newName);
    };
    // newPath is empty when the parent has no directory of its own. The old path is checked too,
    // so that a rename does not pull in a directory from outside the library.
    if (newPath.isEmpty() || !manager.isPathInsideLibraryFolder(newPath)
        || (!oldPath.isEmpty() && !manager.isPathInsideLibraryFolder(oldPath))) {
        util::logLine(platform::formatString(QStringLiteral("Refusing folder path %@ outside the library"), newPath));
        return fail(platform::Error::make(CVFolderErrorDomain, CVFolderCreateError,
                                          platform::localizedString(QStringLiteral("The folder would leave the library folder.")),
                                          platform::formatString(platform::localizedString(QStringLiteral("The folder \"%@\" could not be created.")), newPath)));
    }
    platform::Error error;
    // A folder that has no name yet, or whose directory is gone from disk, takes the other branch
    // and gets a new directory.
    if (!oldPath.isEmpty() && existsAt(oldPath)) {
        if (!HSExtensions::renameFile(oldName, parentDirectory, newName, &error)) {
            util::logLine(platform::formatString(QStringLiteral("Error moving folder: %@"), error.description()));
            return fail(platform::Error::make(
                CVFolderErrorDomain, CVFolderRenameError,
                platform::formatString(platform::localizedString(QStringLiteral("Unable to rename the folder \"%1$@\" to \"%2$@\".")), oldName, newName),
                error.localizedDescription()));
        }
    } else if (!fileManager().createDirectory(newPath, true, &error)) {
        util::logLine(platform::formatString(QStringLiteral("Error creating folder at path %@: %@"), newPath, error.description()));
        return fail(platform::Error::make(CVFolderErrorDomain, CVFolderCreateError, error.localizedDescription(),
                                          platform::formatString(platform::localizedString(QStringLiteral("The folder \"%@\" could not be created.")), newPath)));
    }
    manager.forgetCheckedFolders();
    // Stored directly, because the accessor for this key is setName itself. It happens only once
    // the directory is in place.
    setManagedValueForKey(newName, NameKey);
    // Has to follow the stored name: a path worked out earlier would still contain the old one.
    for (CVItem* item : allItemsInFolders())
        item->updateAbsoluteFilename();
    postNameDidChange(newName, oldName);
    clearUndoStackIfRecording();
}

// Pending changes are processed first, so that the undo actions they register are removed with the
// rest. Without an undo manager, or while registration is off, the stack is left alone.
void CVFolder::clearUndoStackIfRecording()
{
    platform::ManagedObjectContext* context = managedObjectContext();
    platform::UndoManager* undo = context ? context->undoManager() : nullptr;
    if (undo && undo->isUndoRegistrationEnabled()) {
        context->processPendingChanges();
        undo->removeAllActions();
    }
}

// The corrected text is written back whether or not it is valid, so a caller can go on with the
// cleaned name.
bool CVFolder::validateNameValue(QVariant& value, platform::Error* error)
{
    QString proposed = value.toString();
    const bool valid = validateName(&proposed, error);
    value = proposed;
    return valid;
}

// Cleans the proposed name in place and then judges it. It refuses a leading dot and a name
// already taken in the parent's directory; a null pointer passes.
bool CVFolder::validateName(QString* proposed, platform::Error* error) const
{
    if (!proposed)
        return true;
    const QString trimmed = HSExtensions::stringByTrimmingWhitespace(HSExtensions::stringByRemovingNewlines(*proposed));
    const QString sanitized = HSExtensions::stringSanitizedForFileName(trimmed);
    *proposed = sanitized;
    const QString current = name();
    // Ignoring case lets "work" replace "Work": on a file system that ignores case the directory
    // found under the new name would be this folder's own, and would look like a clash.
    if (sanitized.compare(current, Qt::CaseInsensitive) == 0)
        return true;
    // An emptied name becomes the current one again and passes, so clearing the field renames
    // nothing.
    if (sanitized.isEmpty()) {
        *proposed = current;
        return true;
    }
    platform::ManagedObjectContext* context = managedObjectContext();
    platform::UndoManager* undo = context ? context->undoManager() : nullptr;
    // While undo registration is switched off, the dot and clash checks below are skipped and the
    // cleaned name is accepted.
    if (undo && !undo->isUndoRegistrationEnabled())
        return true;
    // Looks at the text before sanitising, since the leading dot does not survive that step and
    // the user would otherwise not be told about it.
    if (trimmed.startsWith(QLatin1Char('.'))) {
        platform::setError(error, platform::Error::make(CVFolderErrorDomain, CVFolderRenameError,
                                                        platform::localizedString(QStringLiteral("Cannot prefix folder name with \".\" as this will make the folder invisible."))));
        return false;
    }
    const CVFolder* parent = this->parent();
    const QString path = parent ? joinedPath(parent->absoluteFilename(), sanitized) : QString();
    // Without a parent, or with one that has no directory, there is nothing to clash with.
    if (path.isEmpty() || !existsAt(path))
        return true;
    // An entry that belongs to this very folder is no clash. The parent is not null here, as a
    // missing one gives an empty path and has returned above.
    if (parent->folderWithPath(path) == this)
        return true;
    util::logLine(platform::formatString(QStringLiteral("Unable to rename folder from %@ to %@ at path %@"), current, sanitized, path));
    platform::Error refusal = platform::Error::make(CVFolderErrorDomain, CVFolderRenameError,
                                                    platform::localizedString(QStringLiteral("Cannot rename the folder because a folder with that name already exists.")),
                                                    platform::localizedString(QStringLiteral("Enter another name for the folder and try again.")));
    // The names and the path travel with the error, so whoever presents it can tell which rename
    // was refused.
    refusal.setUserInfoValue(QStringLiteral("newName"), sanitized);
    refusal.setUserInfoValue(QStringLiteral("oldName"), current);
    refusal.setUserInfoValue(QStringLiteral("newPath"), path);
    platform::setError(error, refusal);
    return false;
}

// Changes the stored name only, not the directory. A name already in the right form is not written
// again, so the object is not marked as changed.
void CVFolder::updateFilename()
{
    const QString stored = storedName();
    const QString normalised = stored.isEmpty() ? stored : HSExtensions::fileSystemRepresentationString(stored);
    if (normalised != stored)
        setManagedValueForKey(normalised, NameKey);
}

// Collects the names from here up to the topmost folder and appends them in reverse to that
// folder's own path. For "a" in "Work" under a top folder at "/lib", names holds "a", "Work" and
// the result is "/lib/Work/a". An empty string means that the folder has no directory.
QString CVFolder::absoluteFilename() const
{
    // A cycle of parents (a damaged store) has no directory.
    QVarLengthArray<QString, 16> names; // from this folder upwards
    VisitedFolders visited;
    const CVFolder* folder = this;
    while (folder) {
        if (!visited.insert(folder))
            return QString();
        const CVFolder* parent = folder->parent();
        if (!parent)
            break;
        names.append(folder->name());
        // One nameless folder on the way spoils the path: leaving it out would name a different
        // directory.
        if (names.last().isEmpty())
            return QString();
        folder = parent;
    }
    // A folder with no parent has no base to build on here, and the call below would call itself
    // without end.
    if (folder == this)
        return QString();
    QString path = folder->absoluteFilename();
    if (path.isEmpty())
        return QString();
    for (auto name = names.crbegin(); name != names.crend(); ++name)
        path += QLatin1Char('/') + *name;
    return QDir::cleanPath(path);
}

bool CVFolder::folderExists() const
{
    bool isDirectory = false;
    const QString path = absoluteFilename();
    // A plain file at the path does not count as the folder.
    return !path.isEmpty() && fileManager().fileExists(path, &isDirectory) && isDirectory;
}

// Read from the disk at each call, not stored. The result is an invalid date when the directory is
// missing or the file system reports no creation date.
QDateTime CVFolder::dateCreated() const
{
    if (!folderExists())
        return QDateTime();
    const std::optional<platform::FileAttributes> attributes = fileManager().attributesOfItem(absoluteFilename());
    return attributes && attributes->creationDate ? *attributes->creationDate : QDateTime();
}

QDateTime CVFolder::dateModified() const
{
    if (!folderExists())
        return QDateTime();
    const std::optional<platform::FileAttributes> attributes = fileManager().attributesOfItem(absoluteFilename());
    return attributes && attributes->modificationDate ? *attributes->modificationDate : QDateTime();
}

// -- Group answers

bool CVFolder::isLeaf() const
{
    return objectsForKey(FoldersKey).isEmpty() && objectsForKey(GroupsKey).isEmpty();
}

QString CVFolder::childrenKeyPath() const
{
    // Names a key that accessors() registers; the two have to stay the same.
    return QStringLiteral("orderedChildren");
}

bool CVFolder::canNestInFolder() const
{
    return true;
}

bool CVFolder::canCopyGroupLink() const
{
    return true;
}

QString CVFolder::defaultIconImageName() const
{
    return QStringLiteral("GenericFolderIcon");
}

QImage CVFolder::iconImage() const
{
    // The system icon needs an existing directory and a running GUI application, since pixmaps
    // cannot be made without one. A custom icon goes before it, and a null image falls back to the
    // group's icon.
    if (hasCustomIconImage() || !folderExists() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return CVGroup::iconImage();
    const QImage icon = platform::FileTypes::iconForFile(absoluteFilename()).pixmap(128, 128).toImage();
    return icon.isNull() ? CVGroup::iconImage() : icon;
}

bool CVFolder::isTrashFolder() const
{
    // A cycle of parents (a damaged store) must not hang the walk.
    VisitedFolders visited;
    // Starts at the parent, so this tells whether the folder lies somewhere below the trash, not
    // whether it is the trash itself. Callers that mean both also test the group type, as
    // moveToFolder does.
    for (const CVFolder* folder = parent(); folder && visited.insert(folder); folder = folder->parent()) {
        if (folder->groupType() == CVTrashFolderGroupType)
            return true;
    }
    return false;
}

qsizetype CVFolder::countOfTrashItems() const
{
    return isTrashFolder() ? countOfItems() : 0;
}

qsizetype CVFolder::totalNumberOfItems() const
{
    return allItems().size();
}

bool CVFolder::isExpanded() const
{
    return managedValueForKey(QStringLiteral("isExpanded")).toBool();
}

void CVFolder::setIsExpanded(bool expanded)
{
    setManagedValueForKey(expanded, QStringLiteral("isExpanded"));
}

bool CVFolder::autoTagSubfolders() const
{
    return managedValueForKey(QStringLiteral("autoTagSubfolders")).toBool();
}

void CVFolder::setAutoTagSubfolders(bool autoTag)
{
    if (autoTag != autoTagSubfolders())
        setManagedValueForKey(autoTag, QStringLiteral("autoTagSubfolders"));
}

// -- The tree

CVFolder* CVFolder::parent() const
{
    // Null for a folder at the top, and also when the related object is not a folder.
    return dynamic_cast<CVFolder*>(objectForKey(ParentKey));
}

// Changes the relation and announces it, but moves nothing on disk; moveToFolder does that. The
// old parent is read before it is overwritten, and its key is left out when there was none.
void CVFolder::setParent(CVFolder* folder)
{
    CVFolder* old = parent();
    setManagedValueForKey(platform::fromObject(folder), ParentKey);
    QVariantMap userInfo;
    if (old)
        userInfo.insert(CVFolderOldParentKey, platform::fromObject(old));
    platform::NotificationCenter::defaultCenter().postNotificationName(CVFolderParentDidChangeNotification, this, userInfo);
}

QList<CVFolder*> CVFolder::folders() const
{
    QList<CVFolder*> result;
    for (platform::ManagedObject* object : objectsForKey(FoldersKey))
        if (auto* folder = dynamic_cast<CVFolder*>(object))
            result.append(folder);
    return result;
}

// Changes the relation without tagging; addFoldersObject and addFolders build on it and tag the
// items.
void CVFolder::addFolderObjects(const QList<CVFolder*>& folders)
{
    if (!folders.isEmpty())
        addObjects(managedObjects(folders), FoldersKey);
}

void CVFolder::addFoldersObject(CVFolder* folder)
{
    if (!folder)
        return;
    addFolderObjects({folder});
    autoTagItems(folder->allItems());
}

void CVFolder::addFolders(const QList<CVFolder*>& folders)
{
    addFolderObjects(folders);
    QList<CVItem*> items;
    QSet<CVItem*> seen;
    // An item that lies under several of the given folders is collected, and so tagged, once.
    for (CVFolder* folder : folders)
        appendUnique(items, seen, folder->allItemsInFolders());
    autoTagItems(items);
}

void CVFolder::removeFoldersObject(CVFolder* folder)
{
    if (folder)
        removeObjects({folder}, FoldersKey);
}

QList<CVItemGroup*> CVFolder::groups() const
{
    QList<CVItemGroup*> result;
    for (platform::ManagedObject* object : objectsForKey(GroupsKey))
        if (auto* group = dynamic_cast<CVItemGroup*>(object))
            result.append(group);
    return result;
}

void CVFolder::addGroupObjects(const QList<CVItemGroup*>& groups)
{
    if (!groups.isEmpty())
        addObjects(managedObjects(groups), GroupsKey);
}

void CVFolder::removeGroupObjects(const QList<CVItemGroup*>& groups)
{
    if (!groups.isEmpty())
        removeObjects(managedObjects(groups), GroupsKey);
}

void CVFolder::addGroupsObject(CVItemGroup* group)
{
    if (group)
        addGroups({group});
}

void CVFolder::addGroups(const QList<CVItemGroup*>& groups)
{
    if (groups.isEmpty())
        return;
    // A group that enters a folder leaves the top level: it is taken out of the library's groups,
    // and its own reference to the library is cleared below.
    addGroupObjects(groups);
    if (CVLibrary* library = libraryObject())
        library->removeGroups(asGroups(groups));
    QList<CVItem*> items;
    QSet<CVItem*> seen;
    for (CVItemGroup* group : groups) {
        group->setManagedValueForKey(QVariant(), QStringLiteral("library"));
        appendUnique(items, seen, group->items());
    }
    // Items that belong to more than one of the groups are passed on once.
    autoTagItems(items);
}

void CVFolder::removeGroupsObject(CVItemGroup* group)
{
    if (group)
        removeGroupObjects({group});
}

void CVFolder::removeGroups(const QList<CVItemGroup*>& groups)
{
    removeGroupObjects(groups);
}

void CVFolder::addItemsObject(CVItem* item)
{
    if (item)
        addItems({item});
}

// addItemsObject comes through here too, so single items and lists are tagged in the same way.
void CVFolder::addItems(const QList<CVItem*>& items)
{
    CVGroup::addItems(items);
    autoTagItems(items);
}

// The folder's own tags apply in any case; an ancestor's apply only if it has autoTagSubfolders
// set, and the root folder ends the walk. With "a,b" here, "c" on a parent without the setting and
// "d" on a grandparent with it, the items get a, b and d.
void CVFolder::autoTagItems(const QList<CVItem*>& items)
{
    if (items.isEmpty())
        return;
    QStringList pieces = tagsString().split(QLatin1Char(','));
    QSet<const CVFolder*> visited{this};
    for (const CVFolder* ancestor = parent(); ancestor && !visited.contains(ancestor)
                                              && ancestor->groupType() != CVRootFolderGroupType;
         ancestor = ancestor->parent()) {
        visited.insert(ancestor);
        if (ancestor->autoTagSubfolders() && !ancestor->tagsString().isEmpty())
            pieces += ancestor->tagsString().split(QLatin1Char(','));
    }
    CVTag::addTagsWithNamesToItems(pieces, items, managedObjectContext());
}

QList<CVGroup*> CVFolder::orderedChildren() const
{
    QList<CVGroup*> children;
    for (CVFolder* folder : folders())
        children.append(folder);
    for (CVItemGroup* group : groups())
        children.append(group);
    // Folders are put in before groups and the sort is stable, so a folder comes before a group
    // whose name compares as equal.
    std::stable_sort(children.begin(), children.end(), [](const CVGroup* a, const CVGroup* b) {
        return HSExtensions::filenameCompare(a->name(), b->name()) < 0;
    });
    return children;
}

// Looks at the parents only, so in a sound tree a folder is not its own descendant; moveToFolder
// tests that case separately. Null gives false.
bool CVFolder::isDescendantOfFolder(const CVFolder* folder) const
{
    if (!folder)
        return false;
    QSet<const CVFolder*> visited;
    for (const CVFolder* ancestor = parent(); ancestor && !visited.contains(ancestor); ancestor = ancestor->parent()) {
        if (ancestor == folder)
            return true;
        visited.insert(ancestor);
    }
    return false;
}

// Compares exactly, case included, and looks at the folder's direct items, not at those of
// subfolders.
CVItem* CVFolder::itemWithFilename(const QString& filename) const
{
    for (CVItem* item : items())
        if (item->filename() == filename)
            return item;
    return nullptr;
}

// An exact comparison with the direct subfolders; folderWithPath uses it to go down one level at a
// time.
CVFolder* CVFolder::folderWithName(const QString& name) const
{
    for (CVFolder* folder : folders())
        if (folder->name() == name)
            return folder;
    return nullptr;
}

CVFolder* CVFolder::folderWithPath(const QString& path) const
{
    const QString directory = absoluteFilename();
    // Whole components: "/x/Work" is no prefix of "/x/Work Archive/a".
    if (directory.isEmpty() || !HSExtensions::pathHasPrefix(path, directory))
        return nullptr;
    // Both paths are cleaned, so the cut falls at the end of the directory. With "/lib/Work" as
    // the directory, "/lib/Work/a/b" leaves "/a/b" and the loop looks up "a", then "b" inside it.
    // The directory's own path leaves nothing, and this folder is the answer.
    const QString rest = QDir::cleanPath(path).mid(QDir::cleanPath(directory).size());
    auto* folder = const_cast<CVFolder*>(this);
    for (const QString& component : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // Goes by the stored names, so a directory on disk that has no folder object is not found.
        folder = folder->folderWithName(component);
        if (!folder)
            return nullptr;
    }
    return folder;
}

QList<CVFolder*> CVFolder::allSubfolders() const
{
    QList<CVFolder*> result;
    // This folder counts as visited from the start, so a cycle cannot list it among its own
    // subfolders.
    QSet<const CVFolder*> visited{this};
    const QList<CVFolder*> direct = folders();
    for (CVFolder* folder : direct)
        if (!visited.contains(folder)) {
            visited.insert(folder);
            result.append(folder);
        }
    // Breadth of the direct level first, then each one's own subfolders, guarding against cycles.
    for (qsizetype i = 0; i < result.size(); ++i)
        for (CVFolder* folder : result[i]->folders())
            if (!visited.contains(folder)) {
                visited.insert(folder);
                // The list is also the queue: what is appended here is expanded later by the outer
                // loop, which goes by index because appending may move the list's storage.
                result.append(folder);
            }
    return result;
}

// Leaves out items that are reached only through groups.
QList<CVItem*> CVFolder::allItemsInFolders() const
{
    QList<CVItem*> result;
    QSet<CVItem*> seen;
    appendUnique(result, seen, items());
    for (CVFolder* folder : allSubfolders())
        appendUnique(result, seen, folder->items());
    return result;
}

// Takes in the items of the folders themselves as well as those of their groups.
QList<CVItem*> CVFolder::allItemsInGroups() const
{
    QList<CVItem*> result;
    QSet<CVItem*> seen;
    appendUnique(result, seen, items());
    for (CVItemGroup* group : groups())
        appendUnique(result, seen, group->items());
    for (CVFolder* folder : allSubfolders()) {
        appendUnique(result, seen, folder->items());
        for (CVItemGroup* group : folder->groups())
            appendUnique(result, seen, group->items());
    }
    return result;
}

// Items found in folders come first, then those that only a group holds; the rest of the second
// list is dropped as already seen.
QList<CVItem*> CVFolder::allItems() const
{
    QList<CVItem*> result = allItemsInFolders();
    QSet<CVItem*> seen(result.begin(), result.end());
    appendUnique(result, seen, allItemsInGroups());
    return result;
}

QList<CVItemGroup*> CVFolder::allGroups() const
{
    QList<CVItemGroup*> result = groups();
    for (CVFolder* folder : allSubfolders())
        result += folder->groups();
    return result;
}

// -- Moving

bool CVFolder::moveToFolder(CVFolder* destination)
{
    // Moving a folder into itself or below itself would close a cycle of parents. Such a move is
    // turned down without a message.
    if (!destination || destination == this || destination->isDescendantOfFolder(this))
        return false;
    CVFolder* oldParent = parent();
    // Has to be read before the relations change, because the path follows the current parent.
    const QString source = absoluteFilename();
    const QString destinationDirectory = destination->absoluteFilename();
    // isTrashFolder looks only at parents, so the trash itself is recognised by its group type.
    const bool intoTrash = destination->groupType() == CVTrashFolderGroupType || destination->isTrashFolder();
    const bool wasInTrash = oldParent && (oldParent->groupType() == CVTrashFolderGroupType || oldParent->isTrashFolder());
    // In the trash the name is made unique, so that two folders called "Work" can both lie there;
    // elsewhere the name is kept.
    const QString targetName = intoTrash ? HSExtensions::makeFilenameUniqueInDirectory(name(), destinationDirectory) : name();
    const QString target = joinedPath(destinationDirectory, targetName);
    CVLibraryManager& manager = this->manager();
    // An empty source is allowed, as a folder without a directory can still be moved in the tree;
    // an empty target is not.
    if (target.isEmpty() || !manager.isPathInsideLibraryFolder(target)
        || (!source.isEmpty() && !manager.isPathInsideLibraryFolder(source))) {
        util::logLine(platform::formatString(QStringLiteral("Refusing to move folder from %@ to %@"), source, target));
        manager.presentError(platform::Error::make(CVFolderErrorDomain, CVFolderRenameError,
                                                   platform::localizedString(QStringLiteral("The folder would leave the library folder.")),
                                                   platform::formatString(platform::localizedString(QStringLiteral("The folder \"%@\" could not be renamed.")), source)));
        return false;
    }
    // The disk goes first: if the directory cannot be moved, the tree and the groups stay
    // untouched.
    if (source != target && !moveFromDirectory(source, target))
        return false;
    manager.forgetCheckedFolders();

    CVLibrary* library = libraryObject();
    // A folder directly under the root is also taken out of the library's groups when it leaves
    // that place.
    if (oldParent && oldParent->groupType() == CVRootFolderGroupType && library)
        library->removeGroupsObject(this);
    if (oldParent)
        oldParent->removeFoldersObject(this);
    // Goes through the tagging variant, so the items below also receive the tags that the
    // destination hands down.
    destination->addFoldersObject(this);

    const QList<CVItem*> items = allItemsInFolders();
    // Entering the trash takes the items out of every group in the library's list. Leaving it puts
    // them back into the library group alone; other memberships do not return. A move within the
    // trash, or wholly outside it, does neither.
    if (intoTrash && !wasInTrash && library) {
        for (CVGroup* group : library->groups())
            group->removeItems(items);
    } else if (wasInTrash && !intoTrash && library) {
        if (CVLibraryGroup* group = library->libraryGroup())
            group->addItems(items);
    }
    // Comes after the new relation is set, since the paths now run through the destination.
    for (CVItem* item : items)
        item->updateAbsoluteFilename();
    // Unlike after a rename, the stack is cleared even while undo registration is off.
    if (platform::ManagedObjectContext* context = managedObjectContext()) {
        context->processPendingChanges();
        if (platform::UndoManager* undo = context->undoManager())
            undo->removeAllActions();
    }
    return true;
}

bool CVFolder::moveFromDirectory(const QString& source, const QString& target)
{
    // A directory that is not on disk is no failure: there is nothing to move, and the caller goes
    // on with the tree alone.
    if (!existsAt(source))
        return true;
    platform::Error error;
    if (!fileManager().moveItem(source, target, &error)) {
        util::logLine(platform::formatString(QStringLiteral("Error moving folder from %@ to %@: %@"), source, target,
                                             error.description()));
        manager().presentError(platform::Error::make(CVFolderErrorDomain, CVFolderRenameError, error.localizedDescription(),
                                                     platform::formatString(platform::localizedString(QStringLiteral("The folder \"%@\" could not be renamed.")), source)));
        return false;
    }
    const QString newName = QFileInfo(target).fileName();
    const QString oldName = name();
    // The names differ when the trash needed a unique one. The stored name then follows the
    // directory, or absoluteFilename would lead to a place that does not exist.
    if (newName != oldName) {
        setManagedValueForKey(newName, NameKey);
        postNameDidChange(newName, oldName);
    }
    return true;
}

QStringList CVFolder::keyPathsForValuesAffectingValueForKey(const QString& key) const
{
    // Both values are worked out from the two relations, so a change in either has to reach
    // whoever observes them.
    if (key == QLatin1String("isLeaf") || key == QLatin1String("orderedChildren"))
        return {FoldersKey, GroupsKey};
    return CVGroup::keyPathsForValuesAffectingValueForKey(key);
}

const platform::KeyValueAccessors* CVFolder::accessors() const
{
    // Built on the first call and shared by all folders, on top of the group's own table. Writing
    // "name" by key runs setName and so renames the directory; the entries with a getter alone
    // offer no setter.
    static const platform::Accessors<CVFolder> table =
        platform::Accessors<CVFolder>(CVGroup::accessors())
            .property(NameKey, &CVFolder::name, &CVFolder::setName)
            .validator(NameKey, &CVFolder::validateNameValue)
            .property(QStringLiteral("absoluteFilename"), &CVFolder::absoluteFilename)
            .property(QStringLiteral("folderExists"), &CVFolder::folderExists)
            .property(QStringLiteral("orderedChildren"), &CVFolder::orderedChildren)
            .property(QStringLiteral("allSubfolders"), &CVFolder::allSubfolders)
            .property(QStringLiteral("allItemsInFolders"), &CVFolder::allItemsInFolders)
            .property(QStringLiteral("allItems"), &CVFolder::allItems);
    return &table;
}
