/*
 * Joins the tags list's groups to an outline view: it names and filters the tree's children, keeps
 * bundles open or closed as stored, answers the outline's questions about rows, and passes
 * selections, renames and clicks on to the tags controller. setTagsOutline makes the bindings and
 * starts the observers, and undoes both for the previous outline. Items handed over by the outline
 * are checked against a cached set of current nodes before they are followed, and each
 * rearrangement empties that set. Counts and progress are worked out when a row is drawn, so a
 * handler that wants them fresh only redraws or reloads.
 */
#include "shell/CVTagsTreeController.h"

#include "exchange/CVFileCopyManager.h"
#include "exchange/CVFileImportJob.h"
#include "model/CVAlertPresenter.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTagBundle.h"
#include "platform/binding/BindingOptions.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/Error.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/table/TableColumn.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVTagsController.h"
#include "util/TreeControllerExtensions.h"
#include "util/ui/CVTagsOutlineView.h"

#include <QTimer>

#include <algorithm>
#include <functional>

using namespace platform;

namespace {

const QString FilteredTagsKey = QStringLiteral("filteredTags");
const QString IsExpandedKey = QStringLiteral("isExpanded");
// These names are matched as text with whoever posts the notifications. A misspelt one still
// compiles, but its handler does not run.
const QString SyncDidStart = QStringLiteral("CVISyncOperationDidStartNotification");
const QString SyncDidEnd = QStringLiteral("CVISyncOperationDidEndNotification");
const QString LibraryImportDidEnd = QStringLiteral("CVLibraryImportOperationDidEndNotification");
constexpr double BundleRowHeight = 20;

// The root has no parent, so a node whose parent exists but has no parent of its own is a bundle.
// The root itself and null both answer false.
bool isTopLevel(const TreeNode* node) { return node && node->parentNode() && !node->parentNode()->parentNode(); }

} // namespace

CVTagsTreeController::CVTagsTreeController(CVTagsController* tagsController) : m_tagsController(tagsController)
{
    setLeafKeyPath(QStringLiteral("isLeaf"));
    // One cell draws all rows that are not bundles, so what is the same for each of them is set
    // once here and the rest in configureCell.
    m_cell.setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    m_cell.setEditable(true);
    m_cell.setProgressCellAction(QStringLiteral("showActivity:"));
    m_cell.setErrorCellAction(QStringLiteral("showActivity:"));
    // Before and after every rearrangement the nodes known are forgotten.
    m_arrangementObserver = std::make_unique<FunctionObserver>(this, QStringLiteral("arrangedObjects"), ObservingOption::Prior,
                                                               [this](const QString&, Object*, const KeyValueChange&) {
                                                                   // Clearing only beforehand would not do: a question
                                                                   // asked during the rearrangement could gather the
                                                                   // old nodes again. The set holds plain pointers,
                                                                   // which must not outlive the nodes they were taken
                                                                   // from.
                                                                   m_liveNodesKnown = false;
                                                                   m_liveNodes.clear();
                                                               });
}

CVTagsTreeController::~CVTagsTreeController()
{
    // The callbacks capture this object, so they have to go before it does. Passing null below
    // also removes the notification handlers and the bindings.
    m_arrangementObserver.reset();
    setTagsOutline(nullptr);
}

void CVTagsTreeController::setTagsOutline(CVTagsOutlineView* outline)
{
    // Only a repeated, non-null outline returns early. Null goes on even when nothing is
    // connected, so the observers are still removed.
    if (outline && outline == m_outline)
        return;
    NotificationCenter::defaultCenter().removeObserver(this);
    m_countsObserver.reset();
    // The pointer is a QPointer and turns null if the view was destroyed first; then there is
    // nothing left to unbind.
    if (m_outline) {
        unbind(m_outline, BindingName::Content);
        unbind(m_outline, BindingName::SelectionIndexPaths);
        if (TableColumn* column = m_outline->tableColumnWithIdentifier(NameColumn))
            unbind(column, BindingName::Value);
        m_outline->setTagsDelegate(nullptr);
        m_outline->setOutlineDataSource(nullptr);
    }
    m_outline = outline;
    if (!m_outline)
        return;
    if (TableColumn* column = m_outline->tableColumnWithIdentifier(NameColumn))
        bind(column, BindingName::Value, this, QStringLiteral("arrangedObjects.name"));
    bind(m_outline, BindingName::Content, this, QStringLiteral("arrangedObjects"));
    bind(m_outline, BindingName::SelectionIndexPaths, this, QStringLiteral("selectionIndexPaths"));
    m_outline->setTagsDelegate(this);
    m_outline->setOutlineDataSource(this);
    m_outline->registerForDraggedTypes(tagsOutlineDragTypes());
    m_outline->setVerticalMotionCanBeginDrag(false);
    m_outline->setAction([this](TableView*) { outlineClicked(); });
    m_outline->setDoubleAction([this](TableView* table) { outlineDoubleClicked(table->clickedRow()); });

    m_tagBundleMenu = new Menu(QString(), m_outline);
    // The action strings also identify the entries in menuForTagBundle and validateMenuItem, so a
    // renamed action must be renamed there as well. The commands go to the tags controller, not to
    // this object.
    for (const auto& [title, action] : {std::pair{localizedString("New Tag Bundle"), QStringLiteral("addTagBundle:")},
                                        std::pair{localizedString("Rename Tag Bundle"), QStringLiteral("renameTagBundle:")},
                                        std::pair{localizedString("Remove Tag Bundle"), QStringLiteral("removeTagBundle:")}})
        m_tagBundleMenu->addItemWithTitle(title, action)->setTarget(m_tagsController);
    observeNotifications();
    UserDefaultsController* values = &UserDefaultsController::sharedUserDefaultsController();
    // A redraw is enough when this setting changes, because configureCell reads it again for each
    // row it prepares.
    m_countsObserver = std::make_unique<FunctionObserver>(values, UserDefaultsController::keyPathForKey(CVShowTagItemCountsKey), ObservingOptions{},
                                                          [this](const QString&, Object*, const KeyValueChange&) {
                                                              if (m_outline)
                                                                  m_outline->viewport()->update();
                                                          });
    // The outline has only just received its rows, so the stored open state is applied once here;
    // later rearrangements apply it again through rearrangeObjects.
    restoreExpandedItems();
}

void CVTagsTreeController::observeNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // The handlers are registered under this object, which lets setTagsOutline drop them together
    // with a single removeObserver call.
    center.addObserver(this, LibraryImportDidEnd, nullptr, [this](const Notification&) { rearrangeObjects(); });
    // Yields null for copy jobs that are not file imports and for notifications whose object is no
    // copy job, and the handlers below then do nothing.
    const auto importTarget = [](const Notification& notification) -> CVGroup* {
        auto* job = dynamic_cast<CVFileCopyJob*>(notification.object);
        return job && job->isFileImportJob() ? job->targetGroup() : nullptr;
    };
    center.addObserver(this, CVFileCopyJob::CVFileCopyJobDidStartNotification, nullptr, [this, importTarget](const Notification& n) {
        // The animation is named by the group's object ID instead of a tree node, since nodes can
        // be replaced by a rearrangement. itemWithIdentifier turns such an ID back into a row.
        if (CVGroup* target = importTarget(n); target && m_outline)
            m_outline->startAnimationForItemWithIdentifier(QVariant::fromValue(target->objectID()));
    });
    center.addObserver(this, CVFileCopyJob::CVFileCopyJobDidUpdateProgressNotification, nullptr, [this, importTarget](const Notification& n) {
        if (CVGroup* target = importTarget(n))
            reloadRowOfGroup(target);
    });
    // Finding conflicts ends the animation just as cancelling, failing and finishing do. The
    // reload then lets configureCell draw the row from the job's new state, for example with the
    // error button while conflicts are being resolved.
    for (const QString& name : {CVFileCopyJob::CVFileCopyJobDidCancelNotification, CVFileCopyJob::CVFileCopyJobDidFindConflictsNotification,
                                CVFileCopyJob::CVFileCopyJobDidEncounterErrorNotification, CVFileCopyJob::CVFileCopyJobDidEndNotification})
        center.addObserver(this, name, nullptr, [this, importTarget](const Notification& n) {
            if (CVGroup* target = importTarget(n); target && m_outline) {
                m_outline->stopAnimationForItemWithIdentifier(QVariant::fromValue(target->objectID()));
                reloadRowOfGroup(target);
            }
        });
    // Looked up when a notification arrives, not when the handler is registered, because the
    // library or its group may be absent or different by then. An invalid value means there is
    // none.
    const auto libraryGroupID = [this]() -> QVariant {
        CVLibrary* library = m_tagsController->library();
        return library && library->libraryGroup() ? QVariant::fromValue(library->libraryGroup()->objectID()) : QVariant();
    };
    center.addObserver(this, SyncDidStart, nullptr, [this, libraryGroupID](const Notification&) {
        // The flag is set even when there is no row to animate, as configureCell reads it whenever
        // the library group is drawn.
        m_syncRunning = true;
        if (m_outline && libraryGroupID().isValid())
            m_outline->startAnimationForItemWithIdentifier(libraryGroupID());
    });
    center.addObserver(this, SyncDidEnd, nullptr, [this, libraryGroupID](const Notification&) {
        m_syncRunning = false;
        if (m_outline && libraryGroupID().isValid())
            m_outline->stopAnimationForItemWithIdentifier(libraryGroupID());
    });
    // An undo may have changed any row: the list rebuilds its bundles (the tags list observes it), and the
    // rows redraw.
    if (ManagedObjectContext* context = m_tagsController->managedObjectContext())
        if (UndoManager* undo = context->undoManager())
            center.addObserver(this, UndoManagerDidUndoChangeNotification, undo, [this](const Notification&) {
                if (m_outline)
                    m_outline->viewport()->update();
            });
}

// -- The tree

QString CVTagsTreeController::childrenKeyPathForNode(const TreeNode* node) const
{
    if (isTopLevel(node))
        return FilteredTagsKey;
    const QVariant object = node ? node->representedObject() : QVariant();
    // Below the bundles each object names its own children key. No node, or a node without an
    // object, gives an empty path.
    return toObject(object) ? toObject(object)->valueForKey(QStringLiteral("childrenKeyPath")).toString() : QString();
}

QVariantList CVTagsTreeController::arrangeChildren(const QVariantList& children, const TreeNode* parent) const
{
    // The base class arranges the children first, so the search only leaves some out and keeps the
    // order of the rest.
    QVariantList arranged = TreeController::arrangeChildren(children, parent);
    const QString search = m_tagsController->searchString();
    if (search.isEmpty() || !isTopLevel(parent))
        return arranged;
    // Only the level under the bundles is searched.
    QVariantList kept;
    // Searching for "ap" keeps "Apple" and "Grape" and drops "Pear". A bundle left without matches
    // still keeps its own row, since bundles are not filtered.
    for (const QVariant& child : arranged)
        if (CVGroup* group = groupOfItem(child); group && group->name().contains(search, Qt::CaseInsensitive))
            kept.append(child);
    return kept;
}

void CVTagsTreeController::rearrangeObjects()
{
    // The tree is rebuilt first because the open state must be applied to the nodes the outline
    // shows afterwards.
    TreeController::rearrangeObjects();
    restoreExpandedItems();
}

void CVTagsTreeController::restoreExpandedItems()
{
    if (!m_outline)
        return;
    // Opening or closing a row calls itemDidExpand or itemDidCollapse. The flag keeps them from
    // storing these changes in the bundle as if the user had made them.
    m_restoring = true;
    for (TreeNode* node : arrangedObjects()->childNodes()) {
        const QVariant item = fromObject(node);
        CVGroup* bundle = groupOfItem(item);
        if (!bundle)
            continue;
        // A bundle with no stored value reads as false and is closed. Rows already in the wanted
        // state are left alone below.
        const bool expanded = bundle->valueForKey(IsExpandedKey).toBool();
        if (expanded && !m_outline->isItemExpanded(item))
            m_outline->expandItem(item);
        else if (!expanded && m_outline->isItemExpanded(item))
            m_outline->collapseItem(item);
    }
    m_restoring = false;
}

CVGroup* CVTagsTreeController::groupOfItem(const QVariant& item)
{
    // Takes either a tree node or a group itself. The cast reads the object, so the item must
    // point to one that still exists; for items from the outline's callbacks use groupOfShownItem.
    Object* object = toObject(item);
    if (auto* node = dynamic_cast<TreeNode*>(object))
        object = toObject(node->representedObject());
    return dynamic_cast<CVGroup*>(object);
}

CVGroup* CVTagsTreeController::groupOfShownItem(const QVariant& item) const
{
    Object* pointer = toObject(item);
    if (!pointer)
        return nullptr;
    // Only pointers found in the tree as it is now are followed.
    if (!m_liveNodesKnown) {
        // Collects the nodes at every depth, without the root. The pointer asked about is only
        // compared with these until it is found among them.
        std::function<void(const TreeNode*)> gather = [&](const TreeNode* node) {
            for (TreeNode* child : node->childNodes()) {
                m_liveNodes.insert(child);
                gather(child);
            }
        };
        if (TreeNode* root = arrangedObjects())
            gather(root);
        // Kept apart from the set itself so that an empty tree also counts as gathered and is not
        // walked again for each question.
        m_liveNodesKnown = true;
    }
    // Only nodes are in the set, so an item holding a group directly gets null here, unlike in
    // groupOfItem.
    return m_liveNodes.contains(pointer) ? groupOfItem(item) : nullptr;
}

QVariant CVTagsTreeController::itemForObject(const CVGroup* group) const
{
    // The const is cast away only to wrap the group for the lookup. A null group, or one without a
    // node, gives an invalid item.
    TreeNode* node = group ? HSExtensions::nodeForObject(*this, fromObject(const_cast<CVGroup*>(group))) : nullptr;
    return node ? fromObject(node) : QVariant();
}

CVGroup* CVTagsTreeController::selectedObject() const
{
    const QList<CVGroup*> groups = selectedGroups();
    return groups.isEmpty() ? nullptr : groups.first();
}

QList<CVGroup*> CVTagsTreeController::selectedGroups() const
{
    QList<CVGroup*> groups;
    // Deleted groups can still be in the tree's selection; they are skipped here, so canRemove and
    // selectedObject ignore them too.
    for (const QVariant& object : selectedObjects())
        if (CVGroup* group = groupOfItem(object); group && !group->isDeleted())
            groups.append(group);
    return groups;
}

void CVTagsTreeController::selectObjects(const QList<CVGroup*>& groups)
{
    QVariantList objects;
    for (CVGroup* group : groups)
        objects.append(fromObject(group));
    HSExtensions::selectObjects(*this, objects);
}

bool CVTagsTreeController::canRemove() const { return !selectedGroups().isEmpty(); }

// -- Bundles and names

CVTagBundle* CVTagsTreeController::addTagBundle()
{
    CVLibrary* library = m_tagsController->library();
    ManagedObjectContext* context = m_tagsController->managedObjectContext();
    if (!library || !context)
        return nullptr;
    // Ends an edit still open in the info pane before the new bundle is inserted.
    if (CVLibraryItemsController* items = m_tagsController->libraryItemsController())
        items->commitInfoEditing();
    auto* bundle = dynamic_cast<CVTagBundle*>(context->insertNewObjectForEntityForName(QStringLiteral("TagBundle")));
    if (!bundle)
        return nullptr;
    // Stored before the row exists, so that restoreExpandedItems opens the bundle once it appears
    // instead of closing it.
    bundle->setValueForKey(true, IsExpandedKey);
    library->addTagBundlesObject(bundle);
    context->processPendingChanges();
    if (UndoManager* undo = context->undoManager())
        undo->setActionName(localizedString("New Tag Bundle"));
    // Its name is edited once the outline shows its row.
    QPointer<QObject> guard(m_outline);
    // The bundle may be gone before the timer fires, for instance through an undo. The callback
    // therefore keeps the ID, looks the object up again and gives up if it is missing or deleted;
    // it also gives up if the outline is gone.
    const ManagedObjectID id = bundle->objectID();
    QTimer::singleShot(100, m_outline, [this, guard, id, context] {
        if (!guard)
            return;
        if (auto* added = dynamic_cast<CVGroup*>(context->objectRegisteredForID(id)); added && !added->isDeleted())
            editNameOfGroup(added);
    });
    return bundle;
}

void CVTagsTreeController::editNameOfGroup(CVGroup* group)
{
    if (!m_outline || !group || !group->canEditName())
        return;
    // A group inside a closed parent, or one the search has left out, has no row. The result is
    // then negative and no editing starts.
    const qsizetype row = m_outline->rowForItem(itemForObject(group));
    if (row >= 0)
        m_outline->editColumn(0, row, true);
}

bool CVTagsTreeController::renameGroupTo(CVGroup* group, const QVariant& value)
{
    if (!group || !group->canEditName())
        return false;
    QString name = value.toString();
    // Empty and unchanged text is dropped before validation, so neither can bring up an alert.
    if (name.isEmpty() || name == group->name())
        return false;
    Error error;
    if (!group->validateName(&name, &error)) {
        // The refusal is shown; the old name stays.
        if (CVAlertPresenter* presenter = CVLibraryManager::sharedManager().alertPresenter())
            presenter->presentError(error);
        else
            Application::sharedApplication().presentError(error);
        if (m_outline)
            m_outline->viewport()->update();
        return false;
    }
    // Validation receives a pointer to the name and may change it, so it is compared again. If the
    // group is "Red", the text is "Red " and validation trims it, the first test lets it through
    // and this one stops it.
    if (name == group->name())
        return false;
    group->setName(name);
    if (ManagedObjectContext* context = m_tagsController->managedObjectContext()) {
        // The change is processed before the action name is set, so that the undo entry for the
        // rename carries the name.
        context->processPendingChanges();
        if (UndoManager* undo = context->undoManager())
            undo->setActionName(group->groupType() == CVTagGroupType ? localizedString("Rename Tag") : localizedString("Rename Group"));
    }
    // A new name can move the row in the sort order. The list is rebuilt first and the group
    // selected afterwards, so the selection follows it to its new place.
    m_tagsController->reload();
    m_tagsController->selectGroup(group);
    return true;
}

bool CVTagsTreeController::renameItem(CVTagsOutlineView*, const QVariant& value, const QVariant& item)
{
    // The result of renameGroupTo is not passed on: true is returned even when the name was
    // refused, unchanged or its row is gone.
    renameGroupTo(groupOfShownItem(item), value);
    return true;
}

Menu* CVTagsTreeController::menuForTagBundle(CVTagBundle* bundle)
{
    if (!m_tagBundleMenu || !bundle)
        return nullptr;
    // One menu serves all bundles and is pointed at the given one on each call, so its entries
    // hold good only until the next call.
    for (MenuItem* item : m_tagBundleMenu->items()) {
        item->setRepresentedObject(fromObject(bundle));
        if (item->action() != QStringLiteral("removeTagBundle:"))
            continue;
        // Each case sets the title, because the shared menu still carries the one from the
        // previous bundle. System bundles are tested first, so they read "Hide" whether or not
        // they have tags.
        if (dynamic_cast<CVSystemTagBundle*>(bundle))
            item->setTitle(localizedString("Hide System Tag Bundle"));
        else if (!bundle->tags().isEmpty())
            item->setTitle(formatString(localizedString("%@\u2026"), localizedString("Remove Tag Bundle")));
        else
            item->setTitle(localizedString("Remove Tag Bundle"));
    }
    return m_tagBundleMenu;
}

Menu* CVTagsTreeController::menuForItem(CVTagsOutlineView*, const QVariant& item)
{
    // On a row that is not a bundle the cast gives null, and so no menu is returned.
    return menuForTagBundle(dynamic_cast<CVTagBundle*>(groupOfShownItem(item)));
}

bool CVTagsTreeController::validateMenuItem(MenuItem* item)
{
    // The entry holds the bundle itself, put there by menuForTagBundle, and not a tree node, so
    // the check against the current nodes would reject it.
    CVGroup* group = item ? groupOfItem(item->representedObject()) : nullptr;
    const QString action = item ? item->action() : QString();
    if (action == QStringLiteral("renameTagBundle:"))
        return group && group->canEditName();
    if (action == QStringLiteral("removeTagBundle:"))
        return group && group->canRemove();
    return true;
}

// -- Rows

qsizetype CVTagsTreeController::itemCountForGroup(const CVGroup* group)
{
    if (!group)
        return 0;
    // With 12 items of which 3 are in the trash, the row shows 12 when trash tags are shown and 9
    // when they are not.
    if (UserDefaults::standardUserDefaults().boolForKey(CVTagsController::CVShowTrashTagsKey))
        return group->countOfItems();
    return group->countOfItems() - group->countOfTrashItems();
}

qsizetype CVTagsTreeController::totalCountForFolder(const CVFolder* folder)
{
    if (!folder)
        return 0;
    if (folder->isTrashFolder() && !UserDefaults::standardUserDefaults().boolForKey(CVTagsController::CVShowTrashTagsKey))
        return 0;
    return folder->allItems().size();
}

Cell* CVTagsTreeController::dataCellForTableColumn(OutlineView*, TableColumn* column, const QVariant& item)
{
    if (!column)
        return nullptr;
    // Both cells are shared between rows. Whatever they show for one row has to be set in
    // willDisplayDataCell before that row is drawn.
    if (dynamic_cast<CVTagBundle*>(groupOfShownItem(item)))
        return &m_bundleCell;
    return &m_cell;
}

void CVTagsTreeController::willDisplayDataCell(OutlineView* outlineView, Cell* cell, TableColumn*, const QVariant& item)
{
    CVGroup* group = groupOfShownItem(item);
    if (!group)
        return;
    if (cell == &m_bundleCell) {
        // The capitals are only for display; the group's own name stays as it is.
        m_bundleCell.setStringValue(group->name().toUpper());
        const qsizetype row = outlineView->rowForItem(item);
        if (!outlineView->isRowSelected(row))
            m_bundleCell.setBackgroundStyle(Cell::BackgroundStyle::Raised);
        return;
    }
    if (cell == &m_cell)
        configureCell(m_cell, group, outlineView->isItemExpanded(item));
}

void CVTagsTreeController::configureCell(CVTagsOutlineCell& cell, CVGroup* group, bool expanded) const
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // The value is read as an object so that a setting never stored can be told from one set to
    // false. Without a stored value the counts are shown.
    const QVariant counts = defaults.objectForKey(CVShowTagItemCountsKey);
    cell.setShowItemCount(counts.isValid() ? counts.toBool() : true);
    auto* folder = dynamic_cast<CVFolder*>(group);
    const bool isFolder = folder && group->groupType() == CVFolderGroupType;
    // A closed folder shows the total from totalCountForFolder; once opened it shows its own
    // count, as its children then have rows with theirs.
    cell.setItemCount(isFolder && !expanded ? totalCountForFolder(folder) : itemCountForGroup(group));
    cell.setGroupType(group->groupType());
    cell.setFolderIsInTrash(isFolder && folder->isTrashFolder());
    // The cell last drew another row, so its progress state is cleared first. Otherwise that row's
    // bar or error button would appear here as well.
    cell.setShowProgress(false);
    cell.setShowErrorButton(false);
    cell.setProgressValue(0);
    cell.setProgressMaxValue(0);
    CVLibrary* library = m_tagsController->library();
    // A running sync takes the library group's row for itself: the return skips the import jobs,
    // whose progress was cleared just above.
    if (library && group == static_cast<CVGroup*>(library->libraryGroup()) && m_syncRunning) {
        cell.setShowSyncProgress(true);
        cell.animateProgress();
        return;
    }
    cell.setShowSyncProgress(false);
    double value = 0;
    double maximum = 0;
    // The jobs running into one group share a bar: 3 of 10 files and 5 of 20 show as 8 of 30. A
    // job waiting on conflicts adds nothing to the bar but brings up the error button, so both can
    // show together.
    for (const auto& job : CVFileCopyManager::sharedManager().jobsForGroup(group)) {
        if (job->isExecuting()) {
            cell.setShowProgress(true);
            value += double(job->numberOfFilesCopied());
            maximum += double(job->numberOfFilesToCopy());
        } else if (job->isResolvingConflicts()) {
            cell.setShowErrorButton(true);
        }
    }
    cell.setProgressMaxValue(maximum);
    cell.setProgressValue(value);
    if (cell.showProgress())
        cell.animateProgress();
}

bool CVTagsTreeController::shouldEditTableColumn(OutlineView*, TableColumn*, const QVariant& item)
{
    CVGroup* group = groupOfShownItem(item);
    return group && group->canEditName();
}

bool CVTagsTreeController::shouldSelectItem(OutlineView*, const QVariant& item)
{
    // Bundle rows act as headings and cannot be selected. An item no longer in the tree gives null
    // and is not refused.
    return !dynamic_cast<CVTagBundle*>(groupOfShownItem(item));
}

bool CVTagsTreeController::isGroupItem(OutlineView*, const QVariant& item)
{
    return dynamic_cast<CVTagBundle*>(groupOfShownItem(item)) != nullptr;
}

QList<CVGroup*> CVTagsTreeController::selectionForList() const
{
    // A selection none of whose groups has a row here (the library group chosen in the groups list, or
    // brought back at start) leaves the outline with nothing selected; that empty selection must not empty
    // the items pane, so the list keeps its own.
    const QList<CVGroup*> groups = selectedGroups();
    if (!groups.isEmpty())
        return groups;
    const QList<CVGroup*> current = m_tagsController->selectedGroups();
    // The list's selection is kept only if none of its groups is deleted or has a row. A folder
    // inside a closed one counts as having a row, that of its ancestor, so it does not hold the
    // selection.
    if (!current.isEmpty() && std::all_of(current.begin(), current.end(), [this](CVGroup* group) {
            return !group->isDeleted() && !rowItemShowingGroup(group).isValid();
        }))
        return current;
    return groups;
}

void CVTagsTreeController::selectionDidChange(OutlineView*)
{
    // The outline's selection is the list's: the items pane shows it.
    m_tagsController->setSelectedGroups(selectionForList());
}

double CVTagsTreeController::heightOfRowByItem(OutlineView* outlineView, const QVariant& item)
{
    return dynamic_cast<CVTagBundle*>(groupOfShownItem(item)) ? BundleRowHeight : outlineView->rowHeight();
}

void CVTagsTreeController::itemDidExpand(OutlineView*, const QVariant& item)
{
    // Only bundles store their open state; expanding a folder leaves the model untouched.
    if (auto* bundle = dynamic_cast<CVTagBundle*>(groupOfShownItem(item)); bundle && !m_restoring)
        bundle->setValueForKey(true, IsExpandedKey);
}

void CVTagsTreeController::itemDidCollapse(OutlineView*, const QVariant& item)
{
    if (auto* bundle = dynamic_cast<CVTagBundle*>(groupOfShownItem(item)); bundle && !m_restoring)
        bundle->setValueForKey(false, IsExpandedKey);
}

void CVTagsTreeController::outlineViewDeleteSelection(CVOutlineView*)
{
    // Asks the tags controller's canRemove and not this class's own, which only tells whether
    // something is selected.
    if (m_tagsController->canRemove())
        m_tagsController->remove(nullptr);
}

void CVTagsTreeController::outlineViewEnterKeyPressed(CVOutlineView*, const Event&)
{
    // With several groups selected the first one is edited; with none, editNameOfGroup receives
    // null and does nothing.
    editNameOfGroup(selectedObject());
}

void CVTagsTreeController::performFindPanelAction(CVOutlineView*, QObject* sender)
{
    // Only a menu item with tag 1 toggles the search. Other tags, and senders that are not menu
    // items, are ignored.
    auto* item = dynamic_cast<MenuItem*>(sender);
    if (item && item->tag() == 1)
        m_tagsController->toggleSearch(sender);
}

std::optional<QVariant> CVTagsTreeController::itemWithIdentifier(CVOutlineView*, const QVariant& identifier)
{
    ManagedObjectContext* context = m_tagsController->managedObjectContext();
    CVLibrary* library = m_tagsController->library();
    // The optional is filled even here: an invalid item inside it says that there is no row to
    // offer.
    if (!context || !m_outline || !library)
        return QVariant();
    auto* group = dynamic_cast<CVGroup*>(context->objectWithID(identifier.value<ManagedObjectID>()));
    const QVariant item = rowItemShowingGroup(group);
    // A group that no row stands for is shown on the library group instead, so an animation
    // started for it can still appear there.
    return item.isValid() ? item : itemForObject(library->libraryGroup());
}

QVariant CVTagsTreeController::rowItemShowingGroup(CVGroup* group) const
{
    if (!group || !m_outline)
        return QVariant();
    // Having a node is not enough. A tag in a closed bundle is in the tree but has no row, which
    // the row number tells.
    if (const QVariant item = itemForObject(group); item.isValid() && m_outline->rowForItem(item) >= 0)
        return item;
    // A folder hidden in a collapsed one shows on its nearest ancestor with a row.
    auto* folder = dynamic_cast<CVFolder*>(group);
    if (!folder || folder->groupType() != CVFolderGroupType)
        return QVariant();
    // If A holds B, B holds C and A is closed, a request for C passes over B, which has no row
    // either, and ends at A. The climb stops at the first parent that is missing or not of the
    // folder type.
    for (CVFolder* parent = folder->parent(); parent && parent->groupType() == CVFolderGroupType; parent = parent->parent())
        if (const QVariant item = itemForObject(parent); item.isValid() && m_outline->rowForItem(item) >= 0)
            return item;
    return QVariant();
}

void CVTagsTreeController::reloadRowOfGroup(CVGroup* group)
{
    // A valid item also means that the outline exists, since rowItemShowingGroup gives an invalid
    // one without it.
    if (const QVariant item = rowItemShowingGroup(group); item.isValid())
        m_outline->reloadItem(item);
}

void CVTagsTreeController::outlineClicked()
{
    // This runs on the click itself, so clicking a row that is already selected also brings the
    // group tab forward.
    if (CVLibraryItemsController* items = m_tagsController->libraryItemsController())
        items->showGroupTab(nullptr);
}

void CVTagsTreeController::outlineDoubleClicked(qsizetype row)
{
    // A negative row means the double click did not land on one.
    if (!m_outline || row < 0)
        return;
    const QVariant item = m_outline->itemAtRow(row);
    CVGroup* group = groupOfItem(item);
    if (!group)
        return;
    // Expandable rows come first, so a smart group that had children would open or close instead
    // of showing its editor.
    if (m_outline->isExpandable(item)) {
        if (m_outline->isItemExpanded(item))
            m_outline->collapseItem(item);
        else
            m_outline->expandItem(item);
    } else if (group->groupType() == CVSmartGroupType) {
        // The row is selected and the group set as the controller's selection before the editor
        // opens, so the outline, the list and the editor agree on the group even if the outline
        // reports no change.
        m_outline->selectRowIndexes({row});
        m_tagsController->setSelectedGroup(group);
        m_tagsController->editSmartGroup(group);
    }
}
