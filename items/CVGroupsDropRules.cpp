/*
 * Decides what a drag over a group may do and carries out the item part of a drop. dragOperation
 * picks a helper by the group's type; the helpers for folders, the trash, plain groups and the
 * library go by the first type in the caller's order that the pasteboard offers, and hand content
 * without a rule of their own to baseDragOperation. Items are looked up again in the open library
 * on each question, so no list of dragged items is kept between calls. dropItem does not ask
 * dragOperation; the caller has to have settled that the drop is allowed.
 */
#include "items/CVGroupsDropRules.h"

#include "content/core/CVPlugInManager.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVItemTypeGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/Format.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/FilePromise.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

using namespace platform;

namespace {

constexpr int DocumentItemType = 2;
constexpr int WebPageItemType = 7;

QString firstOfferedType(const Pasteboard& pasteboard, const QStringList& types)
{
    // The order of types is the caller's priority, not the pasteboard's; the result is empty when
    // none of them is offered.
    return pasteboard.availableTypeFromArray(types);
}

// Finds the saved object a URI names in the open library. The result is null when no library is
// open, the string is empty or the ID is not a permanent one, so callers can cast it and test
// once.
platform::ManagedObject* objectWithURIString(const QString& string)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const auto coordinator = manager.openPersistentStoreCoordinator();
    ManagedObjectContext* context = manager.openManagedObjectContext();
    if (!coordinator || !context || string.isEmpty())
        return nullptr;
    const ManagedObjectID id = coordinator->managedObjectIDForURIRepresentation(QUrl(string));
    // A temporary ID belongs to an object that was never saved, so there is nothing in the store
    // to fetch.
    if (id.isTemporaryID())
        return nullptr;
    return context->existingObjectWithID(id);
}

bool offersImage(const Pasteboard& pasteboard)
{
    // One of the two formats is enough, and no image data is read for the answer.
    return !pasteboard.availableTypeFromArray({PasteboardType::Tiff, PasteboardType::Png}).isEmpty();
}

// The answer every group shares: files unless they lie in the library, an image as a copy, a web link as
// a copy (a capture) or a link (a bookmark), other content the plug-ins read as a copy.
unsigned baseDragOperation(const Pasteboard& pasteboard, const QStringList& types)
{
    const QString type = firstOfferedType(pasteboard, types);
    // A link to a library item is refused before the later tests can take it for a web link or
    // plug-in content.
    if (type.isEmpty() || type == CVGroupPasteboard::CVItemLinkPboardType)
        return DragOperation::None;
    // The type list is cut down to the file names, so other types on the same pasteboard do not
    // sway the answer for files.
    if (type == PasteboardType::FileNames)
        return unsigned(CVGroupPasteboard::dragOperation(CVGroupsDropRules::contentsOfPasteboard(pasteboard), {type}));
    // Tested before the web link, because an image dragged out of a page can carry an address too:
    // a pasteboard with PNG data and an http address answers Copy, without the Link choice.
    if (offersImage(pasteboard))
        return DragOperation::Copy;
    if (CVGroupsDropRules::canMakeWebCapture(pasteboard))
        return DragOperation::Copy | DragOperation::Link;
    // Here just the first offered type counts, while the image and web link tests above look at
    // the whole pasteboard.
    if (CVPlugInManager::sharedManager().readablePasteboardTypes().contains(type))
        return DragOperation::Copy;
    return DragOperation::None;
}

// An item without a folder is not in the trash.
bool isInTrash(const CVItem* item)
{
    const CVFolder* folder = item->folder();
    return folder && folder->isTrashFolder();
}

unsigned folderDragOperation(CVFolder* folder, const Pasteboard& pasteboard, const QStringList& types)
{
    const QString type = firstOfferedType(pasteboard, types);
    if (type == CVItem::CVItemsPboardType) {
        // One item that can move is enough. With two items already in this folder and a third
        // elsewhere whose file name is free here, the answer is Move; if the third's name is
        // taken, it is None. An empty list is None as well.
        for (CVItem* item : CVGroupsDropRules::itemsFromPasteboard(pasteboard))
            if (item->folder() != folder && !folder->itemWithFilename(item->filename()))
                return DragOperation::Move;
        return DragOperation::None;
    }
    if (type == CVGroupPasteboard::CVGroupPboardType) {
        CVGroup* group = CVGroupsDropRules::groupFromPasteboard(pasteboard);
        if (!group)
            return DragOperation::None;
        // The trash itself moves folders in, unless they already lie directly in it, while a group
        // that is not a folder is answered with Delete.
        if (folder->isTrashFolder() && folder->groupType() == CVTrashFolderGroupType) {
            if (auto* dragged = dynamic_cast<CVFolder*>(group))
                return dragged->parent() == folder ? DragOperation::None : DragOperation::Move;
            return DragOperation::Delete;
        }
        if (auto* dragged = dynamic_cast<CVFolder*>(group); dragged && group->groupType() == CVFolderGroupType) {
            // A folder put into itself or into one of its own descendants would close the parent
            // chain into a loop.
            if (dragged == folder || folder->isDescendantOfFolder(dragged))
                return DragOperation::None;
            // Another subfolder of the same name blocks the move. If the folder found is the
            // dragged one, it is already here and the next test answers None.
            if (CVFolder* same = folder->folderWithName(dragged->name()); same && same != dragged)
                return DragOperation::None;
            return dragged->parent() == folder ? DragOperation::None : DragOperation::Move;
        }
        // Item groups and smart groups can be filed under a folder. The trash itself was answered
        // above, so isTrashFolder here refuses other folders that report themselves as trash.
        if (group->groupType() == CVItemGroupType || group->groupType() == CVSmartGroupType) {
            auto* itemGroup = dynamic_cast<CVItemGroup*>(group);
            if (folder->isTrashFolder() || !itemGroup || itemGroup->parent() == folder)
                return DragOperation::None;
            return DragOperation::Move;
        }
        return DragOperation::None;
    }
    // Past this point the drag holds neither items nor groups but files, promises, images or
    // links, and the trash takes none of these.
    if (folder->groupType() == CVTrashFolderGroupType)
        return DragOperation::None;
    // Promised files do not exist yet, so there are no paths to judge. Unlike a plain group, a
    // folder accepts them whatever their types are.
    if (type == PasteboardType::FilesPromise)
        return DragOperation::Copy;
    return baseDragOperation(pasteboard, types);
}

unsigned trashDragOperation(CVFolder* trash, const Pasteboard& pasteboard, const QStringList& types)
{
    // Stricter than the rule for ordinary folders: a single item already lying directly in the
    // trash refuses the whole drag. File names are not compared, so a clash does not refuse it
    // here.
    if (firstOfferedType(pasteboard, types) == CVItem::CVItemsPboardType) {
        for (CVItem* item : CVGroupsDropRules::itemsFromPasteboard(pasteboard))
            if (item->folder() == trash)
                return DragOperation::None;
        return DragOperation::Move;
    }
    return folderDragOperation(trash, pasteboard, types);
}

unsigned itemTypeGroupDragOperation(CVItemTypeGroup* group, const Pasteboard& pasteboard)
{
    // The caller's type order plays no part: the items type anywhere on the pasteboard is enough,
    // and without it the group refuses.
    if (!pasteboard.types().contains(CVItem::CVItemsPboardType))
        return DragOperation::None;
    // The group answers for the items it can take.
    return unsigned(group->dragOperationForItems(CVGroupsDropRules::itemsFromPasteboard(pasteboard)));
}

unsigned libraryGroupDragOperation(CVGroup* libraryGroup, const Pasteboard& pasteboard, const QStringList& types)
{
    const QString type = firstOfferedType(pasteboard, types);
    if (type == CVItem::CVItemsPboardType) {
        const QList<CVItem*> items = CVGroupsDropRules::itemsFromPasteboard(pasteboard);
        if (items.isEmpty())
            return DragOperation::Move;
        // The first item answers for the whole drag. If it belongs to the library group and lies
        // in a folder, it can move back out, and if it is in the trash it can be restored; a first
        // item that lies in no folder has nowhere to move, so the answer is None.
        CVItem* first = items.first();
        const bool member = first->groups().contains(dynamic_cast<CVItemGroup*>(libraryGroup));
        return (member && first->folder()) || isInTrash(first) ? DragOperation::Move : DragOperation::None;
    }
    if (type == CVGroupPasteboard::CVGroupPboardType)
        return DragOperation::None;
    return baseDragOperation(pasteboard, types);
}

unsigned plainGroupDragOperation(CVGroup* group, const Pasteboard& pasteboard, const QStringList& types)
{
    const QString type = firstOfferedType(pasteboard, types);
    if (type == CVItem::CVItemsPboardType) {
        const QList<CVItem*> members = group->items();
        // One item that is not yet a member makes the drop worthwhile; if all are members there is
        // nothing to add. The answer is Copy because joining a group does not take an item out of
        // its other groups.
        for (CVItem* item : CVGroupsDropRules::itemsFromPasteboard(pasteboard))
            if (!members.contains(item))
                return DragOperation::Copy;
        return DragOperation::None;
    }
    if (type == PasteboardType::FilesPromise) {
        const QStringList fileTypes = FilePromise::promisedFileTypes(pasteboard);
        const CVPlugInManager& plugIns = CVPlugInManager::sharedManager();
        // All promised files have to map to the same item type as the first one. With an empty
        // list the loop body does not run, so first() is not called on it and the answer is Copy.
        for (const QString& fileType : fileTypes)
            if (plugIns.itemTypeForFileType(fileType) != plugIns.itemTypeForFileType(fileTypes.first()))
                return DragOperation::None;
        return DragOperation::Copy;
    }
    return baseDragOperation(pasteboard, types);
}

// Moves the file of an item that lies in no folder to the folder of another item type, then
// updates the item to match. The disk comes first, so that a failed move leaves the item's name,
// type and path as they were.
bool moveFileToItemTypeFolder(CVItem* item, int itemType, QString* failure)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const QString source = item->libraryAbsoluteFilename();
    const QString directory = manager.libraryFolderPathForType(itemType);
    // The name is sanitized before it is made unique, because the uniqueness test has to run on
    // the name that will really be used.
    const QString name = HSExtensions::makeFilenameUniqueInDirectory(
        HSExtensions::stringSanitizedForFileName(item->filename()), directory);
    const QString destination = QDir(directory).filePath(name);
    QString error;
    // The tests form one chain, so the rename is tried only after the others pass.
    // QFileInfo::exists follows links and is false for a link whose target is gone; the isSymLink
    // test lets such a link be moved all the same.
    if (source.isEmpty() || name.isEmpty() || !HSExtensions::isPathInsideFolder(destination, manager.libraryFolderPath()))
        error = QStringLiteral("The item's file has no place in the library.");
    else if (!QFileInfo::exists(source) && !QFileInfo(source).isSymLink())
        error = formatString(QStringLiteral("The file %@ does not exist."), source);
    else if (!QDir().rename(source, destination))
        error = formatString(QStringLiteral("The file %@ could not be moved to %@."), source, destination);
    if (!error.isEmpty()) {
        util::logLine(formatString(QStringLiteral("Unable to move item to new item group: %@"), error));
        if (failure)
            *failure = error;
        return false;
    }
    // The file lies under its new name in the new type's folder: the name first, then the type (which
    // decides the folder), then the path, so the item ends up pointing at the file that is there.
    item->setFilename(name);
    item->setItemType(itemType);
    item->updateAbsoluteFilename();
    return true;
}

} // namespace

CVGroupPasteboard::Contents CVGroupsDropRules::contentsOfPasteboard(const Pasteboard& pasteboard)
{
    CVGroupPasteboard::Contents contents;
    for (const QString& type : pasteboard.types()) {
        // A promise is passed on under the model's own type name, with the promised file types as
        // its data instead of paths.
        if (type == PasteboardType::FilesPromise) {
            contents.types.append(CVGroupPasteboard::FilesPromisePboardType);
            contents.data.insert(CVGroupPasteboard::FilesPromisePboardType, QVariant(FilePromise::promisedFileTypes(pasteboard)));
            continue;
        }
        contents.types.append(type);
        // Only file names and the group string bring their data along; other types are listed by
        // name without any.
        if (type == PasteboardType::FileNames)
            contents.data.insert(type, QVariant(pasteboard.fileNames()));
        else if (type == CVGroupPasteboard::CVGroupPboardType)
            contents.data.insert(type, pasteboard.stringForType(type));
    }
    return contents;
}

bool CVGroupsDropRules::writeItemsToPasteboard(const QList<CVItem*>& items, Pasteboard& pasteboard)
{
    QVariantList uris;
    // Null and unsaved items are left out: a temporary ID would not lead back to the item when the
    // pasteboard is read.
    for (CVItem* item : items)
        if (item && !item->objectID().isTemporaryID())
            uris.append(item->objectID().URIRepresentationString());
    return pasteboard.setPropertyList(uris, CVItem::CVItemsPboardType);
}

QList<CVItem*> CVGroupsDropRules::itemsFromPasteboard(const Pasteboard& pasteboard)
{
    QList<CVItem*> items;
    // The order of the pasteboard is kept. URIs that do not lead to an item are dropped, and an
    // item named twice is returned once.
    for (const QVariant& uri : pasteboard.propertyListForType(CVItem::CVItemsPboardType).toList())
        if (auto* item = dynamic_cast<CVItem*>(objectWithURIString(uri.toString())); item && !items.contains(item))
            items.append(item);
    return items;
}

CVGroup* CVGroupsDropRules::groupFromPasteboard(const Pasteboard& pasteboard)
{
    CVGroupPasteboard::Contents contents;
    // The model gets the group type alone, so nothing else on the pasteboard can influence which
    // group it finds.
    contents.types = {CVGroupPasteboard::CVGroupPboardType};
    contents.data.insert(CVGroupPasteboard::CVGroupPboardType, pasteboard.stringForType(CVGroupPasteboard::CVGroupPboardType));
    return CVGroupPasteboard::groupFromPasteboard(contents);
}

unsigned CVGroupsDropRules::dragOperation(CVGroup* group, const Pasteboard& pasteboard, const QStringList& types)
{
    if (!group)
        return DragOperation::None;
    // The group type chooses the rules, and the casts below guard against an object whose class
    // does not fit its type number; such a group refuses the drag.
    switch (group->groupType()) {
    case CVLibraryGroupType:
        return libraryGroupDragOperation(group, pasteboard, types);
    case CVRecentImportsGroupType:
    case CVImportGroupType:
    case CVSmartGroupType:
        return DragOperation::None;
    case CVItemTypeGroupType:
        if (auto* typeGroup = dynamic_cast<CVItemTypeGroup*>(group))
            return itemTypeGroupDragOperation(typeGroup, pasteboard);
        return DragOperation::None;
    case CVItemGroupType:
    case CVRatingGroupType:
        return plainGroupDragOperation(group, pasteboard, types);
    case CVFolderGroupType:
    case CVRootFolderGroupType:
        if (auto* folder = dynamic_cast<CVFolder*>(group))
            return folderDragOperation(folder, pasteboard, types);
        return DragOperation::None;
    case CVTrashFolderGroupType:
        if (auto* trash = dynamic_cast<CVFolder*>(group))
            return trashDragOperation(trash, pasteboard, types);
        return DragOperation::None;
    default:
        return baseDragOperation(pasteboard, types);
    }
}

bool CVGroupsDropRules::isWebLink(const Pasteboard& pasteboard)
{
    return canMakeWebCapture(pasteboard) && !offersImage(pasteboard);
}

bool CVGroupsDropRules::canMakeWebCapture(const Pasteboard& pasteboard)
{
    // An item link leads to a library item, not to a page, so it rules out a capture even if the
    // pasteboard also has an acceptable address.
    if (pasteboard.types().contains(CVGroupPasteboard::CVItemLinkPboardType))
        return false;
    return CVGroupPasteboard::isAcceptableWebLink(pasteboard.url());
}

unsigned CVGroupsDropRules::webLinkDropOperation(qint64 action, unsigned sourceMask, unsigned targetOperation, bool canCapture)
{
    if (targetOperation == DragOperation::None)
        return DragOperation::None;
    const bool copy = sourceMask & DragOperation::Copy;
    // Generic counts as permission to link.
    const bool link = sourceMask & (DragOperation::Link | DragOperation::Generic);
    // With action 2 and a source that allows Copy and Link, the result is Copy when a capture can
    // be made and Link when it cannot. If the source allows neither, the target's answer stands.
    if (action == 1 || action == 2) {
        if (copy && canCapture)
            return DragOperation::Copy;
        if (link)
            return DragOperation::Link;
        return targetOperation;
    }
    if (link)
        return DragOperation::Link;
    if (!copy)
        return targetOperation;
    // The source allows just Copy although a bookmark is preferred: the page is captured if
    // possible, otherwise the drop still makes a bookmark.
    return canCapture ? DragOperation::Copy : DragOperation::Link;
}

bool CVGroupsDropRules::dropItem(CVItem* item, CVGroup* destination, QString* failure)
{
    if (!item || !destination)
        return false;
    const int type = destination->groupType();
    // This comes before the tests of the group type, so a trash or root folder object is handled
    // here like any other folder. An item already in the folder counts as success and is not moved
    // again.
    if (auto* folder = dynamic_cast<CVFolder*>(destination)) {
        if (item->folder() == folder)
            return true;
        if (!item->moveToFolder(folder)) {
            if (failure)
                *failure = formatString(QStringLiteral("The item %@ could not be moved into the folder %@."), item->name(), folder->name());
            return false;
        }
        return true;
    }
    if (type == CVLibraryGroupType) {
        // The item leaves its folder before it is added, so a failed move returns without having
        // touched the library group.
        if (item->folder() && !item->moveToFolder(nullptr)) {
            if (failure)
                *failure = formatString(QStringLiteral("The item %@ could not be moved out of its folder."), item->name());
            return false;
        }
        destination->addItemsObject(item);
        return true;
    }
    if (auto* typeGroup = dynamic_cast<CVItemTypeGroup*>(destination)) {
        // The type already fits, so at most the folder has to go; an item without one is reported
        // as dropped with nothing changed.
        if (item->itemType() == typeGroup->itemType()) {
            if (item->folder() && !item->moveToFolder(nullptr)) {
                if (failure)
                    *failure = formatString(QStringLiteral("The item %@ could not be moved out of its folder."), item->name());
                return false;
            }
            return true;
        }
        // An item without a folder keeps its file in the folder of its type, so the file has to
        // follow the new type.
        if (!item->folder()) {
            if (!moveFileToItemTypeFolder(item, typeGroup->itemType(), failure))
                return false;
        } else {
            // The file of an item in a folder is not moved by hand; the type is set first, and the
            // path is worked out again after it.
            item->setItemType(typeGroup->itemType());
            item->updateAbsoluteFilename();
        }
        destination->addItemsObject(item);
        return true;
    }
    // Only the trash is left behind here. An item in an ordinary folder stays there and gains the
    // group as well.
    if (isInTrash(item) && !item->moveToFolder(nullptr)) {
        if (failure)
            *failure = formatString(QStringLiteral("The item %@ could not be moved out of the trash."), item->name());
        return false;
    }
    destination->addItemsObject(item);
    return true;
}
