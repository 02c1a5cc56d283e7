/*
 * Builds the pane of header, search bar and outline on first use, decides which tag bundles the
 * outline gets, and carries out the list's commands. Model notices, undo and settings lead to
 * updateTagBundles or reload, which filter the library's bundles into m_tagBundles and hand them
 * to the tree controller; reload also puts the selection back and passes it to the base class. The
 * sort and system-tag commands only write a setting, and the observers made in observeModel do the
 * rest. Until view() has built the outline, updateTagBundles and reload return at once.
 */
#include "shell/CVTagsController.h"

#include "model/CVAlertPresenter.h"
#include "model/CVFolder.h"
#include "model/CVGroup.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryManager.h"
#include "model/CVSystemTagBundle.h"
#include "model/CVTag.h"
#include "model/CVTagBundle.h"
#include "platform/binding/UserDefaultsController.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UndoManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/ui/animation/AnimationContext.h"
#include "platform/ui/animation/Animator.h"
#include "platform/ui/control/SearchField.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/table/TableColumn.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVStandInLog.h"
#include "shell/CVTagsTreeController.h"
#include "util/StringExtensions.h"
#include "util/ui/CVSourceHeaderView.h"
#include "util/ui/CVTagsOutlineView.h"
#include "util/ui/CVTagsSourceHeaderView.h"

#include <QEvent>
#include <QHeaderView>
#include <QTimer>

#include <algorithm>

using namespace platform;

namespace {

// The bar is taller than the header. Parked at y = 22 - 28 = -6 its lower edge meets the header's
// at 22, so the raised header covers it; shown, it spans y = 22 to 50.
constexpr double HeaderHeight = 22;
constexpr double SearchBarHeight = 28;

// The pane: the header on top, the search bar under it while shown, the outline filling the rest.
class TagsPane : public View {
public:
    explicit TagsPane(std::function<void()> layout) : View(QRectF(0, 0, 220, 400)), m_layout(std::move(layout)) {}
    bool isFlipped() const override { return true; }

protected:
    // The layout runs after the base class has handled the new size. The callback captures the
    // controller, which is why the controller deletes the pane in its own destructor.
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        if (m_layout)
            m_layout();
    }

private:
    std::function<void()> m_layout;
};

// Wraps the bundle pointers in the variants that the tree controller takes as content, in the same
// order.
QVariantList variantsOf(const QList<CVTagBundle*>& bundles)
{
    QVariantList list;
    for (CVTagBundle* bundle : bundles)
        list.append(fromObject(bundle));
    return list;
}

// A null group never matches. An empty text would match any group, so updateTagBundles tests for
// an empty search string before it filters.
bool nameContains(const CVGroup* group, const QString& text)
{
    return group && group->name().contains(text, Qt::CaseInsensitive);
}

} // namespace

CVTagsController::CVTagsController(CVLibrary* library, QObject* parent) : CVSourceController(library, parent)
{
    // The name descriptor of tagSortDescriptors refers to this comparison by the string
    // "filenameCompare:", so it is registered before anything can be sorted. The views wait for
    // the first call of view().
    HSExtensions::registerFilenameCompare();
    m_treeController = std::make_unique<CVTagsTreeController>(this);
}

CVTagsController::~CVTagsController()
{
    // Set first: the view is still alive during the steps below, and both the event filter and the
    // end of a running slide check this flag before they lay anything out.
    m_destroying = true;
    m_defaultsObservers.clear();
    NotificationCenter::defaultCenter().removeObserver(this);
    // The tree controller is a member and outlives this body, so it has to let go of the outline
    // before the outline is deleted with the pane.
    m_treeController->setTagsOutline(nullptr);
    // If the view tree that owned the pane has already deleted it, the QPointer is null and this
    // does nothing.
    delete m_view.data();
}

View* CVTagsController::view()
{
    if (!m_view)
        buildView();
    return m_view;
}

CVTagsOutlineView* CVTagsController::tagsOutline()
{
    view();
    return m_outline;
}

// Unlike the accessors around it, this one does not build the view; it gives null until
// toggleSearch has made the bar.
SearchField* CVTagsController::searchField() const { return m_searchField; }

CVTagsSourceHeaderView* CVTagsController::sourceListHeader()
{
    view();
    return m_header;
}

void CVTagsController::buildView()
{
    // m_view is set before the other parts exist. A resize in between is harmless, since
    // layoutPane returns until both header and outline are there.
    auto* pane = new TagsPane([this] { layoutPane(); });
    m_view = pane;
    m_header = new CVTagsSourceHeaderView(QRectF(0, 0, 220, HeaderHeight));
    m_header->setTitle(localizedString("Tags"));
    m_header->setIsDraggable(true);
    m_header->setDragVertically(true);
    m_header->setDragViewAlignment(CVSourceHeaderView::AlignRight);
    m_header->setTarget(this);
    m_header->setSearchAction(QStringLiteral("toggleSearch:"));
    pane->addSubview(m_header);
    m_outline = new CVTagsOutlineView(pane);
    m_outline->header()->hide();
    TableColumn* column = m_outline->addTableColumn(std::make_unique<TableColumn>(CVTagsTreeController::NameColumn, CVTagsTreeController::NameColumn));
    column->setWidth(216);
    column->setEditable(true);
    // The outline has to be connected to the tree before updateSortDescriptors below, whose reload
    // fills the tree for the first time and looks up rows in the outline.
    m_treeController->setTagsOutline(m_outline);
    buildContextMenu();
    observeModel();
    // Besides setting the order, this does the first load, through reload and updateTagBundles.
    updateSortDescriptors();
    layoutPane();
}

void CVTagsController::layoutPane()
{
    if (!m_view || !m_header || !m_outline)
        return;
    const int width = m_view->width();
    m_header->setFrame(QRectF(0, 0, width, HeaderHeight));
    // The search bar lies between header and outline while shown, behind the header otherwise.
    if (m_searchContainer && !m_searchSliding) {
        // While the bar slides, the animation owns its frame and this step is left out; a resize
        // in the middle would otherwise make it jump to its end position. The end of the slide
        // calls layoutPane to catch up.
        m_searchContainer->setGeometry(0, int(m_searchVisible ? HeaderHeight : HeaderHeight - SearchBarHeight), width, int(SearchBarHeight));
        m_searchContainer->setHidden(!m_searchVisible);
    }
    // Margins of 6 at the sides and 4 above and below: in a pane 220 wide the field is 208 by 20.
    // A pane narrower than 12 gives a width of 0, not a negative one.
    if (m_searchField)
        m_searchField->setGeometry(6, 4, std::max(0, width - 12), int(SearchBarHeight) - 8);
    // The bar is created after the header and would lie over it, so the header is brought to the
    // front again to hide the parked bar.
    m_header->raise();
    layoutOutline();
}

void CVTagsController::layoutOutline()
{
    if (!m_view || !m_outline)
        return;
    // The top edge is the lower edge of the bar, but never above the header's. With the bar at y =
    // 8 in mid-slide the outline starts at 8 + 28 = 36; parked at -6 it gives 22, and fully out
    // 50, which leaves 350 of a pane 400 high.
    int top = int(HeaderHeight);
    if (m_searchContainer && !m_searchContainer->isHidden())
        top = std::max(top, m_searchContainer->geometry().y() + m_searchContainer->geometry().height());
    m_outline->setGeometry(0, top, m_view->width(), std::max(0, m_view->height() - top));
}

bool CVTagsController::eventFilter(QObject* watched, QEvent* event)
{
    // The outline follows the sliding search bar.
    if (watched == m_searchContainer && (event->type() == QEvent::Move || event->type() == QEvent::Resize) && !m_destroying)
        layoutOutline();
    // The event is only observed here, not consumed, so the search bar still handles its own move
    // or resize.
    return QObject::eventFilter(watched, event);
}

void CVTagsController::buildContextMenu()
{
    m_contextMenu = new Menu(QString(), m_outline);
    // As delegate, the controller gets menuNeedsUpdate, which sets the check marks and the last
    // item's title.
    m_contextMenu->setDelegate(this);
    // The action strings tie three places together: the invokable method of that name, the
    // comparisons in menuNeedsUpdate and those in validateMenuItem. Renaming one means changing
    // the others.
    const auto add = [this](const QString& title, const QString& action) {
        MenuItem* item = m_contextMenu->addItemWithTitle(title, action);
        item->setTarget(this);
        return item;
    };
    add(localizedString("Rename"), QStringLiteral("renameGroup:"));
    add(localizedString("Show in Groups"), QStringLiteral("showInGroups:"));
    add(localizedString("Remove"), QStringLiteral("remove:"));
    m_contextMenu->addItem(MenuItem::separatorItem());
    add(localizedString("New Tag Bundle"), QStringLiteral("addTagBundle:"));
    m_contextMenu->addItem(MenuItem::separatorItem());
    add(localizedString("Sort by Name"), QStringLiteral("sortByName:"));
    add(localizedString("Sort by Item Count"), QStringLiteral("sortByItemCount:"));
    add(localizedString("Sort by Type"), QStringLiteral("sortByType:"));
    m_contextMenu->addItem(MenuItem::separatorItem());
    add(localizedString("Show System Tags"), QStringLiteral("toggleSystemTags:"));
    m_outline->setMenu(m_contextMenu);
}

void CVTagsController::menuNeedsUpdate(Menu* menu)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    const qint64 order = defaults.integerForKey(CVTagsSortOrderKey);
    // The position in this list is the value stored under the sort-order setting, so it must keep
    // the numbering of tagSortDescriptors: a stored 1 checks "Sort by Item Count".
    const QStringList sorts = {QStringLiteral("sortByName:"), QStringLiteral("sortByItemCount:"), QStringLiteral("sortByType:")};
    for (MenuItem* item : menu->items()) {
        // Passes over the separators, which were given no target, and any item that belongs to
        // another object.
        if (item->target() != this)
            continue;
        if (const qsizetype index = sorts.indexOf(item->action()); index >= 0)
            item->setState(index == order ? MenuItem::OnState : MenuItem::OffState);
        else if (item->action() == QStringLiteral("toggleSystemTags:"))
            item->setTitle(defaults.boolForKey(CVShowSystemTagsKey) ? localizedString("Hide System Tags") : localizedString("Show System Tags"));
    }
}

// -- Following the model

void CVTagsController::observeModel()
{
    // Most of the observers below take notices from any sender (a null object), so their handlers
    // first compare the managed object context with this list's, to ignore objects of another one.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, CVTagBundle::CVTagBundleDidUpdateTagsNotification, nullptr, [this](const Notification& n) {
        if (auto* bundle = dynamic_cast<CVTagBundle*>(n.object); bundle && bundle->managedObjectContext() == managedObjectContext())
            updateTagBundle(bundle);
    });
    center.addObserver(this, CVGroup::CVGroupNameDidChangeNotification, nullptr, [this](const Notification& n) {
        auto* group = dynamic_cast<CVGroup*>(n.object);
        if (!group || group->isDeleted() || group->managedObjectContext() != managedObjectContext())
            return;
        // Taken before the tree is rearranged and put back at the end, because a new name can move
        // rows in the sorted list.
        const QList<CVGroup*> selected = m_treeController->selectedGroups();
        if (dynamic_cast<CVTagBundle*>(group)) {
            m_treeController->rearrangeObjects();
        } else if (CVTagBundle* bundle = group->tagBundle()) {
            // A bundle already shown only needs its children sorted again. One that is not shown
            // may have to appear now, for instance when the new name matches the running search,
            // and that takes the full choice of bundles made by reload.
            if (m_tagBundles.contains(bundle))
                m_treeController->rearrangeObjects();
            else
                reload();
        }
        m_treeController->selectObjects(selected);
    });
    center.addObserver(this, CVSystemTagBundle::CVSystemTagBundleDidUpdateVisibilityNotification, nullptr, [this](const Notification& n) {
        auto* bundle = dynamic_cast<CVSystemTagBundle*>(n.object);
        if (!bundle || bundle->managedObjectContext() != managedObjectContext())
            return;
        // A bundle made visible must still pass the other conditions of updateTagBundles. One that
        // was hidden is simply taken out of the list, without going through the library's bundles
        // again.
        if (!bundle->hidden()) {
            updateTagBundles();
        } else if (m_tagBundles.contains(bundle)) {
            m_tagBundles.removeAll(bundle);
            m_treeController->setContent(variantsOf(m_tagBundles));
            m_treeController->restoreExpandedItems();
        }
    });
    center.addObserver(this, CVLibrary::CVLibraryTagBundlesDidChangeNotification, nullptr, [this](const Notification& n) {
        if (n.object == library())
            updateTagBundles();
    });
    // The members of any group (a tag gaining its first item, a label losing its last): which children
    // the bundles show may change. Those notifications come coalesced, one per pass of the event loop, so
    // the whole tree is read again once the pass is over.
    center.addObserver(this, CVGroup::CVGroupItemsDidChangeNotification, nullptr, [this](const Notification&) {
        // The controller is the timer's context object, so a reload still waiting when the
        // controller is destroyed is dropped.
        QTimer::singleShot(0, this, [this] { reload(); });
    });
    center.addObserver(this, CVItem::CVItemFolderDidChangeNotification, nullptr, [this](const Notification& n) {
        auto* item = dynamic_cast<CVItem*>(n.object);
        // The item already has its new folder, so the old one comes from the notice's user info.
        // The folder handler below does the same with the old parent.
        if (item && item->managedObjectContext() == managedObjectContext())
            trashMembershipMayHaveChanged(item->folder(), toObject(n.userInfo.value(CVItem::OldFolderKey)));
    });
    center.addObserver(this, CVFolder::CVFolderParentDidChangeNotification, nullptr, [this](const Notification& n) {
        auto* folder = dynamic_cast<CVFolder*>(n.object);
        if (folder && folder->managedObjectContext() == managedObjectContext())
            trashMembershipMayHaveChanged(folder->parent(), toObject(n.userInfo.value(CVFolder::CVFolderOldParentKey)));
    });
    // These are the only observers bound to one sender: the undo manager of this list's context.
    // Undo in another context does not concern the list.
    if (ManagedObjectContext* context = managedObjectContext())
        if (UndoManager* undo = context->undoManager())
            for (const QString& name : {UndoManagerDidUndoChangeNotification, UndoManagerDidRedoChangeNotification})
                center.addObserver(this, name, undo, [this](const Notification&) { updateTagBundles(); });

    UserDefaultsController* values = &UserDefaultsController::sharedUserDefaultsController();
    // The observers belong to m_defaultsObservers, and clearing that vector in the destructor ends
    // them. The reactions may therefore use the controller without a check.
    const auto observe = [this, values](const QString& key, std::function<void()> reaction) {
        m_defaultsObservers.push_back(std::make_unique<FunctionObserver>(
            values, UserDefaultsController::keyPathForKey(key), ObservingOptions{},
            [reaction](const QString&, Object*, const KeyValueChange&) { reaction(); }));
    };
    observe(CVTagsSortOrderKey, [this] { updateSortDescriptors(); });
    observe(CVShowTrashTagsKey, [this] { updateTagBundles(); });
    observe(CVShowSystemTagsKey, [this] { updateTagBundles(); });
}

bool CVTagsController::folderIsInTrash(const Object* object)
{
    // Null, or an object that is no folder, counts as outside the trash, so an item without a
    // folder needs no special case.
    const auto* folder = dynamic_cast<const CVFolder*>(object);
    return folder && folder->isTrashFolder();
}

void CVTagsController::trashMembershipMayHaveChanged(const Object* newFolder, const Object* oldFolder)
{
    // With the trash's items counted, a move into or out of it changes no count the list shows.
    if (UserDefaults::standardUserDefaults().boolForKey(CVShowTrashTagsKey))
        return;
    // Only crossing the border matters. From one ordinary folder to another compares false with
    // false and does nothing; from a folder into the trash compares true with false and updates.
    if (folderIsInTrash(newFolder) != folderIsInTrash(oldFolder))
        updateTagBundles();
}

// -- The bundles and the order

void CVTagsController::updateTagBundles()
{
    if (!library() || !m_outline)
        return;
    const bool showSystemTags = UserDefaults::standardUserDefaults().boolForKey(CVShowSystemTagsKey);
    QList<CVTagBundle*> taken;
    for (CVTagBundle* bundle : library()->tagBundles()) {
        if (!bundle || bundle->isDeleted())
            continue;
        auto* system = dynamic_cast<CVSystemTagBundle*>(bundle);
        if (!system) {
            taken.append(bundle);
            continue;
        }
        // With the setting off only the unfiled bundle is taken among the system bundles, whatever
        // their hidden flags say. With it on, the hidden flag decides.
        const bool visible = showSystemTags ? !system->hidden() : system->systemTagType() == CVUnfiledTagsSystemTagType;
        // The unfiled bundle stays even when it is empty; the other system bundles need at least
        // one member.
        if (visible && (system->systemTagType() == CVUnfiledTagsSystemTagType || !system->tags().isEmpty()))
            taken.append(bundle);
    }
    // During a search only the bundles with a matching child stay.
    if (!m_searchString.isEmpty())
        taken.erase(std::remove_if(taken.begin(), taken.end(),
                                   [this](CVTagBundle* bundle) {
                                       // None of an empty list matches, so a bundle without
                                       // children also drops out during a search. Searching for
                                       // "bio" keeps a bundle with a child "Biology", whatever the
                                       // bundle's own name is.
                                       const QList<CVGroup*> children = bundle->searchedFilteredTags();
                                       return std::none_of(children.begin(), children.end(),
                                                           [this](CVGroup* child) { return nameContains(child, m_searchString); });
                                   }),
                    taken.end());
    m_tagBundles = taken;
    // setContent gives the tree new top-level objects, so the expanded state is restored after it,
    // not before.
    m_treeController->setContent(variantsOf(m_tagBundles));
    m_treeController->restoreExpandedItems();

    // A bundle cannot be selected: the selection moves to the nearest row below it (else above) that is none.
    CVGroup* selected = m_treeController->selectedObject();
    if (!dynamic_cast<CVTagBundle*>(selected))
        return;
    const qsizetype row = m_outline->rowForItem(m_treeController->itemForObject(selected));
    if (row < 0)
        return;
    // Tells whether the row holds something other than a bundle. It asks the outline itself, so it
    // goes by the rows as they are shown now.
    const auto selectable = [this](qsizetype candidate) {
        return !dynamic_cast<CVTagBundle*>(CVTagsTreeController::groupOfItem(m_outline->itemAtRow(candidate)));
    };
    // With a bundle selected at row 3, another bundle at row 4 and a tag at row 5, row 5 is
    // selected. The rows above are tried only when nothing below will do.
    for (qsizetype below = row + 1; below < m_outline->numberOfRows(); ++below)
        if (selectable(below)) {
            m_outline->selectRowIndexes({below});
            return;
        }
    // Row 0 is left out: the top level holds only bundles, so the first row is one.
    for (qsizetype above = row - 1; above > 0; --above)
        if (selectable(above)) {
            m_outline->selectRowIndexes({above});
            return;
        }
}

void CVTagsController::updateTagBundle(CVTagBundle* bundle)
{
    if (!m_outline)
        return;
    const QList<CVGroup*> selected = m_treeController->selectedGroups();
    // A shown bundle is only rearranged. One not shown may qualify now, such as a system bundle
    // that just got its first member, so the whole choice is made again.
    if (m_tagBundles.contains(bundle))
        m_treeController->rearrangeObjects();
    else
        reload();
    m_treeController->selectObjects(selected);
}

void CVTagsController::reload()
{
    if (!m_outline || m_reloading)
        return;
    // Guards against re-entry: the steps below change content and selection, and a reload set off
    // by them would start again on a half-built tree.
    m_reloading = true;
    // The tree's selection, not the list's own: the tree forgets objects that went away.
    const QList<CVGroup*> selected = m_treeController->selectedGroups();
    // This may itself move the selection away from a bundle. The groups remembered above are
    // selected afterwards and so take precedence.
    updateTagBundles();
    m_treeController->rearrangeObjects();
    QList<CVGroup*> shown;
    // The deleted test comes before the row lookup. Groups whose bundle was filtered out by a
    // search or a setting have no row and are left out as well.
    for (CVGroup* group : selected)
        if (!group->isDeleted() && m_outline->rowForItem(m_treeController->itemForObject(group)) >= 0)
            shown.append(group);
    // If none of the old groups is left, the selection that the rebuilt tree ended up with stands.
    if (!shown.isEmpty())
        m_treeController->selectObjects(shown);
    // Lowered before the selection is passed on, so a reload that the new selection leads to is
    // not swallowed by the guard.
    m_reloading = false;
    setSelectedGroups(m_treeController->selectionForList());
}

QList<SortDescriptor> CVTagsController::tagSortDescriptors(qint64 order)
{
    // Names ascend and counts descend; the second descriptor only breaks ties. With order 1, "b"
    // and "a" with 5 items each and "c" with 2 come out as a, b, c.
    const SortDescriptor byName(QStringLiteral("name"), true, QStringLiteral("filenameCompare:"));
    const SortDescriptor byCount(QStringLiteral("countOfItems"), false);
    if (order == 1)
        return {byCount, byName};
    if (order == 2)
        return {SortDescriptor(QStringLiteral("groupOrder")), byName};
    return {byName, byCount};
}

void CVTagsController::updateSortDescriptors()
{
    m_sortDescriptors = tagSortDescriptors(UserDefaults::standardUserDefaults().integerForKey(CVTagsSortOrderKey));
    m_treeController->setSortDescriptors(m_sortDescriptors);
    // The new descriptors must be in the tree controller before this rebuild. On the first call,
    // from buildView, it also loads the bundles.
    reload();
}

// -- Selection

bool CVTagsController::canSelectGroup(CVGroup* group) const
{
    if (!group || dynamic_cast<CVTagBundle*>(group) || !m_outline)
        return false;
    return m_outline->rowForItem(m_treeController->itemForObject(group)) >= 0;
}

void CVTagsController::selectGroup(CVGroup* group)
{
    // Builds the view if need be: without an outline canSelectGroup refuses, so a group could not
    // be selected before the list was first shown.
    tagsOutline();
    if (!canSelectGroup(group))
        return;
    m_outline->selectRowIndexes({m_outline->rowForItem(m_treeController->itemForObject(group))});
}

// -- Search

void CVTagsController::setSearchVisible(bool visible)
{
    // Records the state and passes it to the header; the bar itself is moved by toggleSearch,
    // which calls this first.
    if (visible == m_searchVisible)
        return;
    m_searchVisible = visible;
    if (m_header)
        m_header->setSearchVisible(visible);
}

void CVTagsController::toggleSearch(QObject*)
{
    view();
    if (!m_searchContainer) {
        m_searchContainer = new View(QRectF(0, 0, 220, SearchBarHeight));
        m_searchContainer->setParent(m_view);
        // The bar starts parked behind the header, so that the first slide has somewhere to come
        // from.
        m_searchContainer->setGeometry(0, int(HeaderHeight - SearchBarHeight), m_view->width(), int(SearchBarHeight));
        // Lets eventFilter see the moves of the slide, which is how the outline keeps up with the
        // bar.
        m_searchContainer->installEventFilter(this);
        m_searchField = new SearchField(QRectF(6, 4, 208, SearchBarHeight - 8));
        m_searchField->setParent(m_searchContainer);
        m_searchField->setTarget(this);
        m_searchField->setAction(QStringLiteral("searchTags:"));
        // Runs before the visible flag is flipped, so it gives bar and field their sizes for the
        // parked state and hides the bar until the slide begins.
        layoutPane();
    }
    setSearchVisible(!m_searchVisible);
    // The bar slides down from behind the header, or back up behind it; the outline follows.
    m_searchSliding = true;
    // The bar must be visible in both directions, also on its way back. When the search is off,
    // the layoutPane at the end of the slide hides it again.
    m_searchContainer->setHidden(false);
    m_header->raise();
    // The flag has already been flipped, so it tells where the bar is going: y = 22 when opening,
    // y = -6 when closing.
    const QRectF target(0, m_searchVisible ? HeaderHeight : HeaderHeight - SearchBarHeight, m_view->width(), SearchBarHeight);
    // The slide takes 0.2 seconds and the controller may be gone before it ends, so the end
    // handler holds a guarded pointer instead of this.
    QPointer<CVTagsController> self(this);
    AnimationContext::runAnimationGroup(
        0.2, [this, &target] { m_searchContainer->animator().setFrame(target); },
        [self] {
            if (!self || self->m_destroying)
                return;
            // The flag has to be cleared first, or layoutPane would skip the bar and not put it in
            // its final place.
            self->m_searchSliding = false;
            self->layoutPane();
        });
    Window* window = m_outline->window() ? dynamic_cast<Window*>(m_outline->window()) : nullptr;
    if (m_searchVisible) {
        if (window)
            window->makeFirstResponder(m_searchField);
    } else {
        // Hiding the bar ends the search: the whole tree comes back.
        m_searchField->setStringValue(QString());
        searchTags(m_searchField);
        if (window)
            window->makeFirstResponder(m_outline);
    }
}

void CVTagsController::showSearchField(QObject* sender)
{
    // This command never closes the bar: when it is already open, only the keyboard focus goes to
    // the field.
    if (!m_searchVisible) {
        toggleSearch(sender);
        return;
    }
    if (Window* window = m_outline ? dynamic_cast<Window*>(m_outline->window()) : nullptr)
        window->makeFirstResponder(m_searchField);
}

void CVTagsController::searchTags(QObject*)
{
    searchForString(m_searchField ? m_searchField->stringValue() : QString());
}

void CVTagsController::searchForString(const QString& text)
{
    // The full tree first, then the tree of the search; every bundle works out its searched children anew.
    if (CVLibrary* library = CVLibraryManager::sharedManager().library())
        for (CVTagBundle* bundle : library->tagBundles())
            bundle->setSearchedFilteredTags(std::nullopt);
    // With the string empty, this reload takes every eligible bundle again. Going from "bio" to
    // "chem" thus passes through the full tree; for an empty text the first reload is all that is
    // needed.
    m_searchString.clear();
    reload();
    m_searchString = text;
    if (!m_searchString.isEmpty())
        reload();
}

// -- Removal

bool CVTagsController::confirm(const QString& message, const QString& informative) const
{
    CVAlertPresenter* presenter = CVLibraryManager::sharedManager().alertPresenter();
    // Without a presenter nobody can be asked, and the removal goes ahead.
    if (!presenter)
        return true;
    CVAlertPresenter::Alert alert;
    alert.messageText = message;
    alert.informativeText = informative;
    // The order of the buttons carries the meaning: "Remove" is first, and only the first button's
    // return code counts as consent.
    alert.buttons = {localizedString("Remove"), localizedString("Cancel")};
    return presenter->runModalAlert(alert) == CVAlertPresenter::FirstButtonReturn;
}

bool CVTagsController::canRemove() const
{
    if (!m_treeController->canRemove())
        return false;
    const QList<CVGroup*> selected = m_treeController->selectedGroups();
    // A single object decides for itself whether it can go, which lets in bundles, labels and
    // groups as well as tags.
    if (selected.size() == 1)
        return selected.first()->canRemove();
    // Several at once only when every one is a tag.
    return std::all_of(selected.begin(), selected.end(), [](CVGroup* group) { return group->groupType() == CVTagGroupType; });
}

void CVTagsController::remove(QObject*)
{
    // Checked again here because the command can be called without passing through the menu's
    // validation. It also protects the use of first() below, so the tree controller's canRemove
    // must refuse an empty selection.
    if (!canRemove())
        return;
    const QList<CVGroup*> selected = m_treeController->selectedGroups();
    if (selected.size() > 1) {
        removeTags(selected);
        return;
    }
    // Bundles are handled here. Another single object goes to the base class, whose path for tags
    // comes back through the hooks below.
    if (auto* bundle = dynamic_cast<CVTagBundle*>(selected.first()))
        removeBundle(bundle);
    else
        CVSourceController::removeGroup(selected.first());
}

void CVTagsController::showRemoveAnimationForGroup(CVGroup* group, const std::function<void()>& didEnd)
{
    // The effect plays over the row's image on its own; the model changes at once, so the commands and
    // the list see the removal straight away.
    if (m_outline)
        if (const qsizetype row = m_outline->rowForItem(m_treeController->itemForObject(group)); row >= 0)
            m_outline->showDeleteAnimationForRows({row}, [] {});
    // Called exactly once, also when the group has no row or there is no outline, so the caller's
    // removal does not depend on the effect.
    if (didEnd)
        didEnd();
}

void CVTagsController::removeTagsAlertDidEnd(int returnCode, const QList<CVGroup*>& tags)
{
    // The answer has already been given here, so this path goes on without the question that
    // removeTags asks.
    if (returnCode == CVRemoveButtonCode)
        removeTagsAnimationDidEnd(tags);
}

void CVTagsController::removeTagsAnimationDidEnd(const QList<CVGroup*>& tags) { finishRemovingTags(tags); }

void CVTagsController::removeTags(const QList<CVGroup*>& tags)
{
    if (tags.isEmpty())
        return;
    if (UserDefaults::standardUserDefaults().boolForKey(CVConfirmTagDeleteKey) &&
        !confirm(localizedString("Are you sure you want to delete these tags?"), localizedString("Items with the tags will remain in the library.")))
        return;
    finishRemovingTags(tags);
}

void CVTagsController::finishRemovingTags(const QList<CVGroup*>& tags)
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context || !m_outline)
        return;
    // The rows that show the tags, and the tag row next to them that takes the selection.
    QList<qsizetype> rows;
    // A tag without a row is still deleted below; it only has no part in the effect and in the
    // choice of the next selection.
    for (CVGroup* tag : tags)
        if (const qsizetype row = m_outline->rowForItem(m_treeController->itemForObject(tag)); row >= 0)
            rows.append(row);
    // The tags come in the caller's order, while the choice below needs the topmost and the lowest
    // row.
    std::sort(rows.begin(), rows.end());
    // Gives the group at a row if it can take over the selection: the row exists, holds a tag or
    // the untagged group, and is not itself being removed. Otherwise null.
    const auto takesSelection = [this, &tags](qsizetype row) -> CVGroup* {
        if (row < 0 || row >= m_outline->numberOfRows())
            return nullptr;
        CVGroup* group = CVTagsTreeController::groupOfItem(m_outline->itemAtRow(row));
        const bool tagLike = group && (group->groupType() == CVTagGroupType || group->groupType() == CVUntaggedGroupType);
        return tagLike && !tags.contains(group) ? group : nullptr;
    };
    CVGroup* next = nullptr;
    if (!rows.isEmpty()) {
        // With rows 3 and 4 going, row 2 is tried first; if that is a bundle, row 5 is next. If
        // neither will do, the selection is left to reload.
        if (rows.first() > 0)
            next = takesSelection(rows.first() - 1);
        if (!next)
            next = takesSelection(rows.last() + 1);
        // The effect has to start while the rows still exist, before the model changes.
        m_outline->showDeleteAnimationForRows(rows, [] {});
    }
    // The tags leave their bundles before they are deleted, so no bundle is left listing a deleted
    // tag.
    for (CVGroup* tag : tags)
        if (CVTagBundle* bundle = tag->tagBundle())
            bundle->removeTagsObject(tag);
    QList<ManagedObject*> objects(tags.begin(), tags.end());
    for (ManagedObject* object : objects)
        context->deleteObject(object);
    // Has the context process the deletions now, so that the reload below reads a model without
    // the tags.
    context->processPendingChanges();
    if (UndoManager* undo = context->undoManager())
        undo->setActionName(tags.size() > 1 ? localizedString("Remove Tags") : localizedString("Remove Tag"));
    reload();
    // Done by group and after the reload, because the row numbers found above no longer hold.
    if (next)
        selectGroup(next);
    setSelectedGroups(m_treeController->selectedGroups());
}

void CVTagsController::removeBundle(CVTagBundle* bundle)
{
    if (!bundle)
        return;
    // Looked up once for both kinds of bundle; -1 means that there is no row, and the removal goes
    // on without the effect.
    const qsizetype row = m_outline ? m_outline->rowForItem(m_treeController->itemForObject(bundle)) : -1;
    if (auto* system = dynamic_cast<CVSystemTagBundle*>(bundle)) {
        // A system bundle is hidden, never deleted; "Tags" cannot even be hidden.
        if (!system->canRemove())
            return;
        if (row >= 0)
            m_outline->showDeleteAnimationForRows({row}, [] {});
        system->setHidden(true);
        reload();
        return;
    }
    // An empty bundle is removed without a question, since no tags are affected. Otherwise the
    // setting decides whether to ask.
    if (!bundle->tags().isEmpty() && UserDefaults::standardUserDefaults().boolForKey(CVConfirmTagBundleDeleteKey) &&
        !confirm(localizedString("Are you sure you want to remove this tag bundle?"),
                 localizedString("The bundle will be deleted, but the tags will remain in the library.")))
        return;
    if (row >= 0)
        m_outline->showDeleteAnimationForRows({row}, [] {});
    deleteBundle(bundle);
}

void CVTagsController::deleteBundle(CVTagBundle* bundle)
{
    ManagedObjectContext* context = managedObjectContext();
    if (!context || !library())
        return;
    // Its tags become unfiled and stay on their items.
    const QList<CVGroup*> tags = bundle->tags();
    // The list was copied before this call empties the bundle, so the same tags can be handed to
    // the unfiled bundle next.
    bundle->removeTags(tags);
    if (CVSystemTagBundle* unfiled = library()->unfiledTagsSystemTagBundle())
        unfiled->addTags(tags);
    // The library lets go of the bundle before it is deleted, so the reload at the end does not
    // meet it among the library's bundles.
    library()->removeTagBundlesObject(bundle);
    context->deleteObject(bundle);
    context->processPendingChanges();
    if (UndoManager* undo = context->undoManager())
        undo->setActionName(localizedString("Remove Tag Bundle"));
    reload();
}

// -- Commands

void CVTagsController::showInGroups(QObject*)
{
    CVGroup* group = m_treeController->selectedObject();
    // Tags are left out, and without a handler from the window the command does nothing.
    // validateMenuItem applies the same test to the selection.
    if (group && !group->isTagGroup() && m_showInGroups)
        m_showInGroups(group);
}

void CVTagsController::renameGroup(QObject*)
{
    CVGroup* group = m_treeController->selectedObject();
    if (group && group->canEditName())
        m_treeController->editNameOfGroup(group);
}

// The sort commands only store the number. The observer of this setting then calls
// updateSortDescriptors, so a change made elsewhere in the program takes the same path.
void CVTagsController::sortByName(QObject*) { UserDefaults::standardUserDefaults().setInteger(0, CVTagsSortOrderKey); }
void CVTagsController::sortByItemCount(QObject*) { UserDefaults::standardUserDefaults().setInteger(1, CVTagsSortOrderKey); }
void CVTagsController::sortByType(QObject*) { UserDefaults::standardUserDefaults().setInteger(2, CVTagsSortOrderKey); }

void CVTagsController::toggleSystemTags(QObject*)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Only the setting is flipped; its observer calls updateTagBundles, and the menu reads the new
    // value for its title when it is next updated.
    defaults.setBool(!defaults.boolForKey(CVShowSystemTagsKey), CVShowSystemTagsKey);
}

void CVTagsController::addTagBundle(QObject*) { m_treeController->addTagBundle(); }

void CVTagsController::renameTagBundle(QObject* sender)
{
    // Bundles cannot be selected, so this command takes its bundle from the outline item that the
    // menu item represents. A sender that is no menu item is ignored.
    auto* item = dynamic_cast<MenuItem*>(sender);
    if (CVGroup* bundle = item ? CVTagsTreeController::groupOfItem(item->representedObject()) : nullptr; bundle && bundle->canEditName())
        m_treeController->editNameOfGroup(bundle);
}

void CVTagsController::removeTagBundle(QObject* sender)
{
    auto* item = dynamic_cast<MenuItem*>(sender);
    // Goes through removeBundle, so hiding system bundles and asking first work as they do for the
    // remove command.
    if (auto* bundle = dynamic_cast<CVTagBundle*>(item ? CVTagsTreeController::groupOfItem(item->representedObject()) : nullptr))
        removeBundle(bundle);
}

void CVTagsController::editSmartGroup(CVGroup* group)
{
    if (!group || group->groupType() != CVSmartGroupType)
        return;
    // The editor is supplied from outside through setSmartGroupEditor; without one the request is
    // only recorded in the log.
    if (m_smartGroupEditor)
        m_smartGroupEditor(group);
    else
        CVStandInLog::record(QStringLiteral("CVTagsController editSmartGroup ") + group->name());
}

void CVTagsController::editSmartGroup(QObject*) { editSmartGroup(selectedGroup()); }

bool CVTagsController::validateMenuItem(MenuItem* item)
{
    // A null item gives an empty action, which matches none of the cases and so ends up with the
    // base class.
    const QString action = item ? item->action() : QString();
    CVGroup* selected = m_treeController->selectedObject();
    if (action == QStringLiteral("showInGroups:"))
        return selected && !selected->isTagGroup();
    if (action == QStringLiteral("renameGroup:"))
        return selected && selected->canEditName();
    if (action == QStringLiteral("remove:"))
        return canRemove();
    if (action == QStringLiteral("editSmartGroup:"))
        return selected && selected->groupType() == CVSmartGroupType;
    // These two act on the bundle behind the menu item, not on the selection, so the tree
    // controller judges them.
    if (action == QStringLiteral("renameTagBundle:") || action == QStringLiteral("removeTagBundle:"))
        return m_treeController->validateMenuItem(item);
    return CVSourceController::validateMenuItem(item);
}
