/*
 * Carries items out of the items table and takes groups, files, web links, promised files and
 * other readable data into it. Outward, writeRowsWithIndexes fills the pasteboard, and the later
 * steps (image, promised files, removal) read the items back from the shared drag pasteboard, so
 * no list of dragged items is kept here. Inward, validateDrop picks the operation to show and
 * acceptDrop does the work; each classifies the pasteboard afresh, so nothing carries over between
 * them. Dragged groups change the item of one row, while other content goes into the selected
 * group. The delegate supplies rows, selection and the commit of pending edits.
 */
#include "items/CVItemsTableDragAndDrop.h"

#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"
#include "content/WebArchivePlugIn/CVWebArchiveURLFile.h"
#include "content/core/CVPlugInManager.h"
#include "exchange/CVImportInfo.h"
#include "exchange/CVItemPasteboard.h"
#include "model/CVGroup.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVImportGroup.h"
#include "model/CVItem.h"
#include "model/CVLabel.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVRatingGroup.h"
#include "model/CVTag.h"
#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/FilePromise.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/table/TableView.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"

#include <QDir>
#include <QFileInfo>

#include <memory>

using namespace platform;

namespace {

constexpr int NoteItemType = 1;
constexpr int BookmarkItemType = 6;
const QString ErrorDomain = QStringLiteral("CVItemsTableDragAndDrop");
constexpr qint64 PromisedFilesNotWrittenError = 1;

// One shared bit is enough, so a combined operation such as Generic | Move is met by either of the
// two.
bool offers(unsigned mask, unsigned operation)
{
    return (mask & operation) != 0;
}

// The file name a dragged item's file takes where it is dropped: its own, or for a note (not encrypted)
// the ".rtfd" package other programs read.
QString promisedNameForItem(const CVItem* item)
{
    // Only the last suffix is replaced, so a note stored as "Plan.v2.txt" is offered as
    // "Plan.v2.rtfd". An encrypted note keeps its stored name.
    QString name = item->filename();
    if (item->itemType() == NoteItemType && !item->isEncrypted())
        name = QFileInfo(name).completeBaseName() + QLatin1Char('.') + CVItem::CVDraggedNoteFileExtension;
    return HSExtensions::stringSanitizedForFileName(name);
}

Pasteboard& dragPasteboard()
{
    return Pasteboard::pasteboardWithName(Pasteboard::DragPboard);
}

QList<CVItem*> itemsOnPasteboard(Pasteboard& pasteboard)
{
    return CVItemPasteboard::itemsFromPasteboard(pasteboard, {CVItem::CVItemsPboardType});
}

} // namespace

CVItemsTableDragAndDrop::CVItemsTableDragAndDrop(CVItemsTableDragAndDropDelegate* delegate)
    : m_delegate(delegate)
{
}

CVItemsTableDragAndDrop::~CVItemsTableDragAndDrop()
{
    // A provider left behind would have the pasteboard asking a destroyed object for files. The
    // comparison leaves alone a provider that some other object has set since.
    Pasteboard& pasteboard = dragPasteboard();
    if (pasteboard.filePromiseProvider() == this)
        pasteboard.setFilePromiseProvider(nullptr);
}

QStringList CVItemsTableDragAndDrop::itemsTableDragTypes()
{
    // validateDrop and acceptDrop branch on the one type that availableTypeFromArray picks from
    // this list. A type without a branch of its own there ends in the general data import at the
    // end of acceptDrop.
    QStringList types{CVItem::CVItemsPboardType,        CVItemLinkPboardType,
                      CVGroupPasteboard::CVGroupPboardType, CVGroupPasteboard::CVGroupsPboardType,
                      PasteboardType::FileNames,         PasteboardType::FilesPromise};
    types << CVPlugInManager::sharedManager().readablePasteboardTypes();
    return types;
}

// -- Dragging items out

bool CVItemsTableDragAndDrop::writeRowsWithIndexes(const QList<CVItem*>& items, Pasteboard& pasteboard)
{
    // These refusals come before the pasteboard is touched, so a refused drag leaves its contents
    // as they were.
    if (items.isEmpty() || !m_delegate || !m_delegate->commitInfoEditing())
        return false;
    // A press on the rating of a selected row is not taken as the start of a drag.
    if (m_delegate->isMouseOnRatingOfSelectedRow())
        return false;

    bool anyFile = false;
    bool anyNote = false;
    QList<CVItem*> bookmarks;
    QStringList fileTypes;
    // This pass only finds out which types can be promised, because they have to be declared
    // together before anything is written.
    for (CVItem* item : items) {
        // An item without a file still travels as an item, but adds no file, note or bookmark
        // type.
        if (!item || !item->fileExists())
            continue;
        anyFile = true;
        if (item->itemType() == NoteItemType)
            anyNote = true;
        if (item->itemType() == BookmarkItemType)
            bookmarks << item;
        // The extension comes from the promised name and not the stored one, so an unencrypted
        // note counts as "rtfd" here, matching the file that is later written.
        const QString extension = QFileInfo(promisedNameForItem(item)).suffix();
        if (!fileTypes.contains(extension))
            fileTypes << extension;
    }

    QStringList types{CVItem::CVItemsPboardType};
    if (anyFile)
        types << PasteboardType::FileNames;
    if (!bookmarks.isEmpty())
        types << CVWebBookmarkFile::bookmarksPasteboardTypes();
    if (anyNote)
        types << CVItem::CVDraggedNoteFilenamesPboardType;
    // Each optional type is declared only if the pass above found an item that can back it.
    pasteboard.declareTypes(types, nullptr);

    if (!CVItemPasteboard::writeItems(items, pasteboard))
        return false;
    if (anyFile) {
        if (!CVItemPasteboard::writeItemsFilenames(items, pasteboard))
            return false;
        // Destinations in the program that take promises get copies written where they are dropped.
        if (!FilePromise::writePromise(pasteboard, fileTypes, this))
            return false;
    }
    if (bookmarks.isEmpty())
        return true;
    // files owns the bookmark objects while written only points to them, so files has to live
    // until writeBookmarkFiles returns. A bookmark whose file cannot be opened is left out of
    // both.
    std::vector<std::unique_ptr<CVWebBookmarkFile>> files;
    QList<const CVWebBookmarkFile*> written;
    for (CVItem* item : bookmarks) {
        if (auto file = CVWebBookmarkFile::bookmarkWithFile(item->absoluteFilename())) {
            written << file.get();
            files.push_back(std::move(file));
        }
    }
    return CVWebBookmarkFile::writeBookmarkFiles(written, pasteboard);
}

QImage CVItemsTableDragAndDrop::dragImageForRowsWithIndexes(QPointF& offset) const
{
    const QList<CVItem*> items = itemsOnPasteboard(dragPasteboard());
    // With no items on the pasteboard the image is null and offset keeps the value the caller
    // passed.
    if (items.isEmpty())
        return QImage();
    return CVItemPasteboard::dragImageForItems(items, offset);
}

void CVItemsTableDragAndDrop::dragOperationDidEnd(unsigned operation)
{
    // Only a drag that ended as exactly Delete removes items; after a copy, link or move the
    // library keeps them.
    if (operation != DragOperation::Delete || !m_delegate)
        return;
    const QList<CVItem*> items = itemsOnPasteboard(dragPasteboard());
    if (!items.isEmpty())
        m_delegate->removeItems(items);
}

QStringList CVItemsTableDragAndDrop::namesOfPromisedFilesDroppedAtDestination(const QString& destinationFolder)
{
    QStringList names;
    QStringList failures;
    // A failed item does not stop the loop: the others are still copied, and the failures are
    // reported together afterwards.
    for (CVItem* item : itemsOnPasteboard(dragPasteboard())) {
        if (!item->fileExists())
            continue;
        const QString source = item->absoluteFilename();
        // The name is worked out right before each copy, so a second item with the same file name
        // is checked against a folder that already holds the first.
        const QString name = HSExtensions::makeFilenameUniqueInDirectory(promisedNameForItem(item), destinationFolder);
        const QString destination = QDir(destinationFolder).filePath(name);
        Error error;
        // An unusable name, or one that would lead out of the destination folder, is counted as a
        // failure before anything is copied.
        if (name.isEmpty() || !HSExtensions::isPathInsideFolder(destination, destinationFolder)) {
            error = Error::make(ErrorDomain, PromisedFilesNotWrittenError,
                                localizedString(QStringLiteral("The file name is not usable here.")));
        } else if (HSExtensions::workaroundCopyItemAtPath(source, destination, &error) && QFileInfo::exists(destination)) {
            names << name;
            continue;
        }
        // The log gets the paths and the cause for each item; the user gets one summary after the
        // loop.
        util::logLine(formatString(QStringLiteral("Unable to copy %@ to %@: %@"), source, destination, error.description()));
        failures << item->name();
    }
    if (!failures.isEmpty()) {
        // A single failure is named, several are only counted: one failed item "A" gives its name,
        // three give "3 items".
        const QString description =
            failures.size() == 1
                ? formatString(localizedString(QStringLiteral("The item \"%@\" could not be copied.")), failures.first())
                : formatString(localizedString(QStringLiteral("%ld items could not be copied.")), qint64(failures.size()));
        CVLibraryManager::sharedManager().presentError(
            Error::make(ErrorDomain, PromisedFilesNotWrittenError, description,
                        formatString(localizedString(QStringLiteral("Their files could not be written to \"%@\".")),
                                     destinationFolder)));
    }
    // Holds only the names of files that were copied and found in place.
    return names;
}

// -- Examining a drop

int CVItemsTableDragAndDrop::fileImportOperation(qint64 action, unsigned mask, unsigned groupOperation)
{
    // The result is 0 for copy, 1 for link, 2 for move and -1 when the source offers none of them.
    // The action sets the order of preference: copy, link, move for 0; link, copy, move for 1;
    // move, copy, link for other values. With action 0, a mask of Link and Move and a group that
    // takes links, copy is not offered, so the result is 1.
    const bool copy = offers(mask, DragOperation::Copy);
    const bool link = offers(mask, DragOperation::Link);
    // A Generic offer counts as a move.
    const bool move = offers(mask, DragOperation::Generic | DragOperation::Move);
    // A link when the group takes links, else a copy.
    const int linkChoice = offers(groupOperation, DragOperation::Link) ? 1 : 0;
    if (action == 0) {
        if (copy)
            return 0;
        if (link)
            return linkChoice;
        if (move)
            return 2;
    } else if (action == 1) {
        if (link)
            return linkChoice;
        if (copy)
            return 0;
        if (move)
            return 2;
    } else {
        if (move)
            return 2;
        if (copy)
            return 0;
        if (link)
            return linkChoice;
    }
    return -1;
}

unsigned CVItemsTableDragAndDrop::dragOperationForFileImportOperation(int operation)
{
    // The numbers have to stay in step with those fileImportOperation returns; its -1 lands in the
    // default case and shows as no operation.
    switch (operation) {
    case 0:
        return DragOperation::Copy;
    case 1:
        return DragOperation::Link;
    case 2:
        return DragOperation::Move;
    default:
        return DragOperation::None;
    }
}

CVItemsTableDragAndDrop::DraggedGroups CVItemsTableDragAndDrop::draggedGroups(const Pasteboard& pasteboard)
{
    CVGroupPasteboard::Contents contents;
    contents.types = {CVGroupPasteboard::CVGroupsPboardType};
    contents.data.insert(CVGroupPasteboard::CVGroupsPboardType,
                         pasteboard.propertyListForType(CVGroupPasteboard::CVGroupsPboardType));
    const QList<CVGroup*> groups = CVGroupPasteboard::groupsFromPasteboard(contents);
    DraggedGroups dragged;
    if (groups.isEmpty())
        return dragged;
    // One group of an unsuitable kind refuses the whole drag. The lists may be partly filled by
    // then, so callers have to look at acceptable before using them.
    for (CVGroup* group : groups) {
        switch (group->groupType()) {
        case CVTagGroupType:
            // A tag dragged twice is kept once.
            if (!dragged.tags.contains(group))
                dragged.tags << group;
            break;
        case CVLabelGroupType:
            dragged.labels << group;
            break;
        case CVRatingGroupType:
            dragged.ratings << group;
            break;
        case CVUntaggedGroupType:
            // An untagged group is passed over when it comes with other groups, but refuses the
            // drag when it is alone, since it gives an item nothing.
            if (groups.size() > 1)
                break;
            return dragged;
        default:
            return dragged;
        }
    }
    // Reached only when no group refused the drag. The lists can still be empty, which
    // validateDrop checks separately.
    dragged.acceptable = true;
    return dragged;
}

qsizetype CVItemsTableDragAndDrop::targetRowForGroups(qsizetype row) const
{
    const qsizetype rows = m_delegate ? m_delegate->numberOfRows() : 0;
    if (rows <= 0)
        return -1;
    // A drop outside the rows goes to the last one: with 5 rows, row 2 stays 2, while -1 and 5
    // both become 4. An empty table has no target and gives -1.
    return row >= 0 && row < rows ? row : rows - 1;
}

CVGroup* CVItemsTableDragAndDrop::selectedGroup(bool onlyOne) const
{
    const QList<CVGroup*> groups = m_delegate ? m_delegate->selectedGroups() : QList<CVGroup*>();
    // With onlyOne, a selection of several groups counts as none; without it the first selected
    // group is taken.
    if (groups.isEmpty() || (onlyOne && groups.size() != 1))
        return nullptr;
    return groups.first();
}

bool CVItemsTableDragAndDrop::holdsImage(const Pasteboard& pasteboard)
{
    return !pasteboard.availableTypeFromArray({PasteboardType::Tiff, PasteboardType::Png}).isEmpty();
}

bool CVItemsTableDragAndDrop::holdsWebLink(const Pasteboard& pasteboard)
{
    // A pasteboard that holds both a web address and picture data is handled as a picture, so the
    // image test overrules the two link tests.
    return (CVWebBookmarkFile::canInitWithPasteboard(pasteboard) || CVWebArchiveURLFile::canInitWithPasteboard(pasteboard))
           && !holdsImage(pasteboard);
}

unsigned CVItemsTableDragAndDrop::webLinkDropOperation(qint64 action, unsigned mask, unsigned groupOperation,
                                                       bool canCapture)
{
    const bool copy = offers(mask, DragOperation::Copy);
    // Generic counts as a link offer here, unlike in fileImportOperation, where it counts as a
    // move.
    const bool link = offers(mask, DragOperation::Link | DragOperation::Generic);
    // These two actions prefer capturing the page, which needs both a copy offer and an address
    // that can be captured.
    if (action == 1 || action == 2) {
        if (copy && canCapture)
            return DragOperation::Copy;
        if (link)
            return DragOperation::Link;
        return groupOperation;
    }
    if (link)
        return DragOperation::Link;
    if (!copy)
        return groupOperation;
    // Only a copy is offered here. Without a capturable address the drop shows as a link, because
    // acceptWebLinkDrop then makes a bookmark.
    return canCapture ? DragOperation::Copy : DragOperation::Link;
}

unsigned CVItemsTableDragAndDrop::validateDrop(TableView* tableView, const DraggingInfo& info, qsizetype row,
                                               TableDropOperation)
{
    if (!info.pasteboard || !m_delegate)
        return DragOperation::None;
    Pasteboard& pasteboard = *info.pasteboard;
    const QStringList types = itemsTableDragTypes();
    const QString type = pasteboard.availableTypeFromArray(types);
    // Groups are taken only through CVGroupsPboardType, both here and in acceptDrop.
    if (type.isEmpty() || type == CVGroupPasteboard::CVGroupPboardType)
        return DragOperation::None;

    if (type == CVGroupPasteboard::CVGroupsPboardType) {
        const qsizetype target = targetRowForGroups(row);
        if (target < 0)
            return DragOperation::None;
        DraggedGroups dragged = draggedGroups(pasteboard);
        // The drop gives an item one label and one rating, so a drag with two of either is
        // ambiguous and refused.
        if (!dragged.acceptable || dragged.labels.size() > 1 || dragged.ratings.size() > 1)
            return DragOperation::None;
        // Tags the item already has are taken out, so a drag of nothing but those is refused below
        // as having no effect. Labels and ratings are not compared with the item's own.
        if (CVItem* item = m_delegate->itemAtRow(target)) {
            for (CVTag* tag : item->tags())
                dragged.tags.removeAll(tag);
        }
        if (dragged.tags.isEmpty() && dragged.labels.isEmpty() && dragged.ratings.isEmpty())
            return DragOperation::None;
        // Moves the drop mark onto the row that will really change, which differs from the
        // proposed one when the pointer is past the last row.
        if (tableView)
            tableView->setDropRow(target, TableDropOperation::On);
        return DragOperation::Copy;
    }

    // From here on the content goes into a group, so exactly one has to be selected. Items dragged
    // from an items table are not taken.
    CVGroup* group = selectedGroup(true);
    if (!group || type == CVItem::CVItemsPboardType)
        return DragOperation::None;
    const unsigned mask = info.sourceOperationMask;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();

    if (type == PasteboardType::FileNames) {
        // The group is asked about file names alone, so other types on the same pasteboard do not
        // influence its answer.
        const unsigned groupOperation = m_delegate->dragOperationForGroup(group, pasteboard, {PasteboardType::FileNames});
        if (groupOperation == DragOperation::None)
            return DragOperation::None;
        const int operation = fileImportOperation(defaults.integerForKey(DefaultFileImportActionKey), mask, groupOperation);
        if (operation < 0)
            return DragOperation::None;
        // Row -1 with On marks the whole table, since the files go into the group and not to a
        // row.
        if (tableView)
            tableView->setDropRow(-1, TableDropOperation::On);
        return dragOperationForFileImportOperation(operation);
    }

    const unsigned groupOperation = m_delegate->dragOperationForGroup(group, pasteboard, types);
    if (groupOperation == DragOperation::None)
        return DragOperation::None;
    if (tableView)
        tableView->setDropRow(-1, TableDropOperation::On);
    // Tested before the promise type, so a link that also comes with a file promise is treated as
    // a link.
    if (holdsWebLink(pasteboard))
        return webLinkDropOperation(defaults.integerForKey(DefaultWebLinkDragActionKey), mask, groupOperation,
                                    CVWebArchiveURLFile::canInitWithPasteboard(pasteboard));
    // The earlier answer covered all drag types; for a promise the group's answer to that type
    // alone counts.
    if (type == PasteboardType::FilesPromise)
        return m_delegate->dragOperationForGroup(group, pasteboard, {PasteboardType::FilesPromise});
    return groupOperation;
}

// -- Accepting a drop

void CVItemsTableDragAndDrop::selectItems(const QList<CVItem*>& items)
{
    if (m_delegate && !items.isEmpty())
        m_delegate->selectItems(items);
}

bool CVItemsTableDragAndDrop::acceptWebLinkDrop(Pasteboard& pasteboard, unsigned mask, CVGroup* group)
{
    const qint64 action = UserDefaults::standardUserDefaults().integerForKey(DefaultWebLinkDragActionKey);
    const bool copy = offers(mask, DragOperation::Copy);
    const bool link = offers(mask, DragOperation::Link | DragOperation::Generic);
    // Web page PDFs are captured from the same web address a web archive is.
    const bool canCapture = CVWebArchiveURLFile::canInitWithPasteboard(pasteboard);
    // At most one of the two gets set: makeBookmarks, or capture with the kind of download, where
    // -1 means none.
    bool makeBookmarks = false;
    int capture = -1;
    if (action == 1 || action == 2) {
        if (copy) {
            if (canCapture)
                capture = int(action);
        } else if (link) {
            makeBookmarks = true;
        }
    } else if (link) {
        makeBookmarks = true;
    } else if (copy) {
        if (canCapture)
            capture = CVImportInfo::WebArchive;
        else
            makeBookmarks = true;
    }
    if (makeBookmarks) {
        const QList<CVItem*> bookmarks = CVItemPasteboard::bookmarkItemsFromPasteboard(pasteboard, group);
        // If no bookmark comes out, capture is still -1, so the method returns false and
        // acceptDrop tries the remaining kinds of content.
        if (!bookmarks.isEmpty()) {
            CVGroupPasteboard::addImportedItems(group, bookmarks, CVImportGroup::BookmarkDataType);
            selectItems(bookmarks);
            return true;
        }
    }
    if (capture >= 0 && CVGroupPasteboard::addWebLinkDownload(group, pasteboard.url(), capture))
        return true;
    return false;
}

bool CVItemsTableDragAndDrop::acceptDrop(TableView*, const DraggingInfo& info, qsizetype row, TableDropOperation)
{
    if (!info.pasteboard || !m_delegate)
        return false;
    // Whatever the info panel answers, the drop goes on.
    m_delegate->commitInfoEditing();
    Pasteboard& pasteboard = *info.pasteboard;
    const QStringList types = itemsTableDragTypes();
    const QString type = pasteboard.availableTypeFromArray(types);
    if (type.isEmpty() || type == CVGroupPasteboard::CVGroupPboardType || type == CVItem::CVItemsPboardType)
        return false;

    // The target row and the groups are worked out again from the pasteboard, by the same helpers
    // validateDrop used.
    if (type == CVGroupPasteboard::CVGroupsPboardType) {
        const qsizetype target = targetRowForGroups(row);
        CVItem* item = target >= 0 ? m_delegate->itemAtRow(target) : nullptr;
        const DraggedGroups dragged = draggedGroups(pasteboard);
        if (!item || !dragged.acceptable)
            return false;
        QList<CVTag*> tags;
        for (CVGroup* group : dragged.tags)
            if (auto* tag = dynamic_cast<CVTag*>(group))
                tags << tag;
        // Tags are added to those the item has, while the label and rating below replace its
        // current ones.
        if (!tags.isEmpty())
            item->addTags(tags);
        if (!dragged.labels.isEmpty())
            item->setLabel(dynamic_cast<CVLabel*>(dragged.labels.last()));
        if (!dragged.ratings.isEmpty())
            if (auto* rating = dynamic_cast<CVRatingGroup*>(dragged.ratings.last()))
                item->setRating(rating->rating());
        return true;
    }

    CVGroup* group = selectedGroup(false);
    if (!group)
        return false;
    const unsigned mask = info.sourceOperationMask;

    if (type == PasteboardType::FileNames) {
        const unsigned groupOperation = m_delegate->dragOperationForGroup(group, pasteboard, {PasteboardType::FileNames});
        int operation = fileImportOperation(
            UserDefaults::standardUserDefaults().integerForKey(DefaultFileImportActionKey), mask, groupOperation);
        if (operation < 0)
            operation = 0;
        // No request means there is nothing to import and the drop fails. Otherwise the drop
        // counts as accepted whatever the import itself comes to.
        const auto request = CVItemPasteboard::importInfoFromPasteboard(pasteboard, {PasteboardType::FileNames}, group,
                                                                        operation);
        if (!request)
            return false;
        request->performImport();
        return true;
    }

    // A false answer is not the end of the drop: the content may still be received as a promise or
    // read as data below.
    if (holdsWebLink(pasteboard) && acceptWebLinkDrop(pasteboard, mask, group))
        return true;

    // With picture data present the promise is passed over and the picture is read straight from
    // the pasteboard further down.
    if (type == PasteboardType::FilesPromise && !holdsImage(pasteboard)) {
        bool received = false;
        const QList<CVItem*> items = CVGroupPasteboard::addFilePromise(
            group,
            [&](const QString& folder) {
                Error error;
                const QStringList names = FilePromise::receivePromisedFiles(pasteboard, folder, &error);
                // No names without an error still counts as received; only an empty list together
                // with an error fails the drop.
                received = !names.isEmpty() || error.isNull();
                if (!received)
                    util::logLine(formatString(QStringLiteral("Unable to receive promised files: %@"), error.description()));
                return names;
            },
            false);
        // An empty list leaves the selection as it is, so this needs no check of received.
        selectItems(items);
        return received;
    }

    // The last resort reads the data itself, in the types the plug-ins can read among others. The
    // new items are added to the group before they are selected.
    const QList<CVItem*> items = CVItemPasteboard::itemsFromDataOnPasteboard(pasteboard, types, group);
    if (items.isEmpty())
        return false;
    CVGroupPasteboard::addImportedItems(group, items, CVGroupPasteboard::importDataTypeForItems(items));
    selectItems(items);
    return true;
}
