/*
 * Shows the library's groups in an outline and turns a drop on one of them into an import. The
 * view is built on first use and wired to this object as data source and delegate; notifications
 * then trigger reloads, and the group lists are read from the library whenever they are needed. A
 * drop goes through the same steps twice, in validateDrop to answer the drag and in acceptDrop to
 * act: find the target group, pick the best pasteboard type, decide the operation. What it yields
 * goes into a CVImportInfo, which handOver shows with options or imports at once.
 */
#include "shelf/CVShelfGroupsController.h"

#include "content/WebArchivePlugIn/CVWebArchiveURLFile.h"
#include "content/WebPDFPlugIn/CVWebPDFURLFile.h"
#include "content/core/CVPlugInManager.h"
#include "exchange/CVFileImportJob.h"
#include "exchange/CVImportInfo.h"
#include "exchange/CVItemPasteboard.h"
#include "items/CVGroupsDropRules.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Format.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/FilePromise.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/view/View.h"
#include "shelf/CVShelfGroupsOutlineCell.h"
#include "shelf/CVShelfImportPresenter.h"
#include "shelf/CVShelfOutlineView.h"
#include "shelf/CVShelfPboardTypes.h"
#include "util/LogLine.h"

using namespace platform;

namespace {

// A view that keeps one child widget filling it.
class ShelfFillingView : public View {
public:
    explicit ShelfFillingView(const QRectF& frame) : View(frame) {}
    QPointer<QWidget> filler;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        if (filler)
            filler->setGeometry(rect());
    }
};

bool shelfPasteboardOffersImage(const Pasteboard& pasteboard)
{
    return !pasteboard.availableTypeFromArray({ PasteboardType::Tiff, PasteboardType::Png }).isEmpty();
}

// What a dropped web link becomes: nothing, bookmarks, or a capture of the page (web archive or one-page
// PDF), by "DefaultWebLinkDragAction" and the operations the source allows.
enum class ShelfWebLinkImport { Refuse, Bookmarks, Capture };

// A link or generic mask bit counts as link permission. With both copy and link allowed, action 1
// or 2 captures when the pasteboard permits it, while another action makes bookmarks and captures
// only for a copy-only source. A copy-only source that can't be captured is refused under 1 and 2,
// but gives bookmarks otherwise.
ShelfWebLinkImport shelfWebLinkImport(qint64 action, unsigned sourceMask, bool canCapture)
{
    const bool copy = sourceMask & DragOperation::Copy;
    const bool link = sourceMask & (DragOperation::Link | DragOperation::Generic);
    if (action == 1 || action == 2) {
        if (copy && canCapture)
            return ShelfWebLinkImport::Capture;
        return link ? ShelfWebLinkImport::Bookmarks : ShelfWebLinkImport::Refuse;
    }
    if (copy && !link)
        return canCapture ? ShelfWebLinkImport::Capture : ShelfWebLinkImport::Bookmarks;
    return copy || link ? ShelfWebLinkImport::Bookmarks : ShelfWebLinkImport::Refuse;
}

// Web archive is the result for every action but 2, including those outside 1 and 2 that reach a
// capture through a copy-only source.
int shelfCaptureAction(qint64 action) { return action == 2 ? CVImportInfo::WebPDF : CVImportInfo::WebArchive; }

} // namespace

CVShelfGroupsController::CVShelfGroupsController(QObject* parent)
    : QObject(parent), m_library(CVLibraryManager::sharedManager().library())
{
}

CVShelfGroupsController::~CVShelfGroupsController()
{
    // The observers capture this and the outline points back to it, so these links are cut before
    // the view, which this object owns, is deleted.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_outline) {
        m_outline->setOutlineDataSource(nullptr);
        m_outline->setDelegate(nullptr);
    }
    delete m_view;
}

View* CVShelfGroupsController::view()
{
    // Building on first use instead of in the constructor lets the virtual calls made from
    // awakeFromNib reach a subclass's overrides.
    if (!m_view)
        buildView();
    return m_view;
}

CVShelfOutlineView* CVShelfGroupsController::groupsOutline()
{
    view();
    return m_outline;
}

void CVShelfGroupsController::buildView()
{
    auto* view = new ShelfFillingView(QRectF(0, 0, 240, 300));
    m_view = view;
    m_outline = new CVShelfOutlineView(view);
    view->filler = m_outline;
    m_outline->setGeometry(view->rect());
    m_outline->header()->hide();
    m_outline->header()->setStretchLastSection(true);
    m_outline->setFrameShape(QFrame::NoFrame);
    QPalette palette = m_outline->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    m_outline->setPalette(palette);
    m_outline->viewport()->setAutoFillBackground(false);
    m_outline->setRowHeight(20);
    m_outline->addTableColumn(std::make_unique<TableColumn>(GroupsColumnIdentifier, GroupsColumnIdentifier));
    // Comes last because it looks up the column added just above and loads the rows.
    awakeFromNib();
}

void CVShelfGroupsController::awakeFromNib()
{
    m_outline->registerForDraggedTypes(groupsDragTypes());
    if (TableColumn* column = m_outline->tableColumnWithIdentifier(GroupsColumnIdentifier)) {
        column->setDataCell(std::make_unique<CVShelfGroupsOutlineCell>());
        column->setEditable(false);
    }
    m_outline->setOutlineDataSource(this);
    m_outline->setDelegate(this);
    registerNotifications();
    m_outline->reloadData();
}

void CVShelfGroupsController::registerNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Clearing first keeps a repeated call from registering twice. It also removes what a subclass
    // added, so an override calls this method before adding its own observers.
    center.removeObserver(this);
    const auto reloading = [this](const Notification&) { reload(); };
    for (const QString& name : { CVFileImportJob::CVFileImportJobDidImportFolderNotification,
                                 CVFileImportJob::CVFileImportJobDidRemoveFolderNotification,
                                 QStringLiteral("CVLibraryImportOperationDidEndNotification"),
                                 CVLibrary::CVLibraryGroupsDidChangeNotification, CVGroup::CVGroupNameDidChangeNotification })
        center.addObserver(this, name, nullptr, reloading);
    center.addObserver(this, QStringLiteral("CVActiveLibraryDidChangeNotification"), nullptr, [this](const Notification&) {
        // The library is switched before the reload, otherwise the outline would be filled from
        // the previous one.
        setLibrary(CVLibraryManager::sharedManager().library());
        reload();
    });
}

void CVShelfGroupsController::reload()
{
    if (m_outline)
        m_outline->reloadData();
}

void CVShelfGroupsController::sortGroups(QList<CVGroup*>& groups) { CVGroup::sortGroupsForSourceList(groups); }

// Takes the library's groups without three types, sorted for display. Root groups that accept no
// items stay in this list; validateDrop refuses them as targets. Both the row count and the row
// lookup call this, so index and order match as long as the library has not changed in between.
QList<CVGroup*> CVShelfGroupsController::arrangedObjects() const
{
    if (!m_library)
        return {};
    QList<CVGroup*> groups;
    for (CVGroup* group : m_library->groups()) {
        const int type = group->groupType();
        if (type != CVRecentImportsGroupType && type != CVItemTypeGroupType && type != CVTrashFolderGroupType)
            groups.append(group);
    }
    sortGroups(groups);
    return groups;
}

QList<CVGroup*> CVShelfGroupsController::childrenForFolder(CVFolder* folder) const
{
    QList<CVGroup*> children;
    // A null folder gives an empty list, which child() relies on when its cast finds no folder.
    if (!folder)
        return children;
    // Children that take no items are left out, so indexes into this list differ from those in
    // orderedChildren once one is skipped; dropTargetForProposal has to look up its index here
    // too.
    for (CVGroup* child : folder->orderedChildren())
        if (child->canAcceptNewItems())
            children.append(child);
    return children;
}

QStringList CVShelfGroupsController::groupsDragTypes()
{
    QStringList types = { CVShelfItemsPboardType,
                          CVGroupPasteboard::CVGroupPboardType,
                          CVItem::CVItemsPboardType,
                          CVGroupPasteboard::CVItemLinkPboardType,
                          CVGroupPasteboard::CVGroupsPboardType,
                          PasteboardType::FileNames,
                          PasteboardType::FilesPromise };
    // Types the plug-ins read are added after the fixed ones, without duplicates. The same list
    // registers the outline and chooses the best type in validateDrop and acceptDrop, so the three
    // agree.
    for (const QString& type : CVPlugInManager::sharedManager().readablePasteboardTypes())
        if (!types.contains(type))
            types.append(type);
    return types;
}

void CVShelfGroupsController::expandAllParentsForGroup(CVGroup* group)
{
    if (!group || !group->canNestInFolder() || !m_outline)
        return;
    QList<CVFolder*> parents;
    CVFolder* parent = nullptr;
    if (auto* folder = dynamic_cast<CVFolder*>(group))
        parent = folder->parent();
    else if (auto* itemGroup = dynamic_cast<CVItemGroup*>(group))
        parent = itemGroup->parent();
    // Climbs to the root folder, which is left out, and prepends so that the outermost folder is
    // expanded first: a group in B, itself in A, gives A, B. An inner folder has no row to open
    // until its parent is expanded.
    while (parent && parent->groupType() != CVRootFolderGroupType) {
        parents.prepend(parent);
        parent = parent->parent();
    }
    for (CVFolder* outer : parents)
        m_outline->expandItem(fromObject(outer));
}

CVGroup* CVShelfGroupsController::groupOf(const QVariant& item) { return dynamic_cast<CVGroup*>(toObject(item)); }

CVGroup* CVShelfGroupsController::dropTargetForProposal(const QVariant& item, qsizetype childIndex) const
{
    if (!m_library)
        return nullptr;
    CVGroup* proposed = groupOf(item);
    if (!proposed) {
        // No item means the top level, where the index names a row of the list: 0 is its first
        // group. An index of -1 or past the end falls back to the library group.
        const QList<CVGroup*> roots = arrangedObjects();
        if (childIndex < 0 || childIndex >= roots.size())
            return m_library->libraryGroup();
        return roots.at(childIndex);
    }
    if (auto* folder = dynamic_cast<CVFolder*>(proposed)) {
        const QList<CVGroup*> children = childrenForFolder(folder);
        // An index within the filtered children picks that child, while -1 or the position after
        // the last child leaves the folder itself as the target.
        if (childIndex >= 0 && childIndex < children.size())
            return children.at(childIndex);
    }
    return proposed;
}

// Picks the first operation the source allows in an order set by the action: 0 tries copy first, 1
// link, anything else move. The target's operation matters in two ways only: none refuses the
// drop, and a missing link bit turns a chosen link into a copy. Action 1 with copy and link
// allowed and a target without link gives Copy.
unsigned CVShelfGroupsController::fileDropOperation(qint64 action, unsigned sourceMask, unsigned targetOperation)
{
    if (targetOperation == DragOperation::None)
        return DragOperation::None;
    const bool copy = sourceMask & DragOperation::Copy;
    const bool link = sourceMask & DragOperation::Link;
    // Generic is counted as move here, while shelfWebLinkImport counts it as link.
    const bool move = sourceMask & (DragOperation::Generic | DragOperation::Move);
    // A target that takes no links gets a copy where a link was chosen.
    const unsigned linkOperation = (targetOperation & DragOperation::Link) ? DragOperation::Link : DragOperation::Copy;
    const unsigned copyLinkMove[] = { DragOperation::Copy, DragOperation::Link, DragOperation::Move };
    const unsigned linkCopyMove[] = { DragOperation::Link, DragOperation::Copy, DragOperation::Move };
    const unsigned moveCopyLink[] = { DragOperation::Move, DragOperation::Copy, DragOperation::Link };
    const unsigned* order = action == 0 ? copyLinkMove : action == 1 ? linkCopyMove : moveCopyLink;
    for (int i = 0; i < 3; ++i) {
        if (order[i] == DragOperation::Copy && copy)
            return DragOperation::Copy;
        if (order[i] == DragOperation::Link && link)
            return linkOperation;
        if (order[i] == DragOperation::Move && move)
            return DragOperation::Move;
    }
    return DragOperation::None;
}

int CVShelfGroupsController::fileImportOperationType(unsigned operation)
{
    if (operation == DragOperation::Link)
        return CVFileImportJob::Link;
    if (operation == DragOperation::Move)
        return CVFileImportJob::Move;
    // None would also end here as Copy; acceptDrop refuses it before calling.
    return CVFileImportJob::Copy;
}

qsizetype CVShelfGroupsController::numberOfChildrenOfItem(OutlineView*, const QVariant& item)
{
    if (!item.isValid())
        return arrangedObjects().size();
    if (auto* folder = dynamic_cast<CVFolder*>(groupOf(item)))
        return childrenForFolder(folder).size();
    return 0;
}

QVariant CVShelfGroupsController::child(OutlineView*, qsizetype index, const QVariant& item)
{
    const QList<CVGroup*> list = !item.isValid() ? arrangedObjects() : childrenForFolder(dynamic_cast<CVFolder*>(groupOf(item)));
    // An index outside the list gives an invalid value instead of reading past the end.
    return index >= 0 && index < list.size() ? fromObject(list.at(index)) : QVariant();
}

bool CVShelfGroupsController::isItemExpandable(OutlineView*, const QVariant& item)
{
    auto* folder = dynamic_cast<CVFolder*>(groupOf(item));
    // Uses the filtered children, so a folder whose groups all refuse items can't be opened.
    return folder && !childrenForFolder(folder).isEmpty();
}

QVariant CVShelfGroupsController::objectValueForTableColumn(OutlineView*, TableColumn*, const QVariant& item)
{
    CVGroup* group = groupOf(item);
    return group ? QVariant(group->name()) : QVariant();
}

bool CVShelfGroupsController::writeItems(OutlineView*, const QVariantList&, Pasteboard&) { return false; }

bool CVShelfGroupsController::shouldSelectItem(OutlineView*, const QVariant&) { return false; }

bool CVShelfGroupsController::shouldEditTableColumn(OutlineView*, TableColumn*, const QVariant&) { return false; }

void CVShelfGroupsController::willDisplayDataCell(OutlineView*, Cell* cell, TableColumn*, const QVariant& item)
{
    // The column has one data cell for its rows, so the icon is set again for each row shown.
    if (CVGroup* group = groupOf(item); group && cell)
        cell->setImage(Image(group->largeIconImage()));
}

void CVShelfGroupsController::didStartDragOperation(CVOutlineView*, const DraggingInfo&)
{
    NotificationCenter::defaultCenter().postNotificationName(CVShelfDragOperationDidStartNotification, this);
}

void CVShelfGroupsController::didConcludeDragOperation(CVOutlineView*, const DraggingInfo*)
{
    NotificationCenter::defaultCenter().postNotificationName(CVShelfDragOperationDidEndNotification, this);
}

// Besides returning the operation, this moves the drop mark and may expand folders. After the
// general refusals the types are handled in turn: file names first, then a check for missing data,
// then web links, then file promises and the rest. None at any stage refuses the drop.
unsigned CVShelfGroupsController::validateDrop(OutlineView* outlineView, const DraggingInfo& info, const QVariant& item,
                                               qsizetype childIndex)
{
    if (!info.pasteboard)
        return DragOperation::None;
    Pasteboard& pasteboard = *info.pasteboard;
    CVGroup* target = dropTargetForProposal(item, childIndex);
    if (!target || !target->canAcceptNewItems())
        return DragOperation::None;
    const QStringList types = groupsDragTypes();
    const QString best = pasteboard.availableTypeFromArray(types);
    // A drag that started on the shelf, and library items and groups, are never taken.
    if (pasteboard.types().contains(CVShelfItemsPboardType) || best.isEmpty() || best == CVItem::CVItemsPboardType
        || best == CVGroupPasteboard::CVGroupPboardType || best == CVGroupPasteboard::CVGroupsPboardType)
        return DragOperation::None;
    // The drop always lands on a row: the target when it is shown, else the folder that holds it, else the
    // library group.
    const auto shown = [outlineView](CVGroup* group) { return outlineView && outlineView->rowForItem(fromObject(group)) >= 0; };
    CVGroup* marked = target;
    if (!shown(target)) {
        auto* folder = dynamic_cast<CVFolder*>(target);
        // m_library can't be null here, since dropTargetForProposal returns no target without it.
        marked = folder && folder->parent() ? static_cast<CVGroup*>(folder->parent()) : m_library->libraryGroup();
    }
    // The index -1 puts the mark on the row itself, and dropTargetForProposal then resolves the
    // item to itself instead of to a child.
    if (outlineView)
        outlineView->setDropItem(fromObject(marked), -1);
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const unsigned mask = info.sourceOperationMask;
    if (best == PasteboardType::FileNames) {
        if (pasteboard.fileNames().isEmpty())
            return DragOperation::None;
        const unsigned offered = CVGroupsDropRules::dragOperation(target, pasteboard, { PasteboardType::FileNames });
        return fileDropOperation(defaults.integerForKey(DefaultFileImportActionKey), mask, offered);
    }
    // A drag whose best type carries no data (a link without an address, empty text) makes nothing.
    if (best != PasteboardType::FilesPromise && pasteboard.dataForType(best).trimmed().isEmpty())
        return DragOperation::None;
    const unsigned operation = CVGroupsDropRules::dragOperation(target, pasteboard, types);
    if (operation == DragOperation::None)
        return DragOperation::None;
    // Only now is it known that the drop rules accept this drag, so the target's parents are
    // opened and the mark moves from the substitute row to the target.
    if (!shown(target)) {
        expandAllParentsForGroup(target);
        if (outlineView)
            outlineView->setDropItem(fromObject(target), -1);
    }
    if (CVGroupsDropRules::isWebLink(pasteboard)) {
        // acceptWebLinkDrop makes the same decision from the same inputs, so the operation
        // returned here announces the kind of import the drop will attempt: Link for bookmarks,
        // Copy for a capture.
        switch (shelfWebLinkImport(defaults.integerForKey(DefaultWebLinkDragActionKey), mask, CVGroupsDropRules::canMakeWebCapture(pasteboard))) {
        case ShelfWebLinkImport::Refuse: return DragOperation::None;
        case ShelfWebLinkImport::Bookmarks: return DragOperation::Link;
        case ShelfWebLinkImport::Capture: return DragOperation::Copy;
        }
    }
    if (best == PasteboardType::FilesPromise)
        return CVGroupsDropRules::dragOperation(target, pasteboard, { PasteboardType::FilesPromise });
    return operation;
}

// Last step of each drop that yields something: with a presenter set and the option on, the import
// goes to the import view instead of running here. The presenter can be missing, so the default
// alone does not decide.
void CVShelfGroupsController::handOver(const std::shared_ptr<CVImportInfo>& info)
{
    if (!info)
        return;
    if (m_shelfController && UserDefaults::standardUserDefaults().boolForKey(CVShelfShowOptionsForImportsKey)) {
        m_shelfController->showImportViewWithImportInfo(info);
        return;
    }
    info->performImport();
}

bool CVShelfGroupsController::acceptBookmarksDrop(Pasteboard& pasteboard, CVGroup* target)
{
    const QList<CVItem*> bookmarks = CVItemPasteboard::bookmarkItemsFromPasteboard(pasteboard, target);
    if (bookmarks.isEmpty())
        return false;
    auto info = CVImportInfo::importInfoWithType(CVImportInfo::WebLink);
    info->setWebLinkImportAction(CVImportInfo::Bookmark);
    info->setCreatedItems(bookmarks);
    info->setTargetGroup(target);
    handOver(info);
    return true;
}

bool CVShelfGroupsController::acceptWebLinkDrop(Pasteboard& pasteboard, CVGroup* target, unsigned sourceMask)
{
    const qint64 action = UserDefaults::standardUserDefaults().integerForKey(DefaultWebLinkDragActionKey);
    switch (shelfWebLinkImport(action, sourceMask, CVGroupsDropRules::canMakeWebCapture(pasteboard))) {
    case ShelfWebLinkImport::Refuse:
        return false;
    case ShelfWebLinkImport::Bookmarks:
        return acceptBookmarksDrop(pasteboard, target);
    case ShelfWebLinkImport::Capture:
        break;
    }
    const int captureAction = shelfCaptureAction(action);
    // Stays empty when no placeholder can be made; the placeholder itself is used only for its
    // address.
    QUrl url;
    if (captureAction == CVImportInfo::WebPDF) {
        if (const auto placeholder = CVWebPDFURLFile::webPDFWithPasteboard(pasteboard))
            url = placeholder->URL();
    } else if (const auto placeholder = CVWebArchiveURLFile::webArchiveWithPasteboard(pasteboard)) {
        url = placeholder->URL();
    }
    // A capture needs the page's address: a drop that names none imports nothing and is refused.
    if (!CVGroupPasteboard::isAcceptableWebLink(url))
        return false;
    auto info = CVImportInfo::importInfoWithType(CVImportInfo::WebLink);
    info->setWebLinkImportAction(captureAction);
    info->setWebContentURL(url);
    info->setTargetGroup(target);
    handOver(info);
    return true;
}

bool CVShelfGroupsController::acceptDrop(OutlineView*, const DraggingInfo& info, const QVariant& item, qsizetype childIndex)
{
    if (!info.pasteboard || !m_library)
        return false;
    Pasteboard& pasteboard = *info.pasteboard;
    // The target and type tests of validateDrop are repeated, because nothing is kept from that
    // call and the pasteboard and groups are read afresh.
    CVGroup* target = dropTargetForProposal(item, childIndex);
    if (!target || !target->canAcceptNewItems())
        return false;
    const QStringList types = groupsDragTypes();
    const QString best = pasteboard.availableTypeFromArray(types);
    if (pasteboard.types().contains(CVShelfItemsPboardType) || best.isEmpty() || best == CVItem::CVItemsPboardType
        || best == CVGroupPasteboard::CVGroupPboardType || best == CVGroupPasteboard::CVGroupsPboardType)
        return false;
    const unsigned mask = info.sourceOperationMask;
    // A drag whose best type is file names is imported as files, even when it would also count as
    // a web link.
    if (best == PasteboardType::FileNames) {
        const QStringList files = pasteboard.fileNames();
        const unsigned offered = CVGroupsDropRules::dragOperation(target, pasteboard, { PasteboardType::FileNames });
        const unsigned operation =
            fileDropOperation(UserDefaults::standardUserDefaults().integerForKey(DefaultFileImportActionKey), mask, offered);
        if (files.isEmpty() || operation == DragOperation::None)
            return false;
        auto request = CVImportInfo::importInfoWithType(CVImportInfo::Files);
        request->setTargetGroup(target);
        request->setFileImportOperationType(fileImportOperationType(operation));
        request->setFilenames(files);
        handOver(request);
        return true;
    }
    if (CVGroupsDropRules::isWebLink(pasteboard))
        return acceptWebLinkDrop(pasteboard, target, mask);
    // A promise that comes with TIFF or PNG data skips this branch; its items are made from the
    // pasteboard data further down.
    if (best == PasteboardType::FilesPromise && !shelfPasteboardOffersImage(pasteboard)) {
        const bool showOptions = m_shelfController && UserDefaults::standardUserDefaults().boolForKey(CVShelfShowOptionsForImportsKey);
        bool received = false;
        // The callback holds references to locals, so it has to run before addFilePromise returns,
        // and received is read right after.
        const QList<CVItem*> made = CVGroupPasteboard::addFilePromise(target, [&](const QString& folder) {
            Error error;
            const QStringList names = FilePromise::receivePromisedFiles(pasteboard, folder, &error);
            // No names without an error still counts as received. The drop is refused only for an
            // error with no names; a received promise that yields no items is accepted without an
            // import.
            received = !names.isEmpty() || error.isNull();
            if (!received)
                util::logLine(formatString(QStringLiteral("Unable to receive promised files: %@"), error.description()));
            return names;
        }, showOptions);
        if (!received)
            return false;
        if (made.isEmpty())
            return true;
        auto request = CVImportInfo::importInfoWithType(CVImportInfo::CreatedItems);
        request->setCreatedItems(made);
        request->setTargetGroup(target);
        handOver(request);
        return true;
    }
    // The remaining types end here, with items made straight from the pasteboard data; if none
    // result, the drop is refused.
    const QList<CVItem*> made = CVItemPasteboard::itemsFromDataOnPasteboard(pasteboard, types, target);
    if (made.isEmpty())
        return false;
    auto request = CVImportInfo::importInfoWithType(CVImportInfo::CreatedItems);
    request->setCreatedItems(made);
    request->setTargetGroup(target);
    handOver(request);
    return true;
}
