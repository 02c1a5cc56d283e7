/*
 * Feeds the shelf's table from an array of items sorted by name, and turns clicks, keys and menu
 * choices into opening, dragging and previewing. New content passes through arrangeObjects, which
 * sorts short lists at once; for long ones it orders the first rows and leaves the rest to a
 * worker, whose result returns on the main thread. A generation count tells a late result from a
 * current one. The selection is held both here and in the table, with m_syncingSelection stopping
 * a change from echoing back. awakeFromNib connects the views.
 */
#include "shelf/CVShelfItemsController.h"

#include "content/BookmarkPlugIn/CVWebBookmarkFile.h"
#include "exchange/CVItemPasteboard.h"
#include "items/CVItemsArrayController.h"
#include "items/CVItemsTableView.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVItemGroup.h"
#include "model/CVLabel.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/MainThread.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/Timer.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/Workspace.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/window/Window.h"
#include "shelf/CVHUDPopUpButton.h"
#include "shelf/CVShelfBrowseController.h"
#include "shelf/CVShelfItemThumbnailCell.h"
#include "shelf/CVShelfLibraryController.h"
#include "shelf/CVShelfPaneHost.h"
#include "shelf/CVShelfPboardTypes.h"
#include "shelf/CVShelfTableView.h"
#include "util/ApplicationExtensions.h"
#include "util/StringExtensions.h"

#include <QFileInfo>
#include <QScrollBar>

#include <algorithm>
#include <numeric>

using namespace platform;

namespace {

// A function-local static exists from its first use, whatever order other statics are built in.
// Every shelf controller shares this one provider.
std::function<CVItemsArrayController*()>& shelfItemsControllerProvider()
{
    static std::function<CVItemsArrayController*()> provider;
    return provider;
}

QString shelfLibraryTitle()
{
    const CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // The default library goes by the application's name alone; another one has its own name
    // added, as in "App - Archive".
    if (manager.defaultLibraryLoaded())
        return HSExtensions::applicationName();
    return formatString(localizedString("%@ - %@"), HSExtensions::applicationName(), manager.libraryDisplayName());
}

// Each object's name, read once; what is not an item sorts as an empty name.
std::vector<QString> namesOf(const QVariantList& objects)
{
    std::vector<QString> names;
    names.reserve(size_t(objects.size()));
    for (const QVariant& object : objects) {
        auto* item = dynamic_cast<CVItem*>(toObject(object));
        names.push_back(item ? item->name() : QString());
    }
    return names;
}

// Places into names by name in the file manager's order, equal names by place: the order of a stable sort,
// so any part of it sorted on its own agrees with the whole.
struct ByName {
    // Not owned: the vector has to outlive the sort, and each place compared must be a valid index
    // into it. For the names b, a, b the sorted places are 1, 0, 2.
    const std::vector<QString>* names;
    bool operator()(qsizetype a, qsizetype b) const
    {
        const int order = HSExtensions::filenameCompare((*names)[size_t(a)], (*names)[size_t(b)]);
        return order < 0 || (order == 0 && a < b);
    }
};

} // namespace

CVShelfItemsController::CVShelfItemsController(QObject* parent)
    : QObject(parent), m_sortQueue(std::make_unique<OperationQueue>(QStringLiteral("Shelf items sort")))
{
    // Sorts run one after another, so quick changes of content do not put several to work at once.
    m_sortQueue->setMaxConcurrentOperationCount(1);
    // arrangeObjects does not read this descriptor; it sorts with ByName, so the two have to
    // describe the same order.
    setSortDescriptors({ SortDescriptor(QStringLiteral("name"), true, QStringLiteral("filenameCompare:")) });
    setAvoidsEmptySelection(false);
    setSelectsInsertedObjects(false);
}

CVShelfItemsController::~CVShelfItemsController()
{
    // The observer blocks capture a bare this, so they have to go before the controller does.
    NotificationCenter::defaultCenter().removeObserver(this);
    // A sort still running ends here; what it hands back finds the controller gone.
    m_sortQueue.reset();
    if (m_scrollTimer)
        m_scrollTimer->invalidate();
    if (m_itemsTable) {
        // Both settings point at this controller, and the table may live longer than it.
        m_itemsTable->setDataSource(nullptr);
        m_itemsTable->setDelegate(static_cast<CVShelfTableViewDelegate*>(nullptr));
    }
}

void CVShelfItemsController::setActiveItemsControllerProvider(std::function<CVItemsArrayController*()> provider)
{
    shelfItemsControllerProvider() = std::move(provider);
}

// The provider is asked on each call, so the answer can change between calls. It is null when no
// provider is set, and callers have to check for that.
CVItemsArrayController* CVShelfItemsController::activeItemsController()
{
    const auto& provider = shelfItemsControllerProvider();
    return provider ? provider() : nullptr;
}

// Each of the three arguments may be null; what depends on a missing one is skipped here and in
// the methods that use it later.
void CVShelfItemsController::awakeFromNib(CVShelfTableView* table, CVHUDPopUpButton* pathPopup, CVShelfLibraryController* libraryController)
{
    m_itemsTable = table;
    m_pathPopup = pathPopup;
    m_libraryController = libraryController;
    if (m_pathPopup) {
        m_pathPopup->cell()->setBackgroundStyle(Cell::BackgroundStyle::Dark);
        m_pathPopup->setTarget(this);
        m_pathPopup->setAction(QStringLiteral("chooseSelectedGroup:"));
    }
    if (m_itemsTable) {
        m_itemsTable->setShowLabelColors(true);
        m_itemsTable->setLabelCornerRadius(5);
        m_itemsTable->setDataSource(this);
        m_itemsTable->setDelegate(static_cast<CVShelfTableViewDelegate*>(this));
        m_itemsTable->setAllowsMultipleSelection(true);
        m_itemsTable->setRowHeight(RowHeight);
        m_itemsTable->header()->hide();
        // The one column takes the table's whole width.
        m_itemsTable->header()->setStretchLastSection(true);
        // A column the table already has is reused, so waking up again does not add a second one.
        TableColumn* column = m_itemsTable->tableColumnWithIdentifier(ItemsColumnIdentifier);
        if (!column)
            column = m_itemsTable->addTableColumn(std::make_unique<TableColumn>(ItemsColumnIdentifier, ItemsColumnIdentifier));
        column->setEditable(false);
        auto cell = std::make_unique<CVShelfItemThumbnailCell>();
        cell->setEditable(false);
        // This cell carries no item's data; willDisplayDataCell fills in the values row by row.
        column->setDataCell(std::move(cell));
        m_itemsTable->setDoubleAction([this](TableView*) { tableDoubleClicked(nullptr); });
        // An empty list of types: the table itself accepts no drops.
        m_itemsTable->registerForDraggedTypes({});
    }
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Removing first keeps a second call from registering the same blocks twice, which would
    // redraw twice for each change.
    center.removeObserver(this);
    const auto redraw = [this](const Notification&) { redrawTable(); };
    center.addObserver(this, CVItem::CVItemIconDidChangeNotification, nullptr, redraw);
    center.addObserver(this, CVLabel::CVLabelColorDidChangeNotification, nullptr, redraw);
    m_thumbnailsObserver = std::make_unique<FunctionObserver>(
        &UserDefaultsController::sharedUserDefaultsController(),
        UserDefaultsController::keyPathForKey(CVItemsArrayController::GenerateItemThumbnailsKey), ObservingOptions{},
        [this](const QString&, Object*, const KeyValueChange&) { redrawTable(); });
    updatePathPopup();
}

// Rows count in the shown order, not in the content's. A row out of range, such as the -1 of a
// click beside the rows, gives null, and so does an entry that is not an item.
CVItem* CVShelfItemsController::itemAtRow(qsizetype row) const
{
    const QVariantList arranged = arrangedObjects();
    return row >= 0 && row < arranged.size() ? dynamic_cast<CVItem*>(toObject(arranged.at(row))) : nullptr;
}

// Entries that are not items are left out, so a position in this list is also a row number as long
// as every arranged object is an item.
QList<CVItem*> CVShelfItemsController::itemsOfList() const
{
    QList<CVItem*> items;
    for (const QVariant& object : arrangedObjects())
        if (auto* item = dynamic_cast<CVItem*>(toObject(object)))
            items.append(item);
    return items;
}

QList<CVItem*> CVShelfItemsController::selectedItems() const
{
    QList<CVItem*> items;
    for (const QVariant& object : selectedObjects())
        if (auto* item = dynamic_cast<CVItem*>(toObject(object)))
            items.append(item);
    return items;
}

void CVShelfItemsController::setContent(const QVariant& content)
{
    // The base class arranges the new content through arrangeObjects. The table reads its rows
    // from here, so it is reloaded after that, not before.
    ArrayController::setContent(content);
    syncTable();
}

QVariantList CVShelfItemsController::arrangeObjects(const QVariantList& objects) const
{
    // showArrangement has left a finished order, which is returned without sorting. The objects
    // passed in are not looked at, so the prepared list must hold the same ones.
    if (m_preparedArrangement) {
        QVariantList arranged = std::move(*m_preparedArrangement);
        // Used up by one call, so the next arrangement sorts again.
        m_preparedArrangement.reset();
        return arranged;
    }
    // A new arrangement: whatever a worker is still sorting is of the content before.
    const quint64 generation = ++m_sortGeneration;
    // The names are copied on the calling thread, so the worker compares strings and touches no
    // item. The shared pointer keeps them alive until the last user is done.
    auto names = std::make_shared<const std::vector<QString>>(namesOf(objects));
    const qsizetype count = objects.size();
    std::vector<qsizetype> order(static_cast<size_t>(count));
    std::iota(order.begin(), order.end(), qsizetype(0));
    // A sort that is already running is not interrupted, since its block does not look for a
    // cancel; its result later fails the generation test.
    m_sortQueue->cancelAllOperations();
    if (count < m_backgroundSortThreshold) {
        std::sort(order.begin(), order.end(), ByName{ names.get() });
        // The whole order is known here, even if a longer list was still being sorted before.
        m_arranging = false;
    } else {
        // The rows the table shows first are put in their places now; a worker sorts the copied names.
        sortFirstByName(order, firstScreenRows(), *names);
        // Tells addObjects that the rows past the first screen are not in order yet, so it must
        // not merge into them.
        m_arranging = true;
        // The controller may be destroyed while the worker sorts. The cast is needed because this
        // method is const but the result is delivered through a method that is not.
        QPointer<CVShelfItemsController> guard(const_cast<CVShelfItemsController*>(this));
        m_sortQueue->addOperationWithBlock([guard, generation, names, count]() mutable {
            // The worker starts from the untouched places 0, 1, 2 and so on, and shares no vector
            // with the half-sorted order used below. It hands back places in the content, not
            // objects.
            auto sorted = std::make_shared<std::vector<qsizetype>>(static_cast<size_t>(count));
            std::iota(sorted->begin(), sorted->end(), qsizetype(0));
            std::sort(sorted->begin(), sorted->end(), ByName{ names.get() });
            // The guard is moved along and tested on the main thread, where the result is also
            // applied.
            MainThread::performLater([guard = std::move(guard), generation, sorted] {
                if (guard)
                    guard->finishBackgroundSort(generation, *sorted);
            });
        });
    }
    QVariantList arranged;
    arranged.reserve(count);
    // Turns places into objects: the order 2, 0, 1 puts the third object first.
    for (qsizetype index : order)
        arranged.append(objects.at(index));
    return arranged;
}

// Afterwards the first places hold the lowest names in order, and the others follow in no set
// order, each still present once. For the names d, b, a, c and first = 2, the order starts 2, 1
// and ends with 0 and 3 either way round. The clamp covers lists shorter than a screen.
void CVShelfItemsController::sortFirstByName(std::vector<qsizetype>& order, qsizetype first, const std::vector<QString>& names)
{
    // Spreading this over threads gained nothing on a busy machine: most comparisons end at the first
    // run against the last of the first rows.
    std::partial_sort(order.begin(), order.begin() + std::clamp<qsizetype>(first, 0, qsizetype(order.size())), order.end(), ByName{ &names });
}

qsizetype CVShelfItemsController::firstScreenRows() const
{
    if (!m_itemsTable)
        return FirstScreenRows;
    // Rows down to the bottom of the viewport where the table is scrolled to now, and a few more.
    const qsizetype bottom = qsizetype((m_itemsTable->verticalScrollBar()->value() + m_itemsTable->viewport()->height()) / RowHeight);
    // Scrolled to 400 in a viewport 300 high, with rows of 40, the bottom is at row 17, so 19 rows
    // are sorted, or FirstScreenRows if that is more. The division drops the part of a row cut off
    // at the bottom; the added two cover it.
    return std::max(FirstScreenRows, bottom + 2);
}

void CVShelfItemsController::finishBackgroundSort(quint64 generation, const std::vector<qsizetype>& order)
{
    // The content was arranged again after this sort began, so its places no longer apply.
    if (generation != m_sortGeneration)
        return;
    const QVariantList content = contentList();
    // The places index the content directly, so a different length could read past its end.
    if (size_t(content.size()) != order.size())
        return;
    QVariantList arranged;
    arranged.reserve(content.size());
    for (qsizetype index : order)
        arranged.append(content.at(index));
    m_arranging = false;
    // The base method is called by name: the override here would reload the table once more. It
    // reaches arrangeObjects, which takes the prepared order and so neither sorts nor raises the
    // generation.
    showArrangement(arranged, [this] { ArrayController::rearrangeObjects(); });
}

// Shows an order worked out beforehand. The call to apply has to make the base class arrange its
// objects, because arrangeObjects is where the prepared list is picked up.
void CVShelfItemsController::showArrangement(const QVariantList& arranged, const std::function<void()>& apply)
{
    // Remembered because reloading and selecting may move the table, and the rows should not jump
    // under the user when a sort finishes.
    const int scroll = m_itemsTable ? m_itemsTable->verticalScrollBar()->value() : 0;
    m_preparedArrangement = arranged;
    apply();
    // Dropped in case apply did not use it; otherwise a later arrangement would show this outdated
    // list.
    m_preparedArrangement.reset();
    syncTable();
    if (m_itemsTable)
        m_itemsTable->verticalScrollBar()->setValue(scroll);
}

// Adds to the end of the content but merges into the shown rows. The new objects are sorted among
// themselves and slipped into the rows in one pass, which spares sorting the whole list again.
void CVShelfItemsController::addObjects(const QVariantList& objects)
{
    if (objects.isEmpty())
        return;
    QVariantList content = contentList();
    content.append(objects);
    // While the shown order is not yet the whole one, or for a great many new ones, all is sorted anew.
    if (m_arranging || objects.size() >= m_backgroundSortThreshold) {
        // The override runs arrangeObjects and reloads the table, so nothing is left to do
        // afterwards.
        setContent(QVariant(content));
        return;
    }
    const std::vector<QString> added = namesOf(objects);
    std::vector<qsizetype> order(added.size());
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::sort(order.begin(), order.end(), ByName{ &added });
    // The shown rows are in order: the new ones go in between, after shown ones of the same name (which
    // come before them in the content).
    const QVariantList shown = arrangedObjects();
    const std::vector<QString> names = namesOf(shown);
    QVariantList merged;
    merged.reserve(content.size());
    size_t next = 0;
    for (qsizetype row = 0; row < shown.size(); ++row) {
        // Only a strictly lower name goes in before the shown row. With a, c, e shown and b, c
        // added, the result is a, b, c, the new c, e.
        while (next < order.size() && HSExtensions::filenameCompare(added[size_t(order[next])], names[size_t(row)]) < 0)
            merged.append(objects.at(order[next++]));
        merged.append(shown.at(row));
    }
    // What is left sorts at or after the last shown row. With no rows shown, this adds all the new
    // objects.
    while (next < order.size())
        merged.append(objects.at(order[next++]));
    // With a prepared order arrangeObjects returns before it raises the generation, so that is
    // done here for the changed content.
    ++m_sortGeneration;
    // The base setter is used because showArrangement brings the table up to date itself.
    showArrangement(merged, [this, &content] { ArrayController::setContent(QVariant(content)); });
}

void CVShelfItemsController::rearrangeObjects()
{
    ArrayController::rearrangeObjects();
    syncTable();
}

bool CVShelfItemsController::setSelectionIndexes(const QList<qsizetype>& indexes)
{
    const bool changed = ArrayController::setSelectionIndexes(indexes);
    // Selecting rows makes the table report a change to selectionDidChange. The flag keeps that
    // report from being written back here, and also keeps a change that came from the table from
    // being sent to it again.
    if (changed && m_itemsTable && !m_syncingSelection) {
        m_syncingSelection = true;
        m_itemsTable->selectRowIndexes(indexes);
        m_syncingSelection = false;
    }
    return changed;
}

// Brings the table in line with the arranged objects, with the controller's selection as the one
// that counts. The flag covers the reload too: a selection the table loses there must not be taken
// over here.
void CVShelfItemsController::syncTable()
{
    if (!m_itemsTable)
        return;
    m_syncingSelection = true;
    m_itemsTable->reloadData();
    m_itemsTable->selectRowIndexes(selectionIndexes());
    m_syncingSelection = false;
}

// Repaints without reloading, which is enough for icons and label colours because
// willDisplayDataCell reads them again for each row drawn.
void CVShelfItemsController::redrawTable()
{
    if (m_itemsTable)
        m_itemsTable->viewport()->update();
}

// -- Opening

bool CVShelfItemsController::opensInTabs(quint64 modifierFlags)
{
    const bool command = modifierFlags & Event::CommandKeyMask;
    const qint64 setting = UserDefaults::standardUserDefaults().integerForKey(DefaultOpenItemsActionKey);
    // The Command key turns the setting round. With 0, a plain open uses the application and
    // Command opens tabs; with any other value, a plain open gives tabs and Command the
    // application.
    return setting == 0 ? command : !command;
}

void CVShelfItemsController::openItems(const QList<CVItem*>& items, const Event& event)
{
    CVItemsArrayController* opener = activeItemsController();
    if (!opener || items.isEmpty())
        return;
    if (!opensInTabs(event.modifierFlags())) {
        opener->openItemsInApplication(items);
        return;
    }
    opener->openItemsInTab(items);
    // Tabs appear in the library window, so the application and then that window are brought to
    // the front. Opening in an application returns before this and leaves the front window alone.
    Application& application = Application::sharedApplication();
    application.activateIgnoringOtherApps(true);
    if (Window* window = opener->libraryWindow())
        window->makeKeyAndOrderFront(nullptr);
}

void CVShelfItemsController::openSelectedItemsWithEvent(const Event& event)
{
    const QList<CVItem*> items = selectedItems();
    if (items.isEmpty()) {
        // The key was pressed with nothing to open, so the user gets a sound; openItems itself
        // stays silent on an empty list.
        Application::sharedApplication().beep();
        return;
    }
    openItems(items, event);
}

void CVShelfItemsController::openInApplication(QObject*)
{
    if (CVItemsArrayController* opener = activeItemsController())
        opener->openItemsInApplication(selectedItems());
}

void CVShelfItemsController::openInTab(QObject*)
{
    if (CVItemsArrayController* opener = activeItemsController())
        opener->openItemsInTab(selectedItems());
}

void CVShelfItemsController::copyItemLink(QObject*)
{
    const QList<CVItem*> items = selectedItems();
    // With several items selected, the first one alone gives its link, while validateMenuItem
    // offers the command for any selection.
    if (!items.isEmpty())
        CVItemPasteboard::writeLinkToPasteboard(items.first(), Pasteboard::generalPasteboard());
}

void CVShelfItemsController::revealInFinder(QObject*)
{
    for (CVItem* item : selectedItems()) {
        const QString path = item->absoluteFilename();
        Workspace::selectFile(path, QFileInfo(path).absolutePath());
    }
}

void CVShelfItemsController::chooseSelectedGroup(QObject*)
{
    MenuItem* item = m_pathPopup ? m_pathPopup->selectedItem() : nullptr;
    // The library's own entry has no represented object, so choosing it sets a null group, which
    // stands for the whole library.
    if (m_libraryController)
        m_libraryController->setSelectedGroup(item ? dynamic_cast<CVGroup*>(toObject(item->representedObject())) : nullptr);
}

void CVShelfItemsController::tableDoubleClicked(QObject*)
{
    if (!m_itemsTable)
        return;
    const Event event = Application::sharedApplication().currentEvent();
    CVItem* clicked = itemAtRow(m_itemsTable->clickedRow());
    if (!clicked)
        return;
    const QList<CVItem*> selected = selectedItems();
    // A double click inside the selection opens all of it; one on another row opens just that
    // item. With A and B selected, clicking B opens both and clicking C opens C.
    openItems(selected.contains(clicked) ? selected : QList<CVItem*>{ clicked }, event);
}

void CVShelfItemsController::scrollSelectionToVisible()
{
    if (m_itemsTable && selectionIndex() >= 0)
        m_itemsTable->scrollRowToVisible(selectionIndex());
}

void CVShelfItemsController::selectPrevious(QObject*)
{
    ArrayController::selectPrevious();
    // The scroll still waiting from an earlier step is dropped, so quick repeats end in one scroll
    // to the last row reached.
    if (m_scrollTimer)
        m_scrollTimer->invalidate();
    QPointer<CVShelfItemsController> guard(this);
    // Once the selection has reached the table.
    m_scrollTimer = Timer::scheduledTimer(0, false, [guard](Timer&) {
        if (guard)
            guard->scrollSelectionToVisible();
    });
}

void CVShelfItemsController::selectNext(QObject*)
{
    ArrayController::selectNext();
    if (m_scrollTimer)
        m_scrollTimer->invalidate();
    // The timer fires after this method has returned, when the controller may be gone; the guard
    // makes it do nothing then.
    QPointer<CVShelfItemsController> guard(this);
    m_scrollTimer = Timer::scheduledTimer(0, false, [guard](Timer&) {
        if (guard)
            guard->scrollSelectionToVisible();
    });
}

// True when each selected item has its file, so one missing file is enough to disable the menu
// commands that need files.
bool CVShelfItemsController::selectedItemsExist() const
{
    const QList<CVItem*> items = selectedItems();
    // Tested apart because all_of is true for an empty list.
    if (items.isEmpty())
        return false;
    return std::all_of(items.begin(), items.end(), [](CVItem* item) { return item->fileExists(); });
}

// Actions are compared by their selector names, trailing colon included, so these strings have to
// match the ones given to the menu items. An action not named here stays enabled.
bool CVShelfItemsController::validateMenuItem(MenuItem* item)
{
    const QString action = item ? item->action() : QString();
    if (action == QLatin1String("openInApplication:") || action == QLatin1String("openInTab:"))
        return activeItemsController() && selectedItemsExist();
    if (action == QLatin1String("revealInFinder:"))
        return selectedItemsExist();
    if (action == QLatin1String("copyItemLink:"))
        return !selectionIndexes().isEmpty();
    return true;
}

// Builds the path from the library down to the selected group and selects its last entry. For a
// group Drafts in the folder Work inside Clients, the menu reads library, Clients, Work, Drafts,
// and index 3 is selected.
void CVShelfItemsController::updatePathPopup()
{
    if (!m_pathPopup)
        return;
    auto* menu = new Menu(localizedString("Path"));
    auto* library = new MenuItem(shelfLibraryTitle(), QString());
    library->setImage(Image::imageNamed(QStringLiteral("SmallAppIcon")));
    menu->addItem(library);
    CVGroup* group = m_libraryController ? m_libraryController->selectedGroup() : nullptr;
    const auto addGroup = [menu](CVGroup* entry) {
        auto* item = new MenuItem(entry->name(), QString());
        item->setImage(Image(entry->iconImage()).resized(QSizeF(16, 16)));
        // chooseSelectedGroup reads the group back from here when the entry is chosen.
        item->setRepresentedObject(fromObject(entry));
        menu->addItem(item);
    };
    if (group && group->canNestInFolder()) {
        QList<CVFolder*> parents;
        CVFolder* parent = nullptr;
        if (auto* folder = dynamic_cast<CVFolder*>(group))
            parent = folder->parent();
        else if (auto* itemGroup = dynamic_cast<CVItemGroup*>(group))
            parent = itemGroup->parent();
        // The walk ends below the root folder, since the library entry already stands for it. It
        // goes from the inside out, so each parent is put in front of those found before.
        while (parent && parent->groupType() != CVRootFolderGroupType) {
            parents.prepend(parent);
            parent = parent->parent();
        }
        for (CVFolder* outer : parents)
            addGroup(outer);
    }
    if (group)
        addGroup(group);
    // The menu is set before the selection because the index counts the new menu's entries.
    // Without a group, index 0 selects the library.
    m_pathPopup->setMenu(menu);
    m_pathPopup->selectItemAtIndex(group ? menu->numberOfItems() - 1 : 0);
}

// -- Data source

qsizetype CVShelfItemsController::numberOfRowsInTableView(TableView*) { return arrangedObjects().size(); }

// Supplies just the name, which the cell uses as its string; the other values come through
// willDisplayDataCell.
QVariant CVShelfItemsController::objectValueForTableColumn(TableView*, TableColumn*, qsizetype row)
{
    CVItem* item = itemAtRow(row);
    return item ? QVariant(item->name()) : QVariant();
}

// Puts the dragged rows on the pasteboard in several forms, so that the shelf, the library and
// other programs can each take one they know. Returning false refuses the drag.
bool CVShelfItemsController::writeRowsWithIndexes(TableView*, const QList<qsizetype>& rows, Pasteboard& pasteboard)
{
    QList<CVItem*> items;
    for (qsizetype row : rows)
        if (CVItem* item = itemAtRow(row))
            items.append(item);
    if (items.isEmpty())
        return false;
    // These are settled first because the types have to be declared before any data is written.
    bool hasFiles = false;
    bool hasNote = false;
    bool hasBookmarks = false;
    for (CVItem* item : items) {
        // An item whose file is missing still travels as an item, but adds no file, note or
        // bookmark type.
        if (!item->fileExists())
            continue;
        hasFiles = true;
        hasNote = hasNote || item->itemType() == CVNoteItemType;
        hasBookmarks = hasBookmarks || item->itemType() == CVBookmarkItemType;
    }
    QStringList types = { CVShelfItemsPboardType, CVItem::CVItemsPboardType };
    if (hasFiles)
        types.append(PasteboardType::FileNames);
    if (hasBookmarks)
        types.append(CVWebBookmarkFile::bookmarksPasteboardTypes());
    if (hasNote)
        types.append(CVItemPasteboard::CVDraggedNoteFilenamesPboardType);
    pasteboard.declareTypes(types, nullptr);
    if (!CVItemPasteboard::writeItems(items, pasteboard))
        return false;
    if (hasFiles && !CVItemPasteboard::writeItemsFilenames(items, pasteboard))
        return false;
    if (hasBookmarks) {
        // The second list holds bare pointers into the first, which has to keep the bookmark files
        // alive until they are written.
        QList<std::shared_ptr<CVWebBookmarkFile>> bookmarks;
        QList<const CVWebBookmarkFile*> files;
        for (CVItem* item : items) {
            if (item->itemType() != CVBookmarkItemType || !item->fileExists())
                continue;
            bookmarks.append(std::make_shared<CVWebBookmarkFile>(item->absoluteFilename()));
            files.append(bookmarks.last().get());
        }
        if (!CVWebBookmarkFile::writeBookmarkFiles(files, pasteboard))
            return false;
    }
    // The shelf's own type carries object identifiers as URI strings, not the items, so a receiver
    // has to look the items up again.
    QVariantList identifiers;
    for (CVItem* item : items)
        identifiers.append(item->objectID().URIRepresentationString());
    pasteboard.setPropertyList(identifiers, CVShelfItemsPboardType);
    return true;
}

// -- Delegate

void CVShelfItemsController::willDisplayDataCell(TableView*, Cell* cell, TableColumn*, qsizetype row)
{
    auto* itemCell = dynamic_cast<CVShelfItemThumbnailCell*>(cell);
    CVItem* item = itemAtRow(row);
    if (!itemCell || !item)
        return;
    // A cell can serve one row after another, so each value is set every time, including the empty
    // ones. Without the invalid colour, a row with no label could show the label of the row drawn
    // before.
    itemCell->setImage(Image(item->iconImage()));
    itemCell->setKind(item->kind());
    itemCell->setRating(item->rating());
    itemCell->setLabelColor(item->label() ? item->label()->color() : QColor());
    itemCell->setLocked(item->isEncrypted());
}

bool CVShelfItemsController::shouldEditTableColumn(TableView*, TableColumn*, qsizetype) { return false; }

QColor CVShelfItemsController::labelColorForRow(CVTableView*, qsizetype row)
{
    CVItem* item = itemAtRow(row);
    return item && item->label() ? item->label()->color() : QColor();
}

std::optional<QImage> CVShelfItemsController::dragImageForRows(CVTableView*, const QList<qsizetype>& rows, QPointF& offset)
{
    QList<CVItem*> items;
    for (qsizetype row : rows)
        if (CVItem* item = itemAtRow(row))
            items.append(item);
    if (items.isEmpty())
        return std::nullopt;
    return CVItemPasteboard::dragImageForItems(items, offset);
}

void CVShelfItemsController::tableViewEnterKeyPressed(CVTableView*, const Event& event) { openSelectedItemsWithEvent(event); }

void CVShelfItemsController::tableViewSpaceKeyPressed(CVTableView*, bool)
{
    const QList<CVItem*> selected = selectedItems();
    if (selected.isEmpty() || !m_itemsTable || !m_libraryController || !m_libraryController->browseController())
        return;
    CVItem* item = selected.first();
    // Looked up in the shown order, because the calls below need a row number and the selection
    // gives just the item.
    const qsizetype row = itemsOfList().indexOf(item);
    if (row < 0)
        return;
    // Scrolled first, since the row's rectangle is turned into screen coordinates below and would
    // be out of date after a scroll.
    m_itemsTable->scrollRowToVisible(row);
    const QRectF rowRect = m_itemsTable->rectOfRow(row);
    // A throwaway cell, used to ask where the icon lies in the row, so the preview is given the
    // icon's own rectangle on screen.
    CVShelfItemThumbnailCell cell;
    const QRectF imageRect = cell.imageRectForBounds(rowRect);
    const QPoint screen = m_itemsTable->viewport()->mapToGlobal(imageRect.topLeft().toPoint());
    m_libraryController->browseController()->showQuickLookPreviewForItem(item, QRectF(screen, imageRect.size()));
}

void CVShelfItemsController::selectionDidChange(TableView* tableView)
{
    // With the flag clear, the change began in the table and is taken over here. The base setter
    // is called so that the override does not send it back.
    if (!m_syncingSelection && tableView) {
        m_syncingSelection = true;
        ArrayController::setSelectionIndexes(tableView->selectedRowIndexes());
        m_syncingSelection = false;
    }
    const QList<CVItem*> selected = selectedItems();
    // Sent for changes from either side. No selection or more than one selected item gives null,
    // since a single item is expected.
    if (m_libraryController && m_libraryController->browseController())
        m_libraryController->browseController()->itemsControllerDidSelectItem(selected.size() == 1 ? selected.first() : nullptr);
}

void CVShelfItemsController::tableViewCancelOperation(CVShelfTableView*, QObject*)
{
    CVShelfBrowseController* browse = m_libraryController ? m_libraryController->browseController() : nullptr;
    if (!browse)
        return;
    // One press does one thing: an open preview is hidden first, and the tab is closed by a
    // further press.
    if (browse->quickLookPreviewVisible()) {
        browse->hideQuickLookPreview();
        return;
    }
    if (browse->shelfWindow())
        browse->shelfWindow()->closeTab();
}

void CVShelfItemsController::performFindPanelAction(CVTableView*, QObject*)
{
    if (m_libraryController)
        m_libraryController->makeSearchFieldFirstResponder();
}

void CVShelfItemsController::tableViewCommandUpArrowKeyPressed(CVShelfTableView*, const Event&)
{
    if (!m_libraryController)
        return;
    auto* folder = dynamic_cast<CVFolder*>(m_libraryController->selectedGroup());
    CVFolder* parent = folder ? folder->parent() : nullptr;
    // Goes one level up when the parent is an ordinary folder. A folder directly under the root, a
    // group that is not a folder, or no group at all ends at null, the whole library.
    m_libraryController->setSelectedGroup(parent && parent->groupType() == CVFolderGroupType ? parent : nullptr);
}
