// Drag and drop of the tags list: rows dragged out as groups, and what is dropped onto a row (tags onto
// bundles; items, files, web links, promised files and pasteboard data onto tags and groups).

#include "shell/CVTagsTreeController.h"

#include "content/core/CVPlugInManager.h"
#include "exchange/CVItemPasteboard.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "model/CVRatingGroup.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTagBundle.h"
#include "model/CVLibrary.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "shell/CVGroupsController.h"
#include "items/CVGroupsDropRules.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVTagsController.h"
#include "util/LogLine.h"

#include <exception>

using namespace platform;

namespace {

// Lets acceptDrop choose between a promised file and image data on the same pasteboard: with TIFF
// or PNG present, items are made from the data.
bool offersImage(const Pasteboard& pasteboard)
{
    return !pasteboard.availableTypeFromArray({PasteboardType::Tiff, PasteboardType::Png}).isEmpty();
}

// What a drop onto target may do. Tags and labels take items they do not hold yet as a copy (the items
// are tagged or labelled); bundles and the untagged group take nothing but what the list's own rules
// give them; every other group answers with the groups list's rules, which tags and labels share for
// files, web links and data.
unsigned targetDragOperation(CVGroup* target, const Pasteboard& pasteboard, const QStringList& types)
{
    if (!target)
        return DragOperation::None;
    const int kind = target->groupType();
    if (kind == CVTagBundleGroupType || kind == CVSystemTagBundleGroupType || kind == CVUntaggedGroupType)
        return DragOperation::None;
    // This test needs the items type in the list passed in. When validateDrop narrows the list to
    // file names or promised files, it fails even for tags and labels, and the groups list's rules
    // below answer.
    if ((kind == CVTagGroupType || kind == CVLabelGroupType) && pasteboard.availableTypeFromArray(types) == CVItem::CVItemsPboardType) {
        const QList<CVItem*> members = target->items();
        // One new item is enough: a tag holding A and B answers Copy for a drag of A and C, but
        // None for A and B alone or for an empty list.
        for (CVItem* item : CVGroupsDropRules::itemsFromPasteboard(pasteboard))
            if (!members.contains(item))
                return DragOperation::Copy;
        return DragOperation::None;
    }
    return CVGroupsDropRules::dragOperation(target, pasteboard, types);
}

QList<CVGroup*> groupsOnPasteboard(const Pasteboard& pasteboard)
{
    CVGroupPasteboard::Contents contents;
    contents.types = {CVGroupPasteboard::CVGroupsPboardType};
    contents.data.insert(CVGroupPasteboard::CVGroupsPboardType, pasteboard.propertyListForType(CVGroupPasteboard::CVGroupsPboardType));
    return CVGroupPasteboard::groupsFromPasteboard(contents);
}

} // namespace

// validateDrop and acceptDrop both hand this one list to availableTypeFromArray, so they agree on
// which type decides a drop. The order matters: groups come before items, files before promises,
// and plug-in types last, each added once.
QStringList CVTagsTreeController::tagsOutlineDragTypes()
{
    QStringList types = {CVGroupPasteboard::CVGroupsPboardType, CVItem::CVItemsPboardType, CVGroupPasteboard::CVItemLinkPboardType,
                         PasteboardType::FileNames, PasteboardType::FilesPromise};
    for (const QString& type : CVPlugInManager::sharedManager().readablePasteboardTypes())
        if (!types.contains(type))
            types.append(type);
    return types;
}

unsigned CVTagsTreeController::fileDropOperation(qint64 action, unsigned sourceMask, unsigned targetOperation)
{
    return CVGroupsController::fileDropOperation(action, sourceMask, targetOperation);
}

// The counterpart of fileDropOperation for the drop itself: acceptDrop passes the same preference,
// source mask and kind of target operation that validateDrop used.
int CVTagsTreeController::fileImportOperationType(qint64 action, unsigned sourceMask, unsigned targetOperation)
{
    return CVGroupsController::fileImportOperationType(action, sourceMask, targetOperation);
}

// Answers Move as soon as one dragged tag is not yet in the bundle. With T1 inside and T2
// elsewhere, dragging both gives Move and T1 alone gives None. Groups that are not tags do not
// count.
unsigned CVTagsTreeController::groupsDragOperation(CVGroup* target, const QList<CVGroup*>& groups)
{
    auto* bundle = dynamic_cast<CVTagBundle*>(target);
    if (!bundle)
        return DragOperation::None;
    // Of the system bundles only "Tags" takes tags (they become unfiled).
    if (auto* system = dynamic_cast<CVSystemTagBundle*>(bundle); system && system->systemTagType() != CVUnfiledTagsSystemTagType)
        return DragOperation::None;
    const QList<CVGroup*> members = bundle->tags();
    for (CVGroup* group : groups)
        if (group->groupType() == CVTagGroupType && !members.contains(group))
            return DragOperation::Move;
    return DragOperation::None;
}

// Turns the place the outline proposes into the row that takes the drop. A negative index means
// onto the item itself, an invalid item means the top level, and an empty tree gives an invalid
// QVariant.
QVariant CVTagsTreeController::dropItemForProposal(const QVariant& item, qsizetype childIndex) const
{
    TreeNode* root = arrangedObjects();
    if (!root || root->childCount() == 0)
        return QVariant();
    const auto nodeItem = [](TreeNode* node) { return node ? fromObject(node) : QVariant(); };
    if (!item.isValid()) {
        // The top level: the first bundle, the one at the index if shown, the last past the end.
        if (childIndex < 0)
            return nodeItem(root->childAt(0));
        // With four bundles, index 2 gives the third one if it has a row in the outline and the
        // first one if it does not; index 4, below them all, skips this branch and gives the
        // fourth.
        if (childIndex < root->childCount()) {
            const QVariant candidate = nodeItem(root->childAt(childIndex));
            return m_outline && m_outline->rowForItem(candidate) >= 0 ? candidate : nodeItem(root->childAt(0));
        }
        return nodeItem(root->childAt(root->childCount() - 1));
    }
    auto* node = dynamic_cast<TreeNode*>(toObject(item));
    if (!node || childIndex < 0)
        return item;
    // Between the tags of a bundle is onto the bundle; between a folder's children onto the child there.
    if (!dynamic_cast<CVFolder*>(groupOfItem(item)))
        return item;
    // An empty folder takes the drop itself; without this check the clamp below would produce
    // index -1.
    if (node->childCount() == 0)
        return item;
    // In a folder of three, index 1 gives the second child, while index 3, the gap below the last,
    // is clamped to 2 and gives the third.
    return nodeItem(node->childAt(std::min(childIndex, node->childCount() - 1)));
}

// Starting a drag is all or nothing: a single row without a group, or with one that may not be
// dragged, refuses it, and the pasteboard is not touched until every row has passed.
bool CVTagsTreeController::writeItems(OutlineView*, const QVariantList& items, Pasteboard& pasteboard)
{
    QList<CVGroup*> groups;
    for (const QVariant& item : items) {
        CVGroup* group = groupOfItem(item);
        if (!group || !group->canDragGroup())
            return false;
        groups.append(group);
    }
    if (groups.isEmpty())
        return false;
    if (CVLibraryItemsController* itemsPane = m_tagsController->libraryItemsController())
        itemsPane->commitInfoEditing();
    const CVGroupPasteboard::Contents contents = CVGroupPasteboard::writeGroups(groups);
    QStringList types = {CVGroupPasteboard::CVGroupsPboardType};
    // writeGroups keys its data by CVGroupPasteboard's own types, so the names are looked up under
    // StringPboardType but offered as PasteboardType::String. They are declared only when not
    // empty, so the drag does not announce text it lacks.
    const QString names = contents.data.value(CVGroupPasteboard::StringPboardType).toString();
    if (!names.isEmpty())
        types.append(PasteboardType::String);
    pasteboard.declareTypes(types, nullptr);
    if (!pasteboard.setPropertyList(contents.data.value(CVGroupPasteboard::CVGroupsPboardType), CVGroupPasteboard::CVGroupsPboardType))
        return false;
    if (!names.isEmpty())
        pasteboard.setString(names, PasteboardType::String);
    return true;
}

unsigned CVTagsTreeController::webLinkDragOperation(const Pasteboard& pasteboard, unsigned mask, unsigned targetOperation) const
{
    return CVGroupsDropRules::webLinkDropOperation(UserDefaults::standardUserDefaults().integerForKey(CVDefaultWebLinkDragActionKey), mask,
                                                   targetOperation, CVGroupsDropRules::canMakeWebCapture(pasteboard));
}

// Picks the row that would take the drop, moves the outline's highlight there and returns the
// operation to offer. The types are tried in the same order as in acceptDrop; change both
// together, or the drag would announce something other than what the drop does.
unsigned CVTagsTreeController::validateDrop(OutlineView* outlineView, const DraggingInfo& info, const QVariant& item, qsizetype childIndex)
{
    if (!info.pasteboard)
        return DragOperation::None;
    Pasteboard& pasteboard = *info.pasteboard;
    const QStringList types = tagsOutlineDragTypes();
    const QString best = pasteboard.availableTypeFromArray(types);
    QVariant row = dropItemForProposal(item, childIndex);
    CVGroup* target = groupOfItem(row);
    if (best.isEmpty() || !target)
        return DragOperation::None;
    // Only tags go between the tags of a bundle (into the bundle, which takes nothing else): anything else
    // dropped near a tag row's edge goes onto the row under the pointer.
    if (best != CVGroupPasteboard::CVGroupsPboardType && dynamic_cast<CVTagBundle*>(target)) {
        // A proposal between two tags has resolved to their bundle, which refuses items and files.
        // The pointer decides instead, but only if a row that is not a bundle lies under it;
        // otherwise the bundle stays the target.
        const qsizetype pointed = outlineView->rowAtPoint(info.location);
        const QVariant under = pointed >= 0 ? outlineView->itemAtRow(pointed) : QVariant();
        if (CVGroup* group = groupOfItem(under); group && !dynamic_cast<CVTagBundle*>(group)) {
            row = under;
            target = group;
        }
    }
    // A folder without a row of its own is highlighted on its parent, judged for itself.
    QVariant highlight = row;
    if (auto* node = dynamic_cast<TreeNode*>(toObject(row));
        node && dynamic_cast<CVFolder*>(target) && m_outline && m_outline->rowForItem(row) < 0 && node->parentNode())
        highlight = fromObject(node->parentNode());
    // Index -1 places the drop on the row rather than between rows, and acceptDrop then takes the
    // item as it stands.
    outlineView->setDropItem(highlight, -1);

    const unsigned mask = info.sourceOperationMask;
    if (best == CVGroupPasteboard::CVGroupsPboardType)
        return groupsDragOperation(target, groupsOnPasteboard(pasteboard));
    if (best == CVItem::CVItemsPboardType)
        return targetDragOperation(target, pasteboard, types);
    if (best == PasteboardType::FileNames) {
        const unsigned offered = targetDragOperation(target, pasteboard, {PasteboardType::FileNames});
        if (offered == DragOperation::None)
            return DragOperation::None;
        return fileDropOperation(UserDefaults::standardUserDefaults().integerForKey(CVDefaultFileImportActionKey), mask, offered);
    }
    const unsigned operation = targetDragOperation(target, pasteboard, types);
    if (operation == DragOperation::None)
        return DragOperation::None;
    // Links are tested before promises because a drag can carry both, and then the link preference
    // decides.
    if (CVGroupsDropRules::isWebLink(pasteboard))
        return webLinkDragOperation(pasteboard, mask, operation);
    if (best == PasteboardType::FilesPromise)
        return targetDragOperation(target, pasteboard, {PasteboardType::FilesPromise});
    return operation;
}

// Moves the tags among the groups into target and ignores the rest. A tag listed twice is added
// once, and the call succeeds even when no tag is left to move.
bool CVTagsTreeController::dropTags(const QList<CVGroup*>& groups, CVGroup* target)
{
    auto* bundle = dynamic_cast<CVTagBundle*>(target);
    if (!bundle) {
        m_lastDropFailure = localizedString("Tags can only be dropped onto a tag bundle.");
        return false;
    }
    QList<CVGroup*> tags;
    for (CVGroup* group : groups)
        if (group->groupType() == CVTagGroupType && !tags.contains(group))
            tags.append(group);
    // A tag belongs to one bundle: it leaves the one it was in.
    for (CVGroup* tag : tags)
        if (CVTagBundle* old = tag->tagBundle(); old && old != bundle)
            old->removeTagsObject(tag);
    bundle->addTags(tags);
    if (ManagedObjectContext* context = m_tagsController->managedObjectContext())
        context->processPendingChanges();
    m_tagsController->reload();
    return true;
}

// Stops at the first refusal without undoing what went before. With A, B and C where B is refused,
// A stays in the group, C is never tried, m_lastDropFailure holds the reason for B and the result
// is false. An empty list counts as accepted.
bool CVTagsTreeController::dropItems(const QList<CVItem*>& items, CVGroup* target)
{
    if (!target)
        return false;
    bool accepted = true;
    try {
        for (CVItem* item : items) {
            if (auto* rating = dynamic_cast<CVRatingGroup*>(target)) {
                item->setRating(rating->rating());
                continue;
            }
            QString failure;
            if (!CVGroupsDropRules::dropItem(item, target, &failure)) {
                m_lastDropFailure = failure;
                accepted = false;
                break;
            }
        }
    } catch (const std::exception& exception) {
        // What the loop did so far stays; the drop says it did not go through.
        const QString description = QString::fromUtf8(exception.what());
        util::logLine(formatString(QStringLiteral("Exception when dropping files on tag browser: %@"), description));
        m_lastDropFailure = formatString(localizedString("The items could not all be added to %@: %@"), target->name(), description);
        accepted = false;
    }
    // This also runs after a refusal or an exception, since items handled before it may already
    // have changed the group.
    if (ManagedObjectContext* context = m_tagsController->managedObjectContext())
        context->processPendingChanges();
    m_tagsController->reload();
    return accepted;
}

// The caller must pass a valid pointer in made, which becomes true exactly when the call returns
// true. On failure m_lastDropFailure holds the reason.
bool CVTagsTreeController::acceptWebLinkDrop(Pasteboard& pasteboard, unsigned mask, CVGroup* target, bool* made)
{
    const qint64 action = UserDefaults::standardUserDefaults().integerForKey(CVDefaultWebLinkDragActionKey);
    const bool copy = mask & DragOperation::Copy;
    const bool link = mask & (DragOperation::Link | DragOperation::Generic);
    const bool canCapture = CVGroupsDropRules::canMakeWebCapture(pasteboard);
    enum { Nothing, Bookmarks, Capture } what = Nothing;
    int captureAction = 1;
    // A stored action of 1 or 2 puts the capture first: a source that allows copying gets a
    // capture or nothing, and a bookmark is made only if it allows link or generic without copy.
    // Action 2 with a mask of Copy and Link on a capturable page gives a capture with
    // captureAction 2.
    if (action == 1 || action == 2) {
        captureAction = int(action);
        if (copy)
            what = canCapture ? Capture : Nothing;
        else if (link)
            what = Bookmarks;
    } else if (link) {
        // For other stored actions the bookmark comes first: the same mask of Copy and Link gives
        // a bookmark here. A source that allows only copying gets a capture with captureAction 1,
        // or a bookmark if no capture can be made.
        what = Bookmarks;
    } else if (copy) {
        what = canCapture ? Capture : Bookmarks;
    }
    *made = false;
    if (what == Bookmarks) {
        const QList<CVItem*> bookmarks = CVItemPasteboard::bookmarkItemsFromPasteboard(pasteboard, target);
        if (bookmarks.isEmpty()) {
            m_lastDropFailure = localizedString("No bookmark could be made of the dropped link.");
            return false;
        }
        CVGroupPasteboard::addImportedItems(target, bookmarks, CVImportGroup::BookmarkDataType);
        *made = true;
        return true;
    }
    if (what == Capture) {
        if (CVGroupPasteboard::addWebLinkDownload(target, pasteboard.url(), captureAction)) {
            *made = true;
            return true;
        }
        m_lastDropFailure = formatString(localizedString("The page %@ could not be queued for download."), pasteboard.url().toString());
        return false;
    }
    // Nothing the source allows makes anything of the link: the drop is refused rather than passed as done.
    m_lastDropFailure = localizedString("Nothing could be made of the dropped link with the operations the drag allows.");
    return false;
}

bool CVTagsTreeController::acceptDrop(OutlineView*, const DraggingInfo& info, const QVariant& item, qsizetype childIndex)
{
    if (!info.pasteboard)
        return false;
    m_lastDropFailure.clear();
    Pasteboard& pasteboard = *info.pasteboard;
    // An index of 0 or more is resolved as in validateDrop; a negative one means that item is
    // already the target.
    CVGroup* target = groupOfItem(childIndex < 0 ? item : dropItemForProposal(item, childIndex));
    if (!target)
        return false;
    const QStringList types = tagsOutlineDragTypes();
    const QString best = pasteboard.availableTypeFromArray(types);
    const unsigned mask = info.sourceOperationMask;
    if (best == CVGroupPasteboard::CVGroupsPboardType)
        return dropTags(groupsOnPasteboard(pasteboard), target);
    if (best == CVItem::CVItemsPboardType)
        return dropItems(CVItemPasteboard::itemsFromPasteboard(pasteboard, types), target);
    if (best == PasteboardType::FileNames) {
        const unsigned offered = targetDragOperation(target, pasteboard, {PasteboardType::FileNames});
        const int type = fileImportOperationType(UserDefaults::standardUserDefaults().integerForKey(CVDefaultFileImportActionKey), mask, offered);
        return CVGroupsController::importFilesForDrop(pasteboard.fileNames(), target, type);
    }
    if (CVGroupsDropRules::isWebLink(pasteboard)) {
        bool made = false;
        if (acceptWebLinkDrop(pasteboard, mask, target, &made))
            return true;
        // A link that failed ends the drop here unless promised files came along; then the
        // branches below get their turn.
        if (!made && pasteboard.availableTypeFromArray({PasteboardType::FilesPromise}).isEmpty())
            return false;
    }
    if (best == PasteboardType::FilesPromise && !offersImage(pasteboard)) {
        if (CVGroupsController::importPromisedFilesForDrop(pasteboard, target).has_value())
            return true;
        m_lastDropFailure = localizedString("The promised files could not be received.");
        return false;
    }
    // What the earlier branches left over ends here, such as image data and plug-in types. The
    // import type recorded below is worked out from the items made.
    const QList<CVItem*> made = CVItemPasteboard::itemsFromDataOnPasteboard(pasteboard, types, target);
    if (made.isEmpty()) {
        m_lastDropFailure = localizedString("Nothing could be made of the dropped data.");
        return false;
    }
    CVGroupPasteboard::addImportedItems(target, made, CVGroupPasteboard::importDataTypeForItems(made));
    m_tagsController->reload();
    return true;
}
