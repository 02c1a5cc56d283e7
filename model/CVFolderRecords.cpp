// The record forms of CVFolder: applying a pulled folder record to the folder tree on disk, placing the
// files of items that arrived before their folder, and library import.

#include "model/CVFolder.h"

#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/store/FetchRequest.h"
#include "platform/store/ManagedObjectContext.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString ParentKey = QStringLiteral("parent");
const QString FoldersKey = QStringLiteral("folders");
const QString ItemsKey = QStringLiteral("items");
const QString NameKey = QStringLiteral("name");

// Strict about the type: a value that is not a list, such as a single string, gives an empty
// result, and entries that are empty or not strings are dropped. ["a", "", 7, "b"] gives ["a",
// "b"]; order and duplicates are kept.
QStringList identifiers(const QVariant& value)
{
    QStringList result;
    if (value.metaType().id() != QMetaType::QVariantList && value.metaType().id() != QMetaType::QStringList)
        return result;
    for (const QVariant& each : value.toList()) {
        if (each.metaType().id() == QMetaType::QString && !each.toString().isEmpty())
            result << each.toString();
    }
    return result;
}

// Looks the identifier up once, without following chains. With the remap {"a": "b"}, "a" becomes
// "b", while "c" stays "c" because a missing entry gives an invalid variant, which is no string.
QString remapped(const QString& identifier, const QVariantMap& remap)
{
    const QVariant replacement = remap.value(identifier);
    return replacement.metaType().id() == QMetaType::QString ? replacement.toString() : identifier;
}

// Null for an empty identifier, an object that cannot be found and one that is no CVFolder, so
// callers need a single check.
CVFolder* folderWithIdentifier(platform::ManagedObjectContext* context, const QString& identifier)
{
    return identifier.isEmpty() ? nullptr
                                : dynamic_cast<CVFolder*>(CVLibraryObject::libraryObjectForEntityName(
                                    QStringLiteral("Folder"), context, identifier));
}

} // namespace

// Works from the top down: first this folder gets its place, then its subfolders theirs, then the
// item files are written, since each step needs the directory made or moved by the one before.
// Keys dealt with here are replaced by a placeholder in a copy of the record, and the base class
// gets that copy at the end. An early false skips the base class and the notification, but keeps
// the moves already made.
bool CVFolder::updateFromSyncRecord(const QVariantMap& record, platform::Error* error)
{
    QVariantMap marked = record;
    const QVariantMap remap = record.value(CVSyncRemapppedIdentifiersKey).toMap();
    const auto mark
        = [&](const QString& key) { marked.insert(key, CVSyncAttributeAlreadyProcessedPlaceholder); };
    // The parent comes as a list in a sync record, and its first usable entry counts. In the
    // import form below it is a plain string.
    const QStringList parentIdentifiers = identifiers(record.value(ParentKey));
    const QString parentIdentifier
        = parentIdentifiers.isEmpty() ? QString() : remapped(parentIdentifiers.first(), remap);
    CVFolder* newParent = folderWithIdentifier(managedObjectContext(), parentIdentifier);
    // A folder can never go below itself.
    if (newParent && (newParent == this || newParent->isDescendantOfFolder(this)))
        newParent = nullptr;
    // An unknown parent, or one the folder already has, leaves the key unmarked, so the base class
    // still receives the record's own value.
    if (newParent && newParent != parent()) {
        if (folderExists()) {
            // Taken before the move, because absoluteFilename is built from the parent and would
            // name the new place afterwards.
            const QString oldPath = absoluteFilename();
            if (!moveToFolder(newParent)) {
                platform::setError(error,
                    platform::Error::make(CVFolderErrorDomain, CVFolderMoveError,
                        platform::formatString(
                            platform::localizedString(QStringLiteral(
                                "Unable to move folder from %1$@ to new parent %2$@ during sync.")),
                            oldPath, newParent->absoluteFilename())));
                return false;
            }
            mark(ParentKey);
        } else if (absoluteFilename().isEmpty() || name().isEmpty()) {
            // New to this library: named under its parent, which makes its directory.
            QString name = record.value(NameKey).metaType().id() == QMetaType::QString
                ? HSExtensions::stringSanitizedForFileName(record.value(NameKey).toString())
                : QString();
            const QString parentDirectory = newParent->absoluteFilename();
            // The name is altered only when something already stands at that path; a free name is
            // used as the record gives it, apart from the sanitising.
            if (!name.isEmpty() && !parentDirectory.isEmpty()
                && QFileInfo::exists(QDir(parentDirectory).filePath(name)))
                name = HSExtensions::makeFilenameUniqueInDirectory(name, parentDirectory);
            // The parent has to be set before the name: without one absoluteFilename is empty, and
            // it is setName that creates the directory.
            setParent(newParent);
            if (!name.isEmpty())
                setName(name);
            mark(ParentKey);
            // The name in use may be the unique variant, so the base class must not get the
            // record's name for it.
            mark(NameKey);
        }
    }

    // Without a directory of its own the folder has nowhere to put subdirectories or files, so
    // both keys then stay unmarked.
    if (folderExists()) {
        CVLibraryManager& manager = this->manager();
        for (const QString& each : identifiers(record.value(FoldersKey))) {
            CVFolder* subfolder = folderWithIdentifier(managedObjectContext(), remapped(each, remap));
            // Skips unknown folders, the folder itself and its ancestors. If B lies in A and the
            // record of B lists A, moving A into B would close a loop.
            if (!subfolder || subfolder == this || isDescendantOfFolder(subfolder))
                continue;
            if (subfolder->parent() != this)
                subfolder->moveToFolder(this);
            // Read after the move, because moving into the trash can change the name to a unique
            // one.
            const QString name = subfolder->name();
            const QString path = QDir(absoluteFilename()).filePath(name);
            // A plain file at the path also counts as missing here; mkdir then fails on it and the
            // update ends with the create error.
            if (!name.isEmpty() && !QFileInfo(path).isDir()) {
                // The location is checked first, so mkdir is not reached for a path outside the
                // library folder.
                if (!manager.isPathInsideLibraryFolder(path) || !QDir().mkdir(path)) {
                    util::logLine(
                        platform::formatString(QStringLiteral("Unable to create folder during sync %@: %@"),
                            path, QStringLiteral("mkdir")));
                    platform::setError(error,
                        platform::Error::make(CVFolderErrorDomain, CVFolderCreateError,
                            platform::formatString(platform::localizedString(QStringLiteral(
                                                       "Unable to create folder during sync: %@")),
                                path)));
                    return false;
                }
                manager.forgetCheckedFolders();
            }
            // Has to follow the mkdir above, since the subfolder's items write their files into
            // that directory.
            subfolder->updateItemsSyncData();
        }
        mark(FoldersKey);
        for (const QString& each : identifiers(record.value(ItemsKey))) {
            auto* item = dynamic_cast<CVItem*>(
                libraryObjectForEntityName(QStringLiteral("Item"), managedObjectContext(), each));
            if (!item)
                continue;
            if (item->folder() != this)
                item->moveToFolder(this);
            // The payload is the file content an item keeps when it arrived before its folder. It
            // is written after the move, so that the file lands in this folder's directory; an
            // empty payload means there is nothing to write.
            const QByteArray payload = item->valueForKey(CVItem::FileSyncDataKey).toByteArray();
            if (!payload.isEmpty())
                item->restoreFileSyncData(payload);
        }
        mark(ItemsKey);
    }
    CVLibraryObject::updateFromSyncRecord(marked, error);
    platform::NotificationCenter::defaultCenter().postNotificationName(
        CVFolderSubfoldersDidChangeNotification, this);
    return true;
}

// The name check runs only when the general checks pass, so a first error is not overwritten. The
// name must be a single component because it is joined to the parent's directory to form a path.
bool CVFolder::validateSyncRecord(const QVariantMap& record, platform::Error* error) const
{
    return CVLibraryObject::validateSyncRecord(record, error)
        && recordNameIsOneComponent(record, NameKey, entity()->name(), error);
}

// items() returns a list of its own, so moving items during the loop does not disturb the
// iteration. Each item is moved before its payload is written, which puts the file in the right
// directory.
void CVFolder::updateItemsSyncData()
{
    for (CVItem* item : items()) {
        if (item->folder() != this)
            item->moveToFolder(this);
        const QByteArray payload = item->valueForKey(CVItem::FileSyncDataKey).toByteArray();
        if (!payload.isEmpty())
            item->restoreFileSyncData(payload);
    }
}

void CVFolder::setValuesFromPropertyListRepresentation(const QVariantMap& record)
{
    const QVariant parentValue = record.value(ParentKey);
    const QString parentIdentifier
        = parentValue.metaType().id() == QMetaType::QString ? parentValue.toString() : QString();
    CVFolder* parent
        = folderWithIdentifier(managedObjectContext(), remappedRelationshipIdentifier(parentIdentifier));
    // The root folder stands in only when the record names a parent that cannot be found. A record
    // without a parent leaves the folder without one.
    if (!parent && !parentIdentifier.isEmpty()) {
        platform::FetchRequest request(QStringLiteral("RootFolder"));
        request.setFetchLimit(1);
        const QList<platform::ManagedObject*> roots = managedObjectContext()->executeFetchRequest(request);
        parent = roots.isEmpty() ? nullptr : dynamic_cast<CVFolder*>(roots.first());
    }
    // Also covers the fallback: when this is the root folder itself, the fetch returns it and it
    // must not become its own parent.
    if (parent && (parent == this || parent->isDescendantOfFolder(this)))
        parent = nullptr;
    setParent(parent);
    // The parent is settled, so it is taken out before the base class applies the rest. The name
    // is among the rest, and setting it creates the directory under the parent set above.
    QVariantMap rest = record;
    rest.remove(ParentKey);
    CVLibraryObject::setValuesFromPropertyListRepresentation(rest);
}
