#include "shell/CVLibraryItemsController.h"

#include "content/core/CVPlugIn.h"
#include "items/CVItemsTableDragAndDrop.h"
#include "items/CVItemsTableView.h"
#include "items/CVListArrayController.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/splitview/SplitView.h"
#include "search/CVSearchRequest.h"
#include "shell/CVGroupsDropRules.h"
#include "shell/CVStandInLog.h"
#include "util/ui/CVSolidColorView.h"
#include "util/ui/CVTabItem.h"

#include <QPointer>
#include <QVBoxLayout>

using platform::NotificationCenter;

// What the list's drag and drop asks of the pane: the list's rows, the shown groups and the groups'
// drop rules.
class CVLibraryItemsController::DragAndDropSide : public CVItemsTableDragAndDropDelegate {
public:
    explicit DragAndDropSide(CVLibraryItemsController* pane) : m_pane(pane) {}

    qsizetype numberOfRows() const override
    {
        CVListArrayController* list = m_pane->listArrayController();
        return list ? list->arrangedObjects().size() : 0;
    }
    CVItem* itemAtRow(qsizetype row) const override
    {
        CVListArrayController* list = m_pane->listArrayController();
        if (!list || row < 0 || row >= list->arrangedObjects().size())
            return nullptr;
        return dynamic_cast<CVItem*>(platform::toObject(list->arrangedObjects().at(row)));
    }
    QList<CVGroup*> selectedGroups() const override { return m_pane->selectedGroups(); }
    unsigned dragOperationForGroup(CVGroup* group, const platform::Pasteboard& pasteboard, const QStringList& types) override
    {
        return CVGroupsDropRules::dragOperation(group, pasteboard, types);
    }
    bool commitInfoEditing() override
    {
        m_pane->commitInfoEditing();
        return true;
    }
    void selectItems(const QList<CVItem*>& items) override
    {
        if (CVListArrayController* list = m_pane->listArrayController())
            list->selectItems(items);
    }
    void removeItems(const QList<CVItem*>& items) override
    {
        if (CVListArrayController* list = m_pane->listArrayController())
            list->removeItems(items);
    }

private:
    CVLibraryItemsController* m_pane;
};

CVLibraryItemsController::CVLibraryItemsController(QObject* parent) : QObject(parent)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController init"));
    NotificationCenter::defaultCenter().addObserver(this, CVGroup::CVGroupItemsDidChangeNotification, nullptr,
                                                    [this](const platform::Notification& notification) {
                                                        groupItemsDidChange(dynamic_cast<CVGroup*>(notification.object));
                                                    });
}

CVLibraryItemsController::~CVLibraryItemsController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    releaseItemTabs();
    m_listSelectionObserver.reset();
    m_listArrangedObserver.reset();
    // The list's controller lets its table go before the table does.
    m_listArrayController.reset();
    // A drag's promise must not outlive the one who keeps it.
    platform::Pasteboard& drag = platform::Pasteboard::pasteboardWithName(platform::Pasteboard::DragPboard);
    if (m_dragAndDrop && drag.filePromiseProvider() == m_dragAndDrop.get())
        drag.setFilePromiseProvider(nullptr);
}

void CVLibraryItemsController::setSourceSelection(std::function<QList<CVGroup*>()> selection, std::function<void()> reload)
{
    m_sourceSelection = std::move(selection);
    m_reloadSource = std::move(reload);
}

QList<CVGroup*> CVLibraryItemsController::selectedGroups() const
{
    return m_sourceSelection ? m_sourceSelection() : QList<CVGroup*>();
}

void CVLibraryItemsController::reloadSourceList()
{
    if (m_reloadSource)
        m_reloadSource();
}

void CVLibraryItemsController::bindItemsArrayControllersToSource()
{
    m_bound = true;
    updateListContent();
}

void CVLibraryItemsController::updateListContent()
{
    if (!m_listArrayController)
        return;
    if (m_showingSearchResults) {
        QVariantList found;
        found.reserve(m_searchResults.size());
        for (CVItem* item : m_searchResults)
            found.append(platform::fromObject(item));
        m_listArrayController->setContent(QVariant(found));
    } else {
        m_listArrayController->setContent(QVariant(CVItemsArrayController::itemsOfGroups(selectedGroups())));
    }
}

int CVLibraryItemsController::searchGroupScope() const
{
    const CVSearchRequest* request = CVSearchRequest::searchRequestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier);
    return request ? request->groupScope() : 1;
}

bool CVLibraryItemsController::previewCanSaveChanges()
{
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

QWidget* CVLibraryItemsController::previewInitialFirstResponder() const
{
    CVPlugInEditor* editor = m_previewView ? m_previewView->currentEditor() : nullptr;
    return editor ? editor->view() : nullptr;
}

void CVLibraryItemsController::listSelectionDidChange()
{
    if (m_previewView && m_listArrayController)
        m_previewView->setSelectedItems(m_listArrayController->selectedItems());
}

void CVLibraryItemsController::installDragAndDrop()
{
    m_dragAndDropSide = std::make_unique<DragAndDropSide>(this);
    m_dragAndDrop = std::make_unique<CVItemsTableDragAndDrop>(m_dragAndDropSide.get());
    CVItemsTableDragAndDrop* dragAndDrop = m_dragAndDrop.get();
    CVItemsArrayController::DragAndDropHooks hooks;
    hooks.itemsTableDragTypes = [] { return CVItemsTableDragAndDrop::itemsTableDragTypes(); };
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
        return image.isNull() ? std::nullopt : std::optional<QImage>(image);
    };
    hooks.dragOperationDidEnd = [dragAndDrop](CVItemsTableView*, unsigned operation) { dragAndDrop->dragOperationDidEnd(operation); };
    m_listArrayController->setDragAndDropHooks(std::move(hooks));
}

void CVLibraryItemsController::unbindItemsArrayControllers()
{
    m_bound = false;
}

void CVLibraryItemsController::bindItemsArrayControllers()
{
    bindItemsArrayControllersToSource();
}

void CVLibraryItemsController::groupItemsDidChange(CVGroup*)
{
    // One notification stands for every group changed in a pass of the event loop, so it may name
    // another group than a selected one that changed too.
    // The search's results change through the search, not through the groups.
    if (m_bound && !m_showingSearchResults && !selectedGroups().isEmpty())
        bindItemsArrayControllersToSource();
}

void CVLibraryItemsController::commitInfoEditing()
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController commitEditing"));
}

void CVLibraryItemsController::menuNeedsUpdate(platform::Menu* menu)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController menuNeedsUpdate ") + menu->title());
}

CVTabView* CVLibraryItemsController::tabView()
{
    if (!m_tabView) {
        m_tabView = new CVTabView(QRectF(0, 0, 600, 400));
        m_tabView->hideTabControl();
        m_tabView->setDelegate(this);
        auto* items = new CVSolidColorView(QRectF(0, 0, 600, 400));
        items->setBackgroundColor(Qt::white);
        // The group tab: the items list of the selected groups above the preview of its selection.
        m_listAndPreviewSplit = new platform::SplitView(items);
        m_listAndPreviewSplit->setVertical(false);
        m_listAndPreviewSplit->setGeometry(0, 0, 600, 400);
        m_listTable = new CVItemsTableView;
        m_listTable->setGeometry(0, 0, 600, 240);
        m_previewView = new CVPreviewView(QRectF(0, 0, 600, 160));
        m_previewView->setDelegate(this);
        m_previewView->awakeFromNib();
        m_listAndPreviewSplit->addSubview(m_listTable);
        m_listAndPreviewSplit->addSubview(m_previewView);
        m_listAndPreviewSplit->setMinimumSizeOfSubview(m_listTable, 60);
        m_listAndPreviewSplit->setMinimumSizeOfSubview(m_previewView, 60);
        m_listAndPreviewSplit->setPosition(240, 0);
        m_listAndPreviewSplit->setAutosaveName(CVLandscapeSplitViewIdentifier);
        auto* layout = new QVBoxLayout(items);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_listAndPreviewSplit);
        m_listArrayController = std::make_unique<CVListArrayController>();
        m_listArrayController->setItemsPane(this);
        installDragAndDrop();
        m_listArrayController->awakeFromNib(m_listTable);
        m_listSelectionObserver = std::make_unique<platform::FunctionObserver>(
            m_listArrayController.get(), QStringLiteral("selectionIndexes"), platform::ObservingOptions(),
            [this](const QString&, platform::Object*, const platform::KeyValueChange& change) {
                if (!change.isPrior)
                    listSelectionDidChange();
            });
        // A rearrangement may put another item where the selection was.
        m_listArrangedObserver = std::make_unique<platform::FunctionObserver>(
            m_listArrayController.get(), QStringLiteral("arrangedObjects"), platform::ObservingOptions(),
            [this](const QString&, platform::Object*, const platform::KeyValueChange& change) {
                if (!change.isPrior)
                    listSelectionDidChange();
            });
        listSelectionDidChange();
        CVTabItem* group = m_tabView->addTab(QStringLiteral("Library"), CVGroupTabIdentifier, items, false, false);
        group->setCanDragTab(false);
        group->setCanReorderTab(false);
        group->setDrawActiveTabBorder(true);
    }
    return m_tabView;
}

void CVLibraryItemsController::printItem(CVItem* item, bool showingPrintPanel)
{
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController printItem ") + (item ? item->name() : QString()) +
                         (showingPrintPanel ? QStringLiteral(" panel") : QString()));
}

void CVLibraryItemsController::showSearchResults(const QList<CVItem*>& items)
{
    m_searchResults = items;
    m_showingSearchResults = true;
    updateListContent();
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController showSearchResults %1").arg(items.size()));
}

void CVLibraryItemsController::endSearch()
{
    if (!m_showingSearchResults)
        return;
    m_searchResults.clear();
    m_showingSearchResults = false;
    updateListContent();
    CVStandInLog::record(QStringLiteral("CVLibraryItemsController endSearch"));
}

