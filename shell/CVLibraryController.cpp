/*
 * Builds the library window and connects its parts: a source pane with either the groups or the
 * tags list, the items pane with its tabs, the toolbar's search and the bottom bar. makeWindow
 * creates the views and controllers, windowDidLoad restores the saved list and selections and only
 * then adds the observers, and close lets go of panels that hold library objects. A changed
 * selection arrives as a notification and is passed on to selectedGroup, the search scope and the
 * items list. m_tagsVisible is the state shared by most of this: it decides what the add button
 * does and which header helps to drag the divider. Drops on the window go into the library group.
 */
#include "shell/CVLibraryController.h"

#include "content/EncryptedItemPlugIn/CVChangeEncryptionPassword.h"
#include "content/core/CVPlugInManager.h"
#include "shell/CVItemViewing.h"
#include "model/CVGroup.h"
#include "model/CVSmartGroup.h"
#include "exchange/CVItemPasteboard.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryManager.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/view/Event.h"
#include "platform/ui/control/SegmentedControl.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "platform/ui/toolbar/ToolbarItem.h"
#include "platform/ui/control/ImageView.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "search/CVSmartGroupController.h"
#include "shell/CVGroupInspectorPanel.h"
#include "shell/CVGroupsController.h"
#include "items/CVGroupsDropRules.h"
#include "items/CVListArrayController.h"
#include "items/CVThumbnailsArrayController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVLibraryToolbarController.h"
#include "shell/CVNewBookmarkPanel.h"
#include "shell/CVNewWebArchivePanel.h"
#include "shell/CVNewWebPDFPanel.h"
#include "util/ui/CVToolbar.h"
#include "search/CVChangeTagsPanel.h"
#include "search/CVLabelController.h"
#include "search/CVSearchBarController.h"
#include "search/CVSearchRequest.h"
#include "shell/CVLibrarySearchTermSource.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/SearchField.h"
#include "util/StringExtensions.h"
#include "shell/CVSourceController.h"
#include "shell/CVStandInLog.h"
#include "shell/CVTagsController.h"
#include "shell/CVViewOptionsPanel.h"
#include "util/ApplicationExtensions.h"
#include "util/ui/CVOutlineView.h"
#include "util/ui/PFInspectorTextField.h"
#include "util/ui/PFRaisedTextView.h"
#include "util/ui/CVSinglePixelSplitView.h"
#include "util/ui/CVSolidColorView.h"
#include "util/ui/CVSourceHeaderView.h"
#include "util/ui/CVTagsSourceHeaderView.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>

using namespace platform;

namespace {

// The bar's buttons are 22 high and placed 5 below its top, which leaves 5 under them: 5 + 22 + 5
// = 32.
constexpr double BottomBarHeight = 32;
constexpr double HeaderHeight = 22;

// A view that lays its children out with a function whenever it is resized, in the widgets' own
// top-left coordinates.
class LayoutView : public View {
public:
    explicit LayoutView(std::function<void(LayoutView*)> layout = {}) : View(QRectF(0, 0, 400, 300)), layout(std::move(layout)) {}
    bool isFlipped() const override { return true; }
    std::function<void(LayoutView*)> layout;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        View::resizeEvent(event);
        // The function runs inside the resize, so it may move the children but must not resize the
        // view itself, which would call it again.
        if (layout)
            layout(this);
    }
};

} // namespace

CVLibraryController::CVLibraryController() : m_itemsController(new CVLibraryItemsController(this))
{
    // The library is read once here and kept. It can be null, which is why the loading and drop
    // code tests it.
    m_library = CVLibraryManager::sharedManager().library();
    // The previews highlight what the window's search is searching for.
    CVLibrarySearchTermSource::install();
    // Encrypting, decrypting and viewing items, with the keychain and the private viewing folder.
    CVItemViewing::install();
    m_itemsController->setItemEncryption(std::make_unique<CVLibraryItemEncryption>());
    CVStandInLog::record(QStringLiteral("CVLibraryController init"));
}

CVLibraryController::~CVLibraryController()
{
    // The observers' functions hold this object, so they are removed before anything they use goes
    // away.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The inspector's binding observes this controller.
    m_groupInspector.reset();
    unbindAll(this);
    // Taking the lists apart can change their selection, and that must not overwrite the saved
    // one.
    if (m_groupsController)
        m_groupsController->setSavesSelection(false);
    if (m_tagsController)
        m_tagsController->setSavesSelection(false);
    // The split view belongs to the window's view tree and may outlast this controller, so it must
    // not keep a pointer to it.
    if (m_splitView)
        m_splitView->setDelegate(nullptr);
}

QString CVLibraryController::libraryWindowTitle()
{
    const CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // The default library shows the application's name alone; any other adds its own name after a
    // dash, so that windows of different libraries can be told apart.
    if (manager.defaultLibraryLoaded())
        return HSExtensions::applicationName();
    return formatString(localizedString("%@ - %@"), HSExtensions::applicationName(), manager.libraryDisplayName());
}

std::unique_ptr<Window> CVLibraryController::makeWindow()
{
    auto window = std::make_unique<CVLibraryWindow>(QRectF(0, 0, 960, 600));
    window->registerForDraggedTypes(libraryWindowDragTypes());
    window->setDelegate(this);
    window->setLibraryDelegate(this);
    window->setTitle(libraryWindowTitle());
    window->setFrameAutosaveName(QStringLiteral("CVLibraryWindow"));
    window->setShowsMainMenu(true);

    m_toolbarController = new CVLibraryToolbarController(this, this);
    window->setToolbar(m_toolbarController->toolbar());
    m_toolbarController->labelsMenu()->setDelegate(m_itemsController);
    SearchField* searchField = m_toolbarController->searchField();
    searchField->setTarget(this);
    // The method is named by a string here and in the buttons below, so renaming one means
    // changing its string too; the compiler does not notice a mismatch.
    searchField->setAction(QStringLiteral("search:"));

    // The source list on the left, the items pane's place on the right, the bottom bar under both.
    m_splitView = new CVSinglePixelSplitView;
    m_splitView->setVertical(true);
    // Every child gets the whole pane. That works because showSourceView leaves one list in it at
    // a time.
    m_sourcePane = new LayoutView([](LayoutView* pane) {
        for (QObject* child : pane->children())
            if (auto* widget = qobject_cast<QWidget*>(child))
                widget->setGeometry(pane->rect());
    });
    // The items pane: the search's scope bar while a search runs, over the tab view (the group tab, and a
    // tab for each opened item).
    m_itemsPane = new LayoutView([this](LayoutView*) { layoutItemsPane(); });
    m_itemsController->tabView()->setParent(m_itemsPane);
    // The order counts: the split view methods further down take subview 0 for the source list and
    // the other for the items pane.
    m_splitView->addSubview(m_sourcePane);
    m_splitView->addSubview(m_itemsPane);
    m_splitView->setDelegate(this);

    m_addGroupButton = new Button(QRectF(0, 0, 28, 22));
    m_addGroupButton->setToolTip(localizedString("New Group"));
    m_addGroupButton->setTarget(this);
    m_addGroupButton->setAction(QStringLiteral("addGroup:"));
    m_addButtonMenu = new Menu(QString(), this);
    for (const auto& [title, action] : {std::pair{localizedString("New Group"), QStringLiteral("addGroup:")},
                                        std::pair{localizedString("New Smart Group..."), QStringLiteral("addSmartGroup:")},
                                        std::pair{localizedString("New Folder"), QStringLiteral("addFolder:")}})
        m_addButtonMenu->addItemWithTitle(title, action)->setTarget(this);
    // Gives the add button its first image and menu, so it has to come after both the button and
    // the menu were made.
    windowFlagsDidChange(0);
    m_statusField = TextField::labelWithString(QString());
    // The switch between the groups list and the tags list.
    m_sourceSegmentedControl = new SegmentedControl(QRectF(0, 0, 120, 22));
    m_sourceSegmentedControl->setSegmentCount(2);
    m_sourceSegmentedControl->setLabel(localizedString("Groups"), 0);
    m_sourceSegmentedControl->setLabel(localizedString("Tags"), 1);
    m_sourceSegmentedControl->setSelectedSegment(m_tagsVisible ? 1 : 0);
    m_sourceSegmentedControl->setTarget(this);
    m_sourceSegmentedControl->setAction(QStringLiteral("changeSource:"));

    // Places everything from the bottom edge up. In a view of 960 by 600 the split view is 960 by
    // 568, the buttons start at 573, and the status field starts at 330, which centres its width
    // of 300. The lower limit of 0 covers a view shorter than the bar.
    auto* content = new LayoutView([this](LayoutView* view) {
        const int bar = int(BottomBarHeight);
        m_splitView->setGeometry(0, 0, view->width(), std::max(0, view->height() - bar));
        m_addGroupButton->setGeometry(6, view->height() - bar + 5, 28, 22);
        m_sourceSegmentedControl->setGeometry(40, view->height() - bar + 5, 120, 22);
        m_statusField->setGeometry(view->width() / 2 - 150, view->height() - bar + 8, 300, 18);
    });
    m_splitView->setParent(content);
    m_addGroupButton->setParent(content);
    m_sourceSegmentedControl->setParent(content);
    m_statusField->setParent(content);
    // The frame is set after the children were added, because the resize it causes runs the layout
    // function, which uses all of them.
    content->setFrame(window->contentView()->bounds());
    content->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    window->contentView()->addSubview(content);

    // The source lists: the groups list and the tags list.
    m_groupsController = new CVGroupsController(m_library, this);
    m_groupsController->setLibraryItemsController(m_itemsController);
    // The window is still owned by this method, so the controllers get it from the local pointer.
    m_groupsController->setLibraryWindow(window.get());
    // The items list follows the selection of the source list shown.
    m_itemsController->setSourceSelection(
        [this] {
            CVSourceController* source = sourceController();
            return source ? source->selectedGroups() : QList<CVGroup*>();
        },
        [this] {
            if (CVSourceController* source = sourceController())
                source->reload();
        });
    // Both layouts' tables offer the item commands in their context menu.
    for (CVItemsArrayController* items : {static_cast<CVItemsArrayController*>(m_itemsController->listArrayController()),
                                          static_cast<CVItemsArrayController*>(m_itemsController->thumbnailsArrayController())}) {
        if (!items)
            continue;
        items->setLibraryWindow(window.get());
        items->setItemsMenu(m_itemsController->itemsMenu());
    }
    // The pane shows the stored layout; the first selection binds its items.
    if (UserDefaults::standardUserDefaults().integerForKey(CVLibraryItemsController::PreviewOrientationKey) ==
        CVLibraryItemsController::PortraitOrientation)
        m_itemsController->switchToPortraitOrientation(this);
    else
        m_itemsController->switchToLandscapeOrientation(this);
    // New and existing smart groups are edited in the smart-group sheet on this window.
    m_groupsController->setSmartGroupEditor([this](CVGroup* group) { showSmartGroupSheet(group); });
    m_tagsController = new CVTagsController(m_library, this);
    m_tagsController->setLibraryItemsController(m_itemsController);
    m_tagsController->setLibraryWindow(window.get());
    // A smart group of the tags list (its command or a double click) opens the same sheet.
    m_tagsController->setSmartGroupEditor([this](CVGroup* group) { editSmartGroupOfTagsList(group); });
    // The list is switched before the group is selected, because switchToGroups ends by selecting
    // the group that list had before.
    m_tagsController->setShowInGroupsHandler([this](CVGroup* group) {
        showGroups(nullptr);
        m_groupsController->selectGroup(group);
    });
    m_tagsView = m_tagsController->view();
    m_tagsHeader = m_tagsController->sourceListHeader();

    // The divider's position is saved by the split view at every change and comes back here.
    m_sourcePane->setGeometry(0, 0, 220, 400);
    m_itemsPane->setGeometry(221, 0, 700, 400);
    m_splitView->setAutosaveName(CVLibrarySplitViewAutosaveName);
    windowFlagsDidChange(0);
    return std::unique_ptr<Window>(std::move(window));
}

void CVLibraryController::windowDidLoad()
{
    CVStandInLog::record(QStringLiteral("CVLibraryController windowDidLoad"));
    // The saved selection is read before a list is shown: showing one selects in it, which is saved.
    const QList<CVGroup*> saved = m_groupsController ? m_groupsController->savedSelection() : QList<CVGroup*>();
    QVariantList savedItems;
    // Objects that are not items and items already deleted are left out, so the later selection is
    // asked only for what can still be shown.
    if (m_library)
        for (platform::ManagedObject* object : m_library->selectedItems())
            if (auto* item = dynamic_cast<CVItem*>(object); item && !item->isDeleted())
                savedItems << platform::fromObject(item);
    CVGroup* first = saved.isEmpty() ? nullptr : saved.first();
    // Saving stays off while the lists are switched below, and comes on again just before the
    // saved selection is applied.
    if (m_groupsController)
        m_groupsController->setSavesSelection(false);
    if (m_tagsController)
        m_tagsController->setSavesSelection(false);
    // A stored 1 means the tags list, and anything else the groups list; showGroups and showTags
    // write the same values.
    const bool tags = UserDefaults::standardUserDefaults().integerForKey(CVVisibleSourceKey) == 1;
    if (tags)
        switchToTags();
    else
        switchToGroups();
    if (m_groupsController) {
        m_groupsController->setSavesSelection(true);
        // The groups list takes only the first saved group, and gets null if none was saved. The
        // tags list below tries them all, as it may not show every one.
        if (!tags)
            m_groupsController->selectGroup(first);
    }
    if (m_tagsController) {
        // The tags list opens on the saved groups it shows, else on the library group.
        m_tagsController->setSavesSelection(true);
        if (tags) {
            for (CVGroup* group : saved)
                m_tagsController->selectGroup(group);
            if (m_tagsController->selectedGroups().isEmpty() && m_library)
                m_tagsController->setSelectedGroup(m_library->libraryGroup());
        }
    }
    // Called directly because the observer that does this on later changes does not exist yet. It
    // comes before the items are selected, since it gives the list its objects.
    m_itemsController->bindItemsArrayControllersToSource();
    // The items viewed last are selected again (without any, the list keeps its first item selected).
    if (CVItemsArrayController* items = m_itemsController->itemsArrayController(); items && !savedItems.isEmpty())
        items->selectObjectsWhenArranged(savedItems);
    // The observers come after the first selection, as the window is then set up.
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, CVLibraryWindowFlagsDidChangeNotification, window(), [this](const Notification& notification) {
        windowFlagsDidChange(notification.userInfo.value(CVLibraryWindowFlagsKey).toULongLong());
    });
    // No sender is named, so the selection of the groups list and of the tags list are both heard
    // here.
    center.addObserver(this, CVSourceController::CVSelectedGroupsDidChangeNotification, nullptr, [this](const Notification&) {
        // While the library closes its objects go away one by one, and the lists' selections move as their
        // trees let go of them: nothing of the library may be shown or searched then.
        if (!CVLibraryManager::sharedManager().library())
            return;
        // The order matters: the search request gets its new groups before clearSearch, which runs
        // the search again and has to see them. The items are bound last, to the outcome of both.
        updateSelectedGroup();
        // The search's current-group scope follows the list shown.
        if (m_searchBarController) {
            CVSourceController* source = sourceController();
            const QList<CVGroup*> groups = source ? source->selectedGroups() : QList<CVGroup*>();
            m_searchBarController->setCurrentGroupName(groups.isEmpty() ? QString() : groups.first()->name());
            m_searchBarController->searchRequest()->setSelectedGroups(groups);
        }
        // With the setting on, the term stays in the field and only the scope moves to the new
        // groups.
        if (!UserDefaults::standardUserDefaults().boolForKey(CVPreserveSearchFieldKey))
            clearSearch();
        m_itemsController->bindItemsArrayControllersToSource();
    });
    // Switching lists changes which selection is current even when neither selection moved, so
    // this notice updates the group as well.
    center.addObserver(this, CVLibrarySourceViewDidChangeNotification, this, [this](const Notification&) { updateSelectedGroup(); });
    // Catches up with the selection made above, before the observers were there.
    updateSelectedGroup();
    // Search results can include items that are about to be deleted with the trash, so the search
    // ends first.
    center.addObserver(this, CVTrashFolderWillEmptyNotification, nullptr, [this](const Notification&) { clearSearch(); });
    center.addObserver(this, CVTabViewDidActivateTabNotification, nullptr, [this](const Notification& notification) {
        // The notice carries either a tab object, asked for its identifier, or the identifier
        // itself.
        const QVariant tab = notification.userInfo.value(CVTabItemKey);
        const QString identifier = toObject(tab) ? toObject(tab)->valueForKey(QStringLiteral("identifier")).toString() : tab.toString();
        // The status text is shown with the group tab only and is hidden while an opened item's
        // tab is in front.
        if (m_statusField)
            m_statusField->setHidden(identifier != CVGroupTabIdentifier);
    });
}

void CVLibraryController::close()
{
    CVStandInLog::record(QStringLiteral("CVLibraryController close"));
    // What the list loses while the window goes is not the user's choice: the saved selection stays.
    if (m_groupsController)
        m_groupsController->setSavesSelection(false);
    if (m_tagsController)
        m_tagsController->setSavesSelection(false);
    // A panel whose window was never loaded has nothing to close.
    if (m_groupInspector && m_groupInspector->isWindowLoaded())
        m_groupInspector->window()->close();
    if (m_viewOptions && m_viewOptions->isWindowLoaded())
        m_viewOptions->window()->close();
    // The Labels window and the change-tags sheet hold the library's labels and tags: they go before
    // the library does (a sheet still open ends as cancelled).
    if (m_changeTagsPanel && m_changeTagsPanel->window()->sheetParent())
        m_changeTagsPanel->cancel(nullptr);
    m_changeTagsPanel.reset();
    if (m_labelController && m_labelController->isWindowLoaded())
        m_labelController->window()->orderOut(nullptr);
    m_labelController.reset();
    // The base class closes the window last, when the panels that hold labels and tags of the
    // library are gone.
    WindowController::close();
}

const KeyValueAccessors* CVLibraryController::accessors() const
{
    static const Accessors<CVLibraryController> table =
        Accessors<CVLibraryController>(WindowController::accessors()).property(QStringLiteral("selectedGroup"), &CVLibraryController::selectedGroup);
    return &table;
}

// Announces selectedGroup to its observers only when the group really differs from the last one
// announced. One switch of lists can bring several notices, and the repeated ones end here. The
// stored group changes between the two calls, so observers see the old value before and the new
// one after.
void CVLibraryController::updateSelectedGroup()
{
    CVSourceController* source = sourceController();
    CVGroup* group = source ? source->selectedGroup() : nullptr;
    if (group == m_shownSelectedGroup)
        return;
    willChangeValueForKey(QStringLiteral("selectedGroup"));
    m_shownSelectedGroup = group;
    didChangeValueForKey(QStringLiteral("selectedGroup"));
}

void CVLibraryController::showSourceView(QWidget* view)
{
    if (!m_sourcePane || !view)
        return;
    for (QObject* child : m_sourcePane->children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget != view) {
            widget->hide();
            widget->setParent(nullptr);
        }
    view->setParent(m_sourcePane);
    view->setGeometry(m_sourcePane->rect());
    // Qt hides a widget when its parent changes, so it has to be shown again even if it was
    // visible before.
    view->show();
}

void CVLibraryController::switchToGroups()
{
    // Set before the early return, so the control agrees with the list even when that list is
    // already shown.
    if (m_sourceSegmentedControl)
        m_sourceSegmentedControl->setSelectedSegment(0);
    // The flag alone is not enough: while the window is being set up, tags are not visible but the
    // groups view is not in the pane yet either. Checking the parent lets that first call through.
    if (!m_groupsController || (!m_tagsVisible && m_groupsController->view()->parent() == m_sourcePane))
        return;
    // Pending edits of the info pane are committed before another list replaces the one shown.
    if (!m_sourcePane->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        m_itemsController->commitInfoEditing();
    // The selected group is read before the view moves and selected again afterwards, so the
    // change of parent cannot lose it.
    CVGroup* carried = m_groupsController->selectedGroup();
    showSourceView(m_groupsController->view());
    m_tagsVisible = false;
    windowFlagsDidChange(0);
    m_groupsController->selectGroup(carried);
    if (window())
        window()->makeFirstResponder(m_groupsController->groupsOutline());
    // Posted last, so observers find the flag, the view and the selection already changed.
    NotificationCenter::defaultCenter().postNotificationName(CVLibrarySourceViewDidChangeNotification, this);
}

void CVLibraryController::switchToTags()
{
    if (m_sourceSegmentedControl)
        m_sourceSegmentedControl->setSelectedSegment(1);
    if (!m_tagsView || (m_tagsVisible && m_tagsView->parent() == m_sourcePane))
        return;
    // The inspector shows the groups list's group: it goes with that list.
    if (m_groupInspector && m_groupInspector->isWindowLoaded())
        m_groupInspector->close();
    if (!m_sourcePane->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        m_itemsController->commitInfoEditing();
    // The groups list keeps its view for the way back.
    if (m_groupsController && m_groupsController->view()->parent() == m_sourcePane) {
        m_groupsController->view()->hide();
        // Moved under the window before showSourceView runs, which would otherwise leave this view
        // without a parent. The view stays hidden there until switchToGroups takes it back.
        m_groupsController->view()->setParent(this->window());
        m_groupsController->view()->hide();
    }
    showSourceView(m_tagsView);
    m_tagsVisible = true;
    windowFlagsDidChange(0);
    NotificationCenter::defaultCenter().postNotificationName(CVLibrarySourceViewDidChangeNotification, this);
}

// Stores the choice and then switches. The storing is kept out of switchToGroups and switchToTags
// so that windowDidLoad can restore a list without writing the setting.
void CVLibraryController::showGroups(QObject*)
{
    UserDefaults::standardUserDefaults().setInteger(0, CVVisibleSourceKey);
    switchToGroups();
}

void CVLibraryController::showTags(QObject*)
{
    UserDefaults::standardUserDefaults().setInteger(1, CVVisibleSourceKey);
    switchToTags();
}

void CVLibraryController::changeSource(QObject*)
{
    if (m_sourceSegmentedControl && m_sourceSegmentedControl->selectedSegment() == 1)
        showTags(nullptr);
    else
        showGroups(nullptr);
}

// Sets the add button's image, action and tool tip, and its menu, anew at each call, so nothing is
// left over from the other list. Besides changes of the modifier keys, switching lists and losing
// the key status lead here, the latter two with flags of 0. Under the tags list the modifiers make
// no difference.
void CVLibraryController::windowFlagsDidChange(quint64 modifierFlags)
{
    if (!m_addGroupButton)
        return;
    // Under the tags list the button makes what that list holds of its own: a tag bundle, its name being
    // edited. (Tags come from the items they tag: the info panel, the change-tags sheet, drops.)
    if (m_tagsVisible) {
        m_addGroupButton->setImage(Image(QImage(QStringLiteral(":/images/AddGroupTemplate.png"))));
        m_addGroupButton->setMenu(nullptr);
        m_addGroupButton->setAction(QStringLiteral("addTagBundle:"));
        m_addGroupButton->setToolTip(localizedString("New Tag Bundle"));
        return;
    }
    m_addGroupButton->setAction(QStringLiteral("addGroup:"));
    m_addGroupButton->setToolTip(localizedString("New Group"));
    // Testing the bit with a mask lets Option count when other modifier keys are held along with
    // it.
    const bool option = modifierFlags & Event::AlternateKeyMask;
    m_addGroupButton->setImage(Image(QImage(option ? QStringLiteral(":/images/SmartBadgeTemplate.png")
                                                   : QStringLiteral(":/images/AddGroupTemplate.png"))));
    m_addGroupButton->setMenu(option ? nullptr : m_addButtonMenu);
}

void CVLibraryController::windowDidResignKey(Window*)
{
    // A window that is no longer key may not hear that Option was released, so the button is put
    // back to its plain look here.
    windowFlagsDidChange(0);
}

void CVLibraryController::windowDidBecomeKey(Window*)
{
    if (m_toolbarController)
        m_toolbarController->libraryWindowDidBecomeKey();
}

std::optional<bool> CVLibraryController::libraryWindowShouldClose(CVLibraryWindow*)
{
    // A close request takes one tab at a time: while the current tab can be closed, it goes and
    // the window stays. The window closes only when no such tab is in front.
    if (m_itemsController->canCloseCurrentTab()) {
        m_itemsController->closeCurrentTab(this);
        return false;
    }
    return true;
}

// The tab and document commands arrive at the window controller but concern the tabs, so they are
// handed on to the items controller unchanged.
void CVLibraryController::closeCurrentTab(QObject* sender) { m_itemsController->closeCurrentTab(sender); }

void CVLibraryController::closeAllTabs(QObject* sender) { m_itemsController->closeAllTabs(sender); }

// The smart-group sheet for group, or for a new smart group, which shows selected in the groups list
// once the sheet saved it.
void CVLibraryController::showSmartGroupSheet(CVGroup* group)
{
    if (!m_smartGroupController)
        m_smartGroupController = std::make_unique<CVSmartGroupController>();
    const bool isNew = group == nullptr;
    m_smartGroupController->showSheetForGroup(
        dynamic_cast<CVSmartGroup*>(group), m_library, window(), [this, isNew](CVSmartGroupController* sheet, qint64 returnCode) {
            // Only a new group that was really saved is selected. After editing an existing one,
            // or cancelling, the selection stays as it is.
            if (returnCode != 1 || !isNew || !sheet->savedGroup())
                return;
            // A group the tags list cannot show needs the groups list. showGroups clears
            // m_tagsVisible, so the test that follows then goes to the groups list in the same
            // run.
            if (m_tagsVisible && !(m_tagsController && m_tagsController->canSelectGroup(sheet->savedGroup())))
                showGroups(nullptr);
            if (m_tagsVisible)
                m_tagsController->selectGroup(sheet->savedGroup());
            else if (m_groupsController)
                m_groupsController->selectGroup(sheet->savedGroup());
        });
}

void CVLibraryController::selectNextTab(QObject* sender) { m_itemsController->selectNextTab(sender); }

void CVLibraryController::selectPreviousTab(QObject* sender) { m_itemsController->selectPreviousTab(sender); }

void CVLibraryController::saveDocument(QObject* sender) { m_itemsController->saveDocument(sender); }

void CVLibraryController::saveDocumentAs(QObject* sender) { m_itemsController->saveDocumentAs(sender); }

void CVLibraryController::saveAllDocuments(QObject* sender) { m_itemsController->saveAllDocuments(sender); }

void CVLibraryController::revertDocumentToSaved(QObject* sender) { m_itemsController->revertDocumentToSaved(sender); }

std::optional<unsigned> CVLibraryController::libraryWindowDragOperationForDraggingInfo(CVLibraryWindow*, const DraggingInfo& info)
{
    return libraryWindowDragOperation(info);
}

std::optional<bool> CVLibraryController::libraryWindowPerformDragOperationForDraggingInfo(CVLibraryWindow*, const DraggingInfo& info)
{
    return libraryWindowPerformDragOperation(info);
}

FieldEditor* CVLibraryController::windowWillReturnFieldEditor(Window*, QObject* client)
{
    // Null leaves the choice of editor to the window. Inspector fields share one raised editor,
    // made when the first of them asks for it.
    if (!qobject_cast<PFInspectorTextField*>(client))
        return nullptr;
    if (!m_raisedTextView)
        m_raisedTextView = new PFRaisedTextView(window());
    return m_raisedTextView;
}

void CVLibraryController::clearSearch()
{
    CVStandInLog::record(QStringLiteral("CVLibraryController clearSearch"));
    SearchField* field = m_toolbarController ? m_toolbarController->searchField() : nullptr;
    if (field && !field->stringValue().isEmpty())
        field->setStringValue(QString());
    // Running the search with the emptied field ends it in the usual way. If no search bar was
    // ever made there is nothing to end, and the bar is not created just for this.
    if (m_searchBarController || m_searchBarVisible)
        search(nullptr);
}

CVSearchBarController* CVLibraryController::searchBarController()
{
    // The bar is made when first asked for and then kept. As observeLibrarySearch is called only
    // here, its observers are added once and no notice is handled twice.
    if (!m_searchBarController) {
        m_searchBarController = std::make_unique<CVSearchBarController>();
        // The bar waits above the items pane's layout until a search shows it.
        m_itemsController->setSearchBarController(m_searchBarController.get());
        observeLibrarySearch();
    }
    return m_searchBarController.get();
}

void CVLibraryController::observeLibrarySearch()
{
    // The library's search request is found by its identifier at every notice: the scope bar may hand
    // the search to another request object of the same name.
    const auto isLibrarySearch = [](const Notification& n) {
        // The sender is tested for null first; otherwise a notice without a sender would match
        // when no request of that name exists.
        return n.object && n.object == CVSearchRequest::searchRequestWithIdentifier(CVSearchRequest::CVLibrarySearchIdentifier);
    };
    // A term the search refuses (too long, nested too deeply) is noted in the field, saying why.
    const auto showTermProblem = [this](const Notification& n) {
        SearchField* field = m_toolbarController ? m_toolbarController->searchField() : nullptr;
        const auto* request = dynamic_cast<const CVSearchRequest*>(n.object);
        if (field && request)
            field->setMessage(CVSearchRequest::messageForProblem(request->searchTermProblem()),
                              CVSearchRequest::descriptionForProblem(request->searchTermProblem()));
    };
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(this, CVSearchRequest::CVSearchRequestDidStartNotification, nullptr,
                       [this, isLibrarySearch, showTermProblem](const Notification& n) {
        if (!isLibrarySearch(n))
            return;
        if (m_toolbarController)
            m_toolbarController->searchProgress()->startAnimation(nullptr);
        showTermProblem(n);
    });
    // A cancelled search is treated like a finished one: the progress indicator stops, and
    // whatever was found so far is shown.
    for (const QString& name : {CVSearchRequest::CVSearchRequestDidEndNotification, CVSearchRequest::CVSearchRequestDidCancelNotification})
        center.addObserver(this, name, nullptr, [this, isLibrarySearch, showTermProblem](const Notification& n) {
            if (!isLibrarySearch(n))
                return;
            if (m_toolbarController)
                m_toolbarController->searchProgress()->stopAnimation(nullptr);
            showTermProblem(n);
            handSearchResultsToItemsPane();
        });
    // Lets the items pane fill while the search is still running, without waiting for its end.
    center.addObserver(this, CVSearchRequest::CVSearchRequestDidFindResultsNotification, nullptr, [this, isLibrarySearch](const Notification& n) {
        if (isLibrarySearch(n))
            handSearchResultsToItemsPane();
    });
    // The field shows the term, wherever it was set from.
    center.addObserver(this, CVSearchRequest::CVSearchRequestTermDidChangeNotification, nullptr, [this, isLibrarySearch](const Notification& n) {
        SearchField* field = m_toolbarController ? m_toolbarController->searchField() : nullptr;
        CVSearchRequest* request = dynamic_cast<CVSearchRequest*>(n.object);
        // A field that already shows the term is left alone, since the change can come from typing
        // in that very field and writing it back could disturb the cursor.
        if (isLibrarySearch(n) && field && request && field->stringValue() != request->searchTerm())
            field->setStringValue(request->searchTerm());
    });
}

void CVLibraryController::handSearchResultsToItemsPane()
{
    CVSearchRequest* request = m_searchBarController ? m_searchBarController->searchRequest() : nullptr;
    // Results can arrive after the search was cleared. With the bar hidden or the term empty they
    // are dropped, so they do not replace the group's own items.
    if (!request || !m_searchBarVisible || request->searchTerm().isEmpty())
        return;
    // The found items in a stable order, by name; the items list sorts them its own way.
    QList<CVItem*> found(request->foundItems().begin(), request->foundItems().end());
    std::sort(found.begin(), found.end(), [](CVItem* a, CVItem* b) {
        const int order = HSExtensions::filenameCompare(a->name(), b->name());
        // Items of the same name are ordered by their object identifier. std::sort does not keep
        // equal elements in place, so without this they could trade places from one notice to the
        // next.
        return order != 0 ? order < 0 : a->objectID().URIRepresentationString() < b->objectID().URIRepresentationString();
    });
    m_itemsController->showSearchResults(found);
}

void CVLibraryController::setSearchBarVisible(bool visible)
{
    // Repeated calls with the same value end here, so the items controller is told to show or hide
    // the bar only when that changes.
    if (visible == m_searchBarVisible)
        return;
    m_searchBarVisible = visible;
    if (visible)
        m_itemsController->showSearchBar();
    else
        m_itemsController->hideSearchBar();
}

void CVLibraryController::layoutItemsPane()
{
    if (!m_itemsPane)
        return;
    // The search bar lies inside the pane's group tab.
    m_itemsController->tabView()->setGeometry(m_itemsPane->rect());
}

void CVLibraryController::addGroup(QObject* sender)
{
    // A new group belongs to the groups list, so that list is brought up before the group is made;
    // addFolder does the same.
    if (m_tagsVisible)
        showGroups(sender);
    m_groupsController->addGroup(sender);
}

void CVLibraryController::addFolder(QObject* sender)
{
    if (m_tagsVisible)
        showGroups(sender);
    m_groupsController->addFolder(sender);
}

double CVLibraryController::constrainMinCoordinate(SplitView*, double proposedMinimum, int dividerIndex)
{
    // The larger limit wins, so the divider cannot make the source list narrower than its minimum.
    // Two panes have a single divider, with index 0.
    return dividerIndex == 0 ? std::max(CVMinSourceListWidth, proposedMinimum) : proposedMinimum;
}

double CVLibraryController::constrainMaxCoordinate(SplitView* splitView, double proposedMaximum, int dividerIndex)
{
    // Leaves room for the items pane on the right: in a view 900 wide, a pane minimum of 300 would
    // stop the divider at 600.
    return dividerIndex == 0 ? std::min(proposedMaximum, splitView->width() - CVMinItemsPaneWidth) : proposedMaximum;
}

bool CVLibraryController::shouldAdjustSizeOfSubview(SplitView* splitView, QWidget* subview)
{
    // Only the source list, subview 0, answers no, so a change of the window's width goes to the
    // items pane.
    return splitView->indexOfSubview(subview) != 0;
}

void CVLibraryController::resizeSubviewsWithOldSize(SplitView* splitView, const QSizeF&)
{
    const QList<QWidget*> subviews = splitView->subviews();
    if (subviews.size() != 2)
        return;
    const double width = splitView->width();
    const double height = splitView->height();
    const double divider = splitView->dividerThickness();
    // The present width of the source list is the starting point. With a view 960 wide, a list of
    // 220 and a divider of 1, the items pane gets 739. If the pane's minimum were 300, a view of
    // 500 would leave it only 279, so the list would shrink to 500 - 1 - 300 = 199.
    double sourceWidth = subviews[0]->width();
    double itemsWidth = width - sourceWidth - divider;
    // The source list keeps its width until the items pane would be narrower than it may be.
    if (itemsWidth < CVMinItemsPaneWidth) {
        itemsWidth = CVMinItemsPaneWidth;
        sourceWidth = std::max(0.0, width - divider - CVMinItemsPaneWidth);
    }
    subviews[0]->setGeometry(QRectF(subviews[0]->x(), 0, sourceWidth, height).toRect());
    // The width is worked out again from the final width of the list, and kept from going below 0
    // in a very narrow view.
    subviews[1]->setGeometry(QRectF(subviews[0]->x() + sourceWidth + divider, 0, std::max(0.0, width - sourceWidth - divider), height).toRect());
}

CVSourceHeaderView* CVLibraryController::visibleSourceHeader() const
{
    if (m_tagsVisible)
        return m_tagsHeader;
    return m_groupsController ? m_groupsController->sourceListHeader() : nullptr;
}

// Lets the grabber in the visible list's header move the divider too. It sits deeper in the view
// tree, so its rectangle is converted to the split view's coordinates. An empty rectangle means
// there is no extra area, as when the header or its grabber is missing or hidden.
QRectF CVLibraryController::additionalEffectiveRectOfDividerAtIndex(SplitView* splitView, int)
{
    CVSourceHeaderView* header = visibleSourceHeader();
    if (!header || !header->dragView() || !header->dragView()->isVisible())
        return {};
    QWidget* grabber = header->dragView();
    return QRectF(QRect(grabber->mapTo(splitView, QPoint(0, 0)), grabber->size()));
}

// The program's own types come first and those of the plug-ins last, each type once. The callers
// use this list to pick the best type on a pasteboard, so its order should be changed with care.
QStringList CVLibraryController::libraryWindowDragTypes()
{
    QStringList types = {CVGroupPasteboard::CVGroupPboardType, CVGroupPasteboard::CVGroupsPboardType, CVItem::CVItemsPboardType,
                         CVGroupPasteboard::CVItemLinkPboardType, PasteboardType::FileNames, PasteboardType::FilesPromise};
    for (const QString& type : CVPlugInManager::sharedManager().readablePasteboardTypes())
        if (!types.contains(type))
            types.append(type);
    return types;
}

unsigned CVLibraryController::libraryWindowDragOperation(const DraggingInfo& info)
{
    // Without a library there is no group to receive a drop, so the answer is None.
    CVGroup* libraryGroup = m_library ? static_cast<CVGroup*>(m_library->libraryGroup()) : nullptr;
    if (!info.pasteboard || !libraryGroup)
        return DragOperation::None;
    Pasteboard& pasteboard = *info.pasteboard;
    const QStringList types = libraryWindowDragTypes();
    const QString best = pasteboard.availableTypeFromArray(types);
    // Items, item links and groups are refused on the window as a whole, even if the pasteboard
    // also offers text or pictures, because the best type decides. Only content from outside gets
    // further.
    if (best.isEmpty() || best == CVItem::CVItemsPboardType || best == CVGroupPasteboard::CVItemLinkPboardType ||
        best == CVGroupPasteboard::CVGroupPboardType || best == CVGroupPasteboard::CVGroupsPboardType)
        return DragOperation::None;
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    if (best == PasteboardType::FileNames) {
        // The rules are asked about file names alone, so other types on the same pasteboard cannot
        // change the answer. The import setting and what the source allows then narrow the offer
        // to one operation.
        const unsigned offered = CVGroupsDropRules::dragOperation(libraryGroup, pasteboard, {PasteboardType::FileNames});
        return CVGroupsController::fileDropOperation(defaults.integerForKey(CVGroupsController::CVDefaultFileImportActionKey),
                                                     info.sourceOperationMask, offered);
    }
    const unsigned operation = CVGroupsDropRules::dragOperation(libraryGroup, pasteboard, types);
    if (operation == DragOperation::None)
        return DragOperation::None;
    // Web links are tested before promised files, so a link that also promises a file is treated
    // as a link.
    if (CVGroupsDropRules::isWebLink(pasteboard))
        return CVGroupsDropRules::webLinkDropOperation(defaults.integerForKey(CVGroupsController::CVDefaultWebLinkDragActionKey),
                                                      info.sourceOperationMask, operation,
                                                      CVGroupsDropRules::canMakeWebCapture(pasteboard));
    if (best == PasteboardType::FilesPromise)
        return CVGroupsDropRules::dragOperation(libraryGroup, pasteboard, {PasteboardType::FilesPromise});
    return operation;
}

bool CVLibraryController::libraryWindowPerformDragOperation(const DraggingInfo& info)
{
    CVGroup* libraryGroup = m_library ? static_cast<CVGroup*>(m_library->libraryGroup()) : nullptr;
    if (!info.pasteboard || !libraryGroup)
        return false;
    // Edits still open in the info pane are stored before the drop changes what is shown.
    m_itemsController->commitInfoEditing();
    Pasteboard& pasteboard = *info.pasteboard;
    const QString best = pasteboard.availableTypeFromArray(libraryWindowDragTypes());
    if (best == PasteboardType::FileNames) {
        const unsigned offered = CVGroupsDropRules::dragOperation(libraryGroup, pasteboard, {PasteboardType::FileNames});
        if (offered == DragOperation::None)
            return false;
        // Uses the same setting, source mask and offer as the drag step, so that what is done is
        // worked out from what the pointer was based on.
        const int type = CVGroupsController::fileImportOperationType(
            UserDefaults::standardUserDefaults().integerForKey(CVGroupsController::CVDefaultFileImportActionKey),
            info.sourceOperationMask, offered);
        return CVGroupsController::importFilesForDrop(pasteboard.fileNames(), libraryGroup, type);
    }
    // Promised files are fetched only when no TIFF or PNG data comes with them. A drag that
    // carries the picture itself goes on below and becomes an item from that data.
    if (best == PasteboardType::FilesPromise && pasteboard.availableTypeFromArray({PasteboardType::Tiff, PasteboardType::Png}).isEmpty())
        return CVGroupsController::importPromisedFilesForDrop(pasteboard, libraryGroup).has_value();
    const QStringList types = libraryWindowDragTypes();
    if (CVGroupsDropRules::dragOperation(libraryGroup, pasteboard, types) == DragOperation::None)
        return false;
    if (CVGroupsDropRules::isWebLink(pasteboard)) {
        // A web link: captured (copy) as the setting says, or kept as a bookmark (link).
        const qint64 action = UserDefaults::standardUserDefaults().integerForKey(CVGroupsController::CVDefaultWebLinkDragActionKey);
        const bool copy = info.sourceOperationMask & DragOperation::Copy;
        const bool link = info.sourceOperationMask & (DragOperation::Link | DragOperation::Generic);
        const bool canCapture = CVGroupsDropRules::canMakeWebCapture(pasteboard);
        bool capture = false;
        bool bookmarks = false;
        // With a setting of 1 or 2, a source that allows copying leads to a capture if one can be
        // made, and one that allows only linking leads to a bookmark. With any other setting
        // linking is preferred, and copying is used only when linking is not allowed. For a source
        // that allows both, 1 gives a capture and 0 a bookmark.
        if (action == 1 || action == 2) {
            capture = copy && canCapture;
            bookmarks = !copy && link;
        } else if (link) {
            bookmarks = true;
        } else if (copy) {
            capture = canCapture;
            bookmarks = !canCapture;
        }
        // A capture and bookmarks are never both chosen, so a capture that could not be started
        // goes past the next block and on to the plug-ins. Only a setting of 2 is passed on as 2;
        // the others become 1.
        if (capture && CVGroupPasteboard::addWebLinkDownload(libraryGroup, pasteboard.url(), action == 2 ? 2 : 1))
            return true;
        // If no bookmark could be made, the drop is not given up but falls through to the plug-ins
        // as well.
        if (bookmarks) {
            const QList<CVItem*> made = CVItemPasteboard::bookmarkItemsFromPasteboard(pasteboard, libraryGroup);
            if (!made.isEmpty()) {
                addDroppedItems(made, libraryGroup);
                return true;
            }
        }
    }
    // Text, pictures and web content become new items through the content plug-ins.
    const QList<CVItem*> made = CVItemPasteboard::itemsFromDataOnPasteboard(pasteboard, types, libraryGroup);
    // An empty list means that nothing could be made of the data, and false reports the drop as
    // not accepted.
    if (made.isEmpty())
        return false;
    addDroppedItems(made, libraryGroup);
    return true;
}
