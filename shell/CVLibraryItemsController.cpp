/*
 * Ties the selected groups, the items controllers, the preview and the info panels of the items
 * pane together. The groups come from a function given to setSourceSelection, and the active items
 * controller's selection is passed on to the one preview. The widgets are made by the first call
 * of tabView(); before that the preview queries answer as if there were nothing to save or scroll.
 * Drag and drop asks the pane through DragAndDropSide, which looks up the active controller at
 * each call, so it follows a change of layout. The destructor takes the parts down in a deliberate
 * order.
 */
#include "shell/CVLibraryItemsController.h"

#include "content/core/CVPlugIn.h"
#include "content/core/CVPlugInManager.h"
#include "items/CVItemsTableDragAndDrop.h"
#include "items/CVItemsTableView.h"
#include "items/CVLandscapeView.h"
#include "items/CVListArrayController.h"
#include "items/CVTallInfoController.h"
#include "items/CVWideInfoController.h"
#include "items/CVThumbnailsArrayController.h"
#include "items/CVThumbnailsTableView.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/splitview/SplitView.h"
#include "search/CVSearchRequest.h"
#include "items/CVGroupsDropRules.h"
#include "shell/CVStandInLog.h"
#include "util/ui/CVSolidColorView.h"
#include "util/ui/CVTabItem.h"

#include <QCursor>
#include <QPointer>
#include <QVBoxLayout>

using platform::NotificationCenter;

// What the list's drag and drop asks of the pane: the list's rows, the shown groups and the groups'
// drop rules.
class CVLibraryItemsController::DragAndDropSide : public CVItemsTableDragAndDropDelegate {
public:
    // The pane owns this object and the pointer back is plain, so it must not be used beyond the
    // pane's life.
    explicit DragAndDropSide(CVLibraryItemsController* pane) : m_pane(pane) {}

    qsizetype numberOfRows() const override
    {
        CVItemsArrayController* items = m_pane->itemsArrayController();
        return items ? items->arrangedObjects().size() : 0;
    }
    // Rows count in the arranged order, as the table shows them. A row outside 0 to size - 1 gives
    // null, as does an object that is not a CVItem, so callers must test the result.
    CVItem* itemAtRow(qsizetype row) const override
    {
        CVItemsArrayController* items = m_pane->itemsArrayController();
        if (!items || row < 0 || row >= items->arrangedObjects().size())
            return nullptr;
        return dynamic_cast<CVItem*>(platform::toObject(items->arrangedObjects().at(row)));
    }
    QList<CVGroup*> selectedGroups() const override { return m_pane->selectedGroups(); }
    unsigned dragOperationForGroup(CVGroup* group, const platform::Pasteboard& pasteboard, const QStringList& types) override
    {
        return CVGroupsDropRules::dragOperation(group, pasteboard, types);
    }
    // Always true, because committing reports no result; pending edits are written but never hold
    // up the drag.
    bool commitInfoEditing() override
    {
        m_pane->commitInfoEditing();
        return true;
    }
    void selectItems(const QList<CVItem*>& items) override
    {
        if (CVItemsArrayController* controller = m_pane->itemsArrayController())
            controller->selectItems(items);
    }
    void removeItems(const QList<CVItem*>& items) override
    {
        if (CVItemsArrayController* controller = m_pane->itemsArrayController())
            controller->removeItems(items);
    }
    // The drag begins where the mouse is now, over the table of the layout shown.
    bool isMouseOnRatingOfSelectedRow() const override
    {
        CVItemsTableView* table = m_pane->isPortraitShown() ? static_cast<CVItemsTableView*>(m_pane->thumbnailsTableView())
                                                            : m_pane->listTableView();
        // The cursor position is in screen coordinates and the table tests a point in its
        // viewport, so it is mapped there first. Mapping to the table itself would be off by any
        // header or frame around the viewport.
        return table && table->isRatingOfSelectedRowAtPoint(table->viewport()->mapFromGlobal(QCursor::pos()));
    }

private:
    CVLibraryItemsController* m_pane;
};

// Both subscriptions pass no object and so hear about every group, not just the selected ones. The
// handlers have to sort out which notices matter.
CVLibraryItemsController::CVLibraryItemsController(QObject* parent) : QObject(parent)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController init"));
    NotificationCenter::defaultCenter().addObserver(this, CVGroup::CVGroupItemsDidChangeNotification, nullptr,
                                                    [this](const platform::Notification& notification) {
                                                        groupItemsDidChange(dynamic_cast<CVGroup*>(notification.object));
                                                    });
    // A selected group renamed (a new group named in the list) retitles the group tab.
    NotificationCenter::defaultCenter().addObserver(this, CVGroup::CVGroupNameDidChangeNotification, nullptr,
                                                    [this](const platform::Notification& notification) {
                                                        auto* group = dynamic_cast<CVGroup*>(notification.object);
                                                        // The selection is asked for when the notice
                                                        // arrives, so a group that was selected earlier no
                                                        // longer changes the title.
                                                        if (group && selectedGroups().contains(group))
                                                            updateGroupTabTitle();
                                                    });
}

CVLibraryItemsController::~CVLibraryItemsController()
{
    // Unsubscribing comes first: the handlers capture this, and a notice sent while the members
    // below are being released would reach a half-destroyed pane.
    NotificationCenter::defaultCenter().removeObserver(this);
    releaseItemTabs();
    m_orientationObserver.reset();
    m_tallInfoWidthObserver.reset();
    // The split views may outlive their delegate in the window.
    for (platform::SplitView* split : {m_landscapeSplitView.data(), m_portraitSplitView.data()})
        if (split)
            split->setDelegate(nullptr);
    // The selection and arrangement observers go before the items controllers they belong to, so
    // that changes made during the teardown are not reported back to the pane.
    m_listSelectionObserver.reset();
    m_listArrangedObserver.reset();
    m_thumbnailsSelectionObserver.reset();
    m_thumbnailsArrangedObserver.reset();
    // The info panels watch the items controllers, which let their tables go before the tables do.
    m_infoController = nullptr;
    // This and m_infoController are plain pointers to objects owned by the members reset below.
    // Clearing them first means that code run by those destructors finds null instead of a
    // dangling pointer.
    m_itemsArrayController = nullptr;
    m_tallInfoController.reset();
    m_wideInfoController.reset();
    m_listArrayController.reset();
    m_thumbnailsArrayController.reset();
    // A layout root kept here has no parent widget, so nothing else would delete it. The root on
    // show belongs to the widget tree instead.
    m_detachedLandscapeView.reset();
    m_detachedPortraitSplitView.reset();
    // A drag's promise must not outlive the one who keeps it.
    platform::Pasteboard& drag = platform::Pasteboard::pasteboardWithName(platform::Pasteboard::DragPboard);
    // The comparison leaves a promise made by anyone else on the shared drag pasteboard alone. It
    // runs while m_dragAndDrop still exists, since members are destroyed after this body.
    if (m_dragAndDrop && drag.filePromiseProvider() == m_dragAndDrop.get())
        drag.setFilePromiseProvider(nullptr);
}

// Only stores the functions; the list is not refreshed here. Leaving out the reload function makes
// reloadSourceList do nothing.
void CVLibraryItemsController::setSourceSelection(std::function<QList<CVGroup*>()> selection, std::function<void()> reload)
{
    m_sourceSelection = std::move(selection);
    m_reloadSource = std::move(reload);
}

QList<CVGroup*> CVLibraryItemsController::selectedGroups() const
{
    // Asked afresh on each call, so no stale selection is kept. Before a source is set the result
    // is an empty list.
    return m_sourceSelection ? m_sourceSelection() : QList<CVGroup*>();
}

void CVLibraryItemsController::reloadSourceList()
{
    if (m_reloadSource)
        m_reloadSource();
}

int CVLibraryItemsController::searchGroupScope() const
{
    // The request is looked up by its identifier each time; as long as none exists, the scope is
    // 1.
    const CVSearchRequest* request = CVSearchRequest::searchRequestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier);
    return request ? request->groupScope() : 1;
}

bool CVLibraryItemsController::previewCanSaveChanges()
{
    // Without a preview there are no edits to lose, so the answer is true and a caller waiting to
    // go on is not blocked. The scroll queries below answer false in the same state.
    return !m_previewView || m_previewView->canSaveChanges();
}

void CVLibraryItemsController::savePreviewedItem()
{
    if (m_previewView)
        m_previewView->saveItem();
}

bool CVLibraryItemsController::canScrollPreviewUp() const
{
    return m_previewView && m_previewView->canScrollPreviewUp();
}

bool CVLibraryItemsController::canScrollPreviewDown() const
{
    return m_previewView && m_previewView->canScrollPreviewDown();
}

void CVLibraryItemsController::scrollPreviewUp()
{
    if (m_previewView)
        m_previewView->scrollPreviewUp();
}

void CVLibraryItemsController::scrollPreviewDown()
{
    if (m_previewView)
        m_previewView->scrollPreviewDown();
}

// Null when there is no preview or when the preview has no editor at the moment; callers have to
// cope with both.
QWidget* CVLibraryItemsController::previewInitialFirstResponder() const
{
    CVPlugInEditor* editor = m_previewView ? m_previewView->currentEditor() : nullptr;
    return editor ? editor->view() : nullptr;
}

// Passes on the selection of the active controller, whichever layout that belongs to. It does
// nothing until both the preview and an active controller exist.
void CVLibraryItemsController::listSelectionDidChange()
{
    if (m_previewView && m_itemsArrayController)
        m_previewView->setSelectedItems(m_itemsArrayController->selectedItems());
}

// Needs both array controllers to exist, since the hooks are handed to them at the end. The side
// is made before the drag object, which is given a pointer to it, and the hooks capture plain
// pointers to the pane and the drag object, so the controllers must let go of them before either
// is destroyed.
void CVLibraryItemsController::installDragAndDrop()
{
    m_dragAndDropSide = std::make_unique<DragAndDropSide>(this);
    m_dragAndDrop = std::make_unique<CVItemsTableDragAndDrop>(m_dragAndDropSide.get());
    CVItemsTableDragAndDrop* dragAndDrop = m_dragAndDrop.get();
    CVItemsArrayController::DragAndDropHooks hooks;
    hooks.itemsTableDragTypes = [] { return CVItemsTableDragAndDrop::itemsTableDragTypes(); };
    // Turns row numbers into items and skips rows without one: rows 2 and 9 of a list of five
    // yield just the item of row 2. If no item is left, the answer is false and nothing is written
    // to the pasteboard.
    hooks.writeRows = [this, dragAndDrop](CVItemsTableView*, const QList<qsizetype>& rows, platform::Pasteboard& pasteboard) {
        QList<CVItem*> items;
        for (qsizetype row : rows)
            if (CVItem* item = m_dragAndDropSide->itemAtRow(row))
                items.append(item);
        return !items.isEmpty() && dragAndDrop->writeRowsWithIndexes(items, pasteboard);
    };
    hooks.validateDrop = [dragAndDrop](CVItemsTableView* table, const platform::DraggingInfo& info, qsizetype row,
                                       platform::TableDropOperation operation) {
        return dragAndDrop->validateDrop(table, info, row, operation);
    };
    hooks.acceptDrop = [dragAndDrop](CVItemsTableView* table, const platform::DraggingInfo& info, qsizetype row,
                                     platform::TableDropOperation operation) {
        return dragAndDrop->acceptDrop(table, info, row, operation);
    };
    hooks.dragImage = [dragAndDrop](CVItemsTableView*, const QList<qsizetype>&, QPointF& offset) -> std::optional<QImage> {
        QImage image = dragAndDrop->dragImageForRowsWithIndexes(offset);
        // A null image becomes an empty optional, so the table never receives an optional that
        // holds no picture.
        return image.isNull() ? std::nullopt : std::optional<QImage>(image);
    };
    hooks.dragOperationDidEnd = [dragAndDrop](CVItemsTableView*, unsigned operation) { dragAndDrop->dragOperationDidEnd(operation); };
    // Both tables drag and take drops the same way; the side answers for the one shown.
    m_thumbnailsArrayController->setDragAndDropHooks(hooks);
    // The move has to be the last use: the thumbnails controller above takes a copy while the
    // hooks are still filled.
    m_listArrayController->setDragAndDropHooks(std::move(hooks));
}

void CVLibraryItemsController::commitInfoEditing()
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController commitEditing"));
    // A name, tags or comments still being typed reach the items before a save, quit, switch or drag.
    if (m_infoController)
        m_infoController->commitEditing();
}

// Builds everything at the first call and returns the same view afterwards. The steps inside
// depend on each other, so new ones need to be placed with care.
CVTabView* CVLibraryItemsController::tabView()
{
    if (!m_tabView) {
        // Made without a parent. The pane holds it by a QPointer and does not delete it in its
        // destructor, so whoever places it in a window takes over its lifetime.
        m_tabView = new CVTabView(QRectF(0, 0, 600, 400));
        m_tabView->hideTabControl();
        // The delegate is set before the first tab is added, so that the calls for the group tab
        // already arrive here.
        m_tabView->setDelegate(this);
        // Has to run before addTab, which takes m_itemsPaneView as the group tab's content.
        buildLayouts(QRectF(0, 0, 600, 400));
        // The preview's editor is shown while the group tab is (the tab view's delegate calls).
        CVTabItem* group = m_tabView->addTab(platform::localizedString("Library"), CVGroupTabIdentifier, m_itemsPaneView, false, false);
        // The group tab keeps its place at the front and cannot be dragged out; its last two
        // addTab arguments and these calls set it apart from the item tabs.
        group->setCanDragTab(false);
        group->setCanReorderTab(false);
        group->setDrawActiveTabBorder(true);
        updateGroupTabTitle();
        // Items and data held over a tab bring it to the front.
        QStringList dragTypes = CVPlugInManager::sharedManager().readablePasteboardTypes();
        // The plug-ins' types cover foreign data; the program's own item and link types are added
        // by hand so that dragged items switch tabs as well.
        dragTypes << CVItem::CVItemsPboardType << CVItemsTableDragAndDrop::CVItemLinkPboardType;
        m_tabView->setItemDragTypes(dragTypes);
        // The line under the bar stays over the tall info panel as the panel changes width.
        NotificationCenter::defaultCenter().addObserver(
            this, CVLandscapeView::CVTallInfoFrameDidChangeNotification, nullptr, [this](const platform::Notification& notification) {
                auto* landscape = dynamic_cast<CVLandscapeView*>(notification.object);
                // The tab view is tested again because it can be deleted before the pane. While
                // the info panel is switched off, a change of its frame leaves the border width as
                // it is.
                if (!landscape || !landscape->tallInfoView() || !m_tabView ||
                    !platform::UserDefaults::standardUserDefaults().boolForKey(InfoViewVisibleKey))
                    return;
                m_tabView->setAdditionalBorderWidth(landscape->tallInfoView()->frame().width());
            });
    }
    return m_tabView;
}

