/*
 * Carries the program from start to end: it builds the main menu, opens a library, makes the
 * controllers that work on it, and takes everything down again at quit. Start-up runs in
 * applicationDidFinishLaunching and stops early when a step fails or a quit is asked for. Quitting
 * and switching libraries share one path: running jobs are confirmed, tabs close and answer by
 * notification, viewed encrypted items are hidden, and then the library is saved and closed.
 * m_terminationRequested, m_terminating and m_launchFinished tell late callbacks how far this has
 * got. The controller also guards the library's folders against moves and removals, and answers
 * the hot keys.
 */
#include "shell/CVAppController.h"

#include "exchange/CVISyncManager.h"

#include "content/CVBuiltInPlugIns.h"
#include "framework/HVNCrashReportController.h"
#include "framework/HVNExceptionHandler.h"
#include "framework/HVNLogManager.h"
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVImportRequestService.h"
#include "model/CVBackgroundJobService.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryFile.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/Accessors.h"
#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/ApplicationFolders.h"
#include "platform/data/FileManager.h"
#include "platform/data/LinkRecord.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/OpenPanel.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/view/Event.h"
#include "platform/ui/window/Window.h"
#include "search/CVIndexManager.h"
#include "search/CVSmartGroupEvaluator.h"
#include "search/CVColorImageTransformer.h"
#include "search/CVStringToArrayTransformer.h"
#include "shell/CVActivityController.h"
#include "web/CVDownloadManager.h"
#include "shell/CVApplicationActions.h"
#include "shell/CVDefaultPreferences.h"
#include "shell/CVFileChangeManager.h"
#include "shell/CVLibraryController.h"
#include "shell/CVLibraryItemsController.h"
#include "shell/CVLibraryManagerPanel.h"
#include "search/CVMetadataManager.h"
#include "search/CVOpenMetaManager.h"
#include "shell/CVOpenRequests.h"
#include "shell/CVPrefsController.h"
#include "shell/CVPrefsToolbarController.h"
#include "shell/CVShelfPrefsController.h"
#include "items/CVGroupsDropRules.h"
#include "model/CVLibraryGroup.h"
#include "shell/CVServicesProvider.h"
#include "exchange/CVImportInfo.h"
#include "exchange/CVScriptImportManager.h"
#include "exchange/CVScriptingModel.h"
#include "shelf/CVShelfController.h"
#include "shelf/CVShelfWindow.h"
#include "shell/CVSourceController.h"
#include "shell/CVStandInLog.h"
#include "shell/CVSoftwareUpdater.h"
#include "shell/CVTagsManager.h"
#include "shell/CVThumbnailsManager.h"
#include "shell/CVWebPreferences.h"
#include "shell/CVWindowAlertPresenter.h"
#include "shell/CVZYMCustomLibraryImportPanel.h"
#include "exchange/CVZYMImportPanel.h"
#include "items/CVFileStatusColorTransformer.h"
#include "items/CVFilenameDirectoryTransformer.h"
#include "items/CVInfoButtonImageTransformer.h"
#include "items/CVInfoMenuItemTitleTransformer.h"
#include "items/CVSetToArrayTransformer.h"
#include "items/CVTagsSetToArrayTransformer.h"
#include "util/ApplicationExtensions.h"
#include "util/CVDataSizeValueTransformer.h"
#include "util/CVEvenNumberTransformer.h"
#include "util/CVFileExistsValueTransformer.h"
#include "util/CVFileImportActionTextTransformer.h"
#include "util/CVGroupsOutlineRowHeightTransformer.h"
#include "util/CVOpenActionTextTransformer.h"
#include "util/CVOpenApplicationNameTransformer.h"
#include "util/CVSWUpdateIntervalToSeconds.h"
#include "util/CVStringToURLTransformer.h"
#include "util/CVTimeDateFormatTransformer.h"
#include "util/CVWebLinkDragActionTransformer.h"
#include "util/CVWebTextImportTypeTransformer.h"
#include "util/FileManagerExtensions.h"
#include "util/LogLine.h"
#include "util/StringExtensions.h"
#include "util/ui/CVTextToAttributedStringTransformer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <algorithm>

using platform::Application;
using platform::FileManager;
using platform::NotificationCenter;
using platform::UserDefaults;
using util::logLine;

namespace {

// Shown texts come from the program's string tables (QObject::tr would bypass them inside the class).
QString localized(const char* text) { return platform::localizedString(QString::fromUtf8(text)); }

UserDefaults& defaults() { return UserDefaults::standardUserDefaults(); }

// Whether a library made in folder would be a library folder of its own: nothing is there yet, or an
// empty folder outside any trash.
bool isNewLibraryFolder(const QString& folder)
{
    // A folder that does not exist yet can still be named inside a trash, so the trash test
    // applies to both cases.
    const QFileInfo info(folder);
    if (!info.exists())
        return !HSExtensions::isPathInTrash(folder);
    // Hidden and system entries count as content: a folder that holds nothing but a dot file is
    // not empty, and no library is made there without asking.
    return info.isDir() && !HSExtensions::isPathInTrash(folder) &&
           QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

// Goes by the service's job list alone: a kind counts as running for as long as its list has an
// entry.
bool hasRunningJobs(CVBackgroundJobService::Kind kind)
{
    return !CVBackgroundJobService::shared(kind).jobs().isEmpty();
}

// Whether path lies inside one of the library's own folders (the item-type, root, trash and support
// folders), not being that folder itself.
bool isStrictlyInsideLibraryFolders(const QString& path, const CVLibraryManager& manager)
{
    // Cleaning both sides makes a trailing slash harmless: "/L/Notes/" becomes "/L/Notes" and is
    // seen to be the folder itself, while "/L/Notes/a.txt" lies inside it.
    const QString cleaned = QDir::cleanPath(path);
    // One match is enough, so a listed folder that lies within another listed folder counts as
    // inside.
    for (const QString& folder : manager.allLibraryFolderPaths())
        if (cleaned != QDir::cleanPath(folder) && HSExtensions::pathHasPrefix(cleaned, folder))
            return true;
    return false;
}

// Notifications of finished imports that the program tells the desktop about.
const QStringList& importNotificationNames()
{
    // Built once and shared, so that the removal and the adding of observers in
    // observeImportNotifications work from the same names.
    static const QStringList names{
        QStringLiteral("CVFileCopyJobDidEndNotification"),
        QStringLiteral("CVItemsImportedFromPasteboardNotification"),
        QStringLiteral("CVWebLinkImportDidEndNotification"),
        QStringLiteral("CVItemsAutomaticallyImportedNotification"),
        QStringLiteral("CVFoldersAutomaticallyImportedNotification"),
    };
    return names;
}

} // namespace

// Hands raw pointers to itself and its alert presenter to the library manager, and itself to the
// open requests. The destructor takes each of them back, so a registration added here needs its
// counterpart there. No library is opened yet; that waits for applicationDidFinishLaunching.
CVAppController::CVAppController(QObject* parent)
    : QObject(parent), m_alertPresenter(std::make_unique<CVWindowAlertPresenter>()),
      m_predecessorDefaults(UserDefaults::foreignDomain(CVDefaultPreferences::PredecessorDomain))
{
    // Comes first because the transformers are found by name: anything that binds through one of
    // them needs the name to be registered already.
    registerValueTransformers();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    manager.setAlertPresenter(m_alertPresenter.get());
    manager.setApplicationTerminator(this);
    manager.setApplicationServices(this);
    // The content plug-ins type every file from here on, before any library or job asks.
    CVBuiltInPlugIns::installSharedManager();
    buildMainMenu();
    CVOpenRequests::setAppController(this);
    // The shelf's pane of the preferences window, and what the library group takes of a drag over the
    // closed shelf (the groups list's own rules).
    if (!CVPrefsController::hasPaneFactory(CVPrefsToolbarController::ShelfPrefsIdentifier))
        CVPrefsController::setPaneFactory(CVPrefsToolbarController::ShelfPrefsIdentifier, [](platform::Window* window) {
            return std::make_unique<CVShelfPrefsController>(window);
        });
    // The library and its group are looked up at each drag instead of being captured, so the
    // answer follows a library switch. Without a library or a library group the answer is 0, which
    // offers no drag operation.
    CVShelfController::setLibraryGroupDragOperation([](const platform::Pasteboard& pasteboard, const QStringList& types) -> unsigned {
        CVLibrary* library = CVLibraryManager::sharedManager().library();
        CVGroup* group = library ? library->libraryGroup() : nullptr;
        return group ? CVGroupsDropRules::dragOperation(group, pasteboard, types) : 0u;
    });
}

// Takes back what the constructor and start-up registered. Shared places are cleared only while
// they still hold this object, so a successor that has already taken over a role keeps it. The
// observers go first, so that nothing done further down can notify a controller that is half taken
// apart.
CVAppController::~CVAppController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (CVOpenRequests::appController() == this)
        CVOpenRequests::setAppController(nullptr);
    if (m_hotKeysRegistered)
        CVApplicationActions::unregisterHotKeys();
    if (m_servicesOffered)
        CVServicesProvider::unregisterFromSessionBus();
    // The scripting model's selection sources capture this controller, so the model goes before
    // the members they read.
    m_scripting.reset();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    if (manager.alertPresenter() == m_alertPresenter.get())
        manager.setAlertPresenter(nullptr);
    if (manager.applicationTerminator() == this)
        manager.setApplicationTerminator(nullptr);
    if (manager.applicationServices() == this)
        manager.setApplicationServices(nullptr);
    if (FileManager::defaultManager().delegate() == this)
        FileManager::defaultManager().setDelegate(nullptr);
    // The menu belongs to this controller and is destroyed with it, so the application must let go
    // of its pointer beforehand.
    if (Application::sharedApplication().mainMenu() == m_mainMenu.get())
        Application::sharedApplication().setMainMenu(nullptr);
}

// The static initialiser runs the registration once per process, at the first call, however many
// controllers are made. Each transformer is handed over to the registry under its class name, and
// a binding that uses another spelling would not find it.
void CVAppController::registerValueTransformers()
{
    static const bool registered = [] {
        // In the order of the layouts' list; each under its class name. The transformers of the items
        // pane, the tags and the preferences join at their places as those parts arrive.
        auto add = [](std::unique_ptr<platform::ValueTransformer> transformer, const QString& name) {
            platform::ValueTransformer::setValueTransformer(std::move(transformer), name);
        };
        add(std::make_unique<CVOpenApplicationNameTransformer>(), QStringLiteral("CVOpenApplicationNameTransformer"));
        add(std::make_unique<CVStringToURLTransformer>(), QStringLiteral("CVStringToURLTransformer"));
        add(std::make_unique<CVTextToAttributedStringTransformer>(), QStringLiteral("CVTextToAttributedStringTransformer"));
        add(std::make_unique<CVDataSizeValueTransformer>(), QStringLiteral("CVDataSizeValueTransformer"));
        add(std::make_unique<CVGroupsOutlineRowHeightTransformer>(), QStringLiteral("CVGroupsOutlineRowHeightTransformer"));
        add(std::make_unique<CVFileExistsValueTransformer>(), QStringLiteral("CVFileExistsValueTransformer"));
        add(std::make_unique<CVEvenNumberTransformer>(), QStringLiteral("CVEvenNumberTransformer"));
        // The items pane's info panel.
        add(std::make_unique<CVFileStatusColorTransformer>(), QStringLiteral("CVFileStatusColorTransformer"));
        add(std::make_unique<CVInfoButtonImageTransformer>(), QStringLiteral("CVInfoButtonImageTransformer"));
        add(std::make_unique<CVSetToArrayTransformer>(), QStringLiteral("CVSetToArrayTransformer"));
        add(std::make_unique<CVTagsSetToArrayTransformer>(), QStringLiteral("CVTagsSetToArrayTransformer"));
        add(std::make_unique<CVFilenameDirectoryTransformer>(), QStringLiteral("CVFilenameDirectoryTransformer"));
        add(std::make_unique<CVStringToArrayTransformer>(), QStringLiteral("CVStringToArrayTransformer"));
        // The label swatches of the label menus and pop-ups.
        add(std::make_unique<CVColorImageTransformer>(), QStringLiteral("CVColorImageTransformer"));
        // The item tabs.
        add(std::make_unique<CVInfoMenuItemTitleTransformer>(), QStringLiteral("CVInfoMenuItemTitleTransformer"));
        // The preference panes.
        add(std::make_unique<CVFileImportActionTextTransformer>(), QStringLiteral("CVFileImportActionTextTransformer"));
        add(std::make_unique<CVWebLinkDragActionTransformer>(), QStringLiteral("CVWebLinkDragActionTransformer"));
        add(std::make_unique<CVOpenActionTextTransformer>(), QStringLiteral("CVOpenActionTextTransformer"));
        add(std::make_unique<CVWebTextImportTypeTransformer>(), QStringLiteral("CVWebTextImportTypeTransformer"));
        add(std::make_unique<CVSWUpdateIntervalToSeconds>(), QStringLiteral("CVSWUpdateIntervalToSeconds"));
        add(std::make_unique<CVTimeDateFormatTransformer>(), QStringLiteral("CVTimeDateFormatTransformer"));
        return true;
    }();
    // The value exists just to drive the one-time initialiser; this keeps the compiler from
    // warning that it is unused.
    Q_UNUSED(registered)
}

const platform::KeyValueAccessors* CVAppController::accessors() const
{
    // Extends the base class's table with one readable key. The key's text must match the one that
    // setLibraryController announces, or observers would not connect the change with the value.
    static const platform::Accessors<CVAppController> table =
        platform::Accessors<CVAppController>(platform::Object::accessors())
            .value("libraryController", [](const CVAppController* c) {
                // The cast picks the platform::Object base of the controller, the type that
                // fromObject wraps. During a library switch the pointer can be null.
                return platform::fromObject(static_cast<platform::Object*>(c->libraryController()));
            });
    return &table;
}

// Builds the whole menu before the application has finished launching. Items name their action as
// text; apart from Switch Library and Sync Now, which target this controller, they get no target
// here. The menus and items that change later are kept in members, for updateSourceMenuItems and
// installLibraryWindowServices.
void CVAppController::buildMainMenu()
{
    using platform::Menu;
    using platform::MenuItem;
    m_mainMenu = std::make_unique<Menu>(QStringLiteral("Main Menu"));
    // Makes a top-level menu: the new menu has the main menu as its parent, and an item with the
    // same title is added to open it. The order of the calls below is therefore the order in the
    // menu bar.
    auto submenu = [this](const QString& title) {
        auto* menu = new Menu(title, m_mainMenu.get());
        m_mainMenu->addItemWithTitle(title)->setSubmenu(menu);
        return menu;
    };

    Menu* application = submenu(HSExtensions::applicationName());
    application->addItemWithTitle(platform::formatString(localized("About %@"), HSExtensions::applicationName()),
                                  QStringLiteral("showAboutPanel:"));
    application->addItemWithTitle(localized("Preferences\u2026"), QStringLiteral("showPreferences:"), QStringLiteral(","));
    // Has neither action nor target yet, because the updater it calls is made during launching;
    // applicationDidFinishLaunching fills in both.
    m_softwareUpdateMenuItem = application->addItemWithTitle(localized("Check for Updates\u2026"));
    application->addItem(MenuItem::separatorItem());
    application->addItemWithTitle(platform::formatString(localized("Quit %@"), HSExtensions::applicationName()),
                                  QStringLiteral("terminate:"), QStringLiteral("q"));

    Menu* file = submenu(localized("File"));
    file->addItemWithTitle(localized("New Note"), QStringLiteral("newNote:"), QStringLiteral("n"));
    file->addItemWithTitle(localized("New Bookmark\u2026"), QStringLiteral("newBookmark:"));
    file->addItemWithTitle(localized("New Web Archive\u2026"), QStringLiteral("newWebArchive:"));
    file->addItemWithTitle(localized("New Web PDF\u2026"), QStringLiteral("newWebPDF:"));
    file->addItemWithTitle(localized("New from Clipboard"), QStringLiteral("newFromClipboard:"));
    file->addItem(MenuItem::separatorItem());
    // The document commands reach the editor being edited (the active tab's, or the preview's) through
    // the library window.
    file->addItemWithTitle(localized("Close Tab"), QStringLiteral("closeCurrentTab:"), QStringLiteral("w"));
    file->addItemWithTitle(localized("Save"), QStringLiteral("saveDocument:"), QStringLiteral("s"));
    file->addItemWithTitle(localized("Save As\u2026"), QStringLiteral("saveDocumentAs:"), QStringLiteral("S"));
    // Shares the key "s" with Save and is told apart by its modifier mask, Command with Alternate.
    // Save As differs by its capital "S" instead.
    file->addItemWithTitle(localized("Save All"), QStringLiteral("saveAllDocuments:"), QStringLiteral("s"))
        ->setKeyEquivalentModifierMask(platform::Event::CommandKeyMask | platform::Event::AlternateKeyMask);
    file->addItemWithTitle(localized("Revert to Saved"), QStringLiteral("revertDocumentToSaved:"));
    file->addItem(MenuItem::separatorItem());
    // The Import menu hangs below the File menu, so it is made by hand: the submenu helper would
    // put it in the menu bar.
    auto* import = new Menu(localized("Import"), file);
    file->addItemWithTitle(localized("Import"))->setSubmenu(import);
    import->addItemWithTitle(localized("Import Files\u2026"), QStringLiteral("importFiles:"));
    import->addItemWithTitle(localized("Import Folders\u2026"), QStringLiteral("importFolders:"));
    import->addItemWithTitle(localized("Import Bookmarks\u2026"), QStringLiteral("importBookmarks:"));
    import->addItemWithTitle(localized("Import ZYM Library\u2026"), QStringLiteral("importZYMLibrary:"));
    import->addItemWithTitle(localized("Import Library\u2026"), QStringLiteral("importLibrary:"));
    file->addItemWithTitle(localized("Export\u2026"), QStringLiteral("exportFiles:"));
    file->addItem(MenuItem::separatorItem());
    MenuItem* switchLibrary = file->addItemWithTitle(localized("Switch Library\u2026"), QStringLiteral("showLibraryManager:"));
    switchLibrary->setTarget(this);
    file->addItemWithTitle(localized("Sync Now"), QStringLiteral("syncNow:"))->setTarget(this);
    file->addItemWithTitle(localized("Close All"), QStringLiteral("closeAllWindows:"));

    Menu* edit = submenu(localized("Edit"));
    edit->addItemWithTitle(localized("Cut"), QStringLiteral("cut:"), QStringLiteral("x"));
    edit->addItemWithTitle(localized("Copy"), QStringLiteral("copy:"), QStringLiteral("c"));
    edit->addItemWithTitle(localized("Paste"), QStringLiteral("paste:"), QStringLiteral("v"));
    edit->addItem(MenuItem::separatorItem());
    edit->addItemWithTitle(localized("Remove"), QStringLiteral("remove:"));
    edit->addItemWithTitle(localized("Find\u2026"), QStringLiteral("findItems:"), QStringLiteral("f"));

    Menu* group = submenu(localized("Group"));
    group->addItemWithTitle(localized("New Group"), QStringLiteral("addGroup:"));
    group->addItemWithTitle(localized("New Folder"), QStringLiteral("addFolder:"));
    group->addItemWithTitle(localized("New Subfolder"), QStringLiteral("addSubfolder:"));
    group->addItemWithTitle(localized("New Group with Items"), QStringLiteral("newGroupWithItems:"));
    group->addItemWithTitle(localized("Rename Group"), QStringLiteral("renameGroup:"));
    group->addItemWithTitle(localized("Copy Group Link"), QStringLiteral("copyGroupLink:"));
    group->addItemWithTitle(localized("Show in File Manager"), QStringLiteral("revealInFinder:"));
    group->addItemWithTitle(localized("Inspector"), QStringLiteral("showGroupInspector:"), QStringLiteral("i"));
    group->addItem(MenuItem::separatorItem());
    group->addItemWithTitle(localized("Clear Recent Imports"), QStringLiteral("clearRecentImports:"));
    group->addItemWithTitle(localized("Empty Trash"), QStringLiteral("emptyTrash:"));

    Menu* view = submenu(localized("View"));
    // This item and the next are kept because their check marks show which source view is visible;
    // updateSourceMenuItems sets them as a pair.
    m_showGroupsMenuItem = view->addItemWithTitle(localized("Show Groups"), QStringLiteral("showGroups:"));
    m_showTagsMenuItem = view->addItemWithTitle(localized("Show Tags"), QStringLiteral("showTags:"));
    view->addItem(MenuItem::separatorItem());
    view->addItemWithTitle(localized("Show Library"), QStringLiteral("showLibrary:"), QStringLiteral("l"));
    view->addItemWithTitle(localized("Show Activity"), QStringLiteral("showActivity:"));
    view->addItem(MenuItem::separatorItem());
    view->addItemWithTitle(localized("as List"), QStringLiteral("showLandscapePreview:"));
    view->addItemWithTitle(localized("as Thumbnails"), QStringLiteral("showPortraitPreview:"));
    view->addItemWithTitle(localized("Show Info"), QStringLiteral("toggleInfo:"));
    view->addItem(MenuItem::separatorItem());
    // The item tabs, in the order of the tab bar.
    view->addItemWithTitle(localized("Next Tab"), QStringLiteral("selectNextTab:"), QString(QChar(platform::Event::PageDownFunctionKey)));
    view->addItemWithTitle(localized("Previous Tab"), QStringLiteral("selectPreviousTab:"), QString(QChar(platform::Event::PageUpFunctionKey)));
    view->addItemWithTitle(localized("Close All Tabs"), QStringLiteral("closeAllTabs:"));
    view->addItem(MenuItem::separatorItem());
    view->addItemWithTitle(localized("Start Slideshow"), QStringLiteral("startSlideshowForGroup:"));
    view->addItemWithTitle(localized("Slideshow of Selected Items"), QStringLiteral("startSlideshowForSelectedItems:"));
    view->addItem(MenuItem::separatorItem());
    view->addItemWithTitle(localized("View Options"), QStringLiteral("showViewOptions:"));

    // The item menu: the items pane fills it and its submenus when they open; their items' tags tell it
    // which menu it fills.
    m_itemsMenu = submenu(localized("Items"));
    // The tag goes on the menu bar's item, not on the menu, so that item is found again through
    // the submenu it opens.
    m_mainMenu->itemAtIndex(m_mainMenu->indexOfItemWithSubmenu(m_itemsMenu))->setTag(CVLibraryItemsController::CVMainItemsMenuTag);
    CVLibraryItemsController::addItemMenuEntries(m_itemsMenu);
    // The library's password change belongs to the window's Items menu, not to the items' context menus.
    const int hideEncrypted = m_itemsMenu->indexOfItemWithTitle(localized("Hide Encrypted Item"));
    // Placed directly below Hide Encrypted Item: if that is at index 7, this goes in at 8. The
    // neighbour is searched by its localized title, so the text here must stay the same as the one
    // addItemMenuEntries uses.
    m_itemsMenu->insertItemWithTitle(localized("Change Encryption Password\u2026"), QStringLiteral("changeEncryptionPassword:"), QString(),
                                     hideEncrypted + 1);
    // The four submenus were made by addItemMenuEntries and are found by their tags, which do not
    // change with the language. They are kept so that installLibraryWindowServices can give each
    // the items pane as its delegate after every library switch.
    m_addToGroupMenu = m_itemsMenu->itemWithTag(CVLibraryItemsController::CVSendToGroupMenuTag)->submenu();
    m_openWithMenu = m_itemsMenu->itemWithTag(CVLibraryItemsController::CVOpenWithMenuItemTag)->submenu();
    m_labelsMenu = m_itemsMenu->itemWithTag(CVLibraryItemsController::CVLabelsMenuTag)->submenu();
    m_ratingsMenu = m_itemsMenu->itemWithTag(CVLibraryItemsController::CVRatingsMenuTag)->submenu();

    Menu* format = submenu(localized("Format"));
    format->addItemWithTitle(localized("Show Fonts"), QStringLiteral("toggleFontPanel:"), QStringLiteral("t"));
    format->addItemWithTitle(localized("Show Colors"), QStringLiteral("toggleColorPanel:"));

    Menu* help = submenu(localized("Help"));
    help->addItemWithTitle(localized("What's New"), QStringLiteral("showWhatIsNew:"));
    help->addItemWithTitle(localized("Acknowledgments"), QStringLiteral("showAcknowledgements:"));
    help->addItemWithTitle(platform::formatString(localized("%@ Website"), HSExtensions::applicationName()), QStringLiteral("visitWebsite:"));
    help->addItemWithTitle(localized("Send Feedback"), QStringLiteral("sendFeedback:"));
    help->addItemWithTitle(localized("Sign Up for News\u2026"), QStringLiteral("signUpForNews:"));
}

// -- Start-up

void CVAppController::applicationDidFinishLaunching(Application& application)
{
    // The support framework first, so that everything after it is logged and a crash is reported.
    installExceptionHandler();
    redirectStandardError();
    // The answer is kept for the session and put back to false when another library is opened.
    m_appDidCrashLastTime = checkForCrash();

    // Made before the first step that can break off the start, so the menu item left without an
    // action in buildMainMenu gets its target even then.
    m_softwareUpdater = std::make_unique<CVSoftwareUpdater>();
    m_softwareUpdateMenuItem->setTarget(m_softwareUpdater.get());
    m_softwareUpdateMenuItem->setAction(QStringLiteral("checkForUpdates:"));
    if (application.mainMenu() != m_mainMenu.get())
        application.setMainMenu(m_mainMenu.get());

    // A false result means that the user has been told and the quit has been requested, so
    // start-up has nothing left to do but return. loadLibrary below follows the same rule.
    if (!checkAppSupportFolder())
        return;
    m_activityController = std::make_unique<CVActivityController>();
    // The job services are put in place before the library is loaded. confirmRunningJobs and
    // cancelRunningJobs later find them by kind.
    CVBackgroundJobService::setShared(CVBackgroundJobService::Kind::FileCopies, &CVFileCopyManager::sharedManager());
    CVImportRequestService::install();
    CVDownloadManager::install();
    CVSmartGroupEvaluator::install();
    if (!loadLibrary())
        return;
    // Without an index manager the program cannot go on with this library. The quit is requested
    // inside the call, and the return keeps the rest of start-up from running on.
    if (!CVIndexManager::sharedManager()) {
        quitAppForIndexRebuild();
        return;
    }
    // Asked for here for the sake of creating it; the returned pointer is not needed.
    CVOpenMetaManager::sharedManager();
    // From here on shouldMoveItem and shouldRemoveItem are asked about moves and removals. The
    // destructor clears the delegate again.
    FileManager::defaultManager().setDelegate(this);
    // Runs with the library open, because the upgrade may ask for a full rescan of it, and before
    // the windows are made, so that they start from the upgraded settings.
    setupDefaultPreferences();
    setLibraryController(std::make_unique<CVLibraryController>());

    CVWebPreferences::setSharedURLCache(URLCacheMemoryCapacity, URLCacheDiskCapacity,
                                        QDir(HSExtensions::cacheFolder()).filePath(URLCacheFolderName));
    m_webPreferences = std::make_unique<CVWebPreferences>(HSExtensions::applicationName());
    m_webPreferences->setCacheModel(CVWebPreferences::DocumentBrowserCacheModel);
    m_webPreferences->setAutosaves(true);

    // The provider is given the present library controller and not a way to look it up, so
    // switchToLibrary has to repeat this call for each new controller.
    CVServicesProvider::setServicesProvider(m_libraryController.get());
    CVFileChangeManager::sharedManager();
    // The sync manager takes the sync switch's place and, where the open library syncs, starts its thread.
    CVISyncManager::sharedManager();
    CVThumbnailsManager* thumbnails = CVThumbnailsManager::sharedManager();
    // Both settings must be on: web thumbnails are updated only when thumbnails are generated for
    // items at all.
    if (defaults().boolForKey(QStringLiteral("GenerateWebThumbnails")) &&
        defaults().boolForKey(QStringLiteral("GenerateItemThumbnails")))
        thumbnails->updateWebThumbnails();

    // Even a start with the window hidden asks for it, so that it exists for later steps, such as
    // the import offer, which puts its sheet on it.
    if (defaults().boolForKey(CVHideLibraryWindowAtStartupKey))
        m_libraryController->window();
    else
        m_libraryController->showWindow(nullptr);

    // The shelf controller is made whether or not the shelf is shown, and ShowShelfKey decides
    // just about bringing it to the front. showShelfView and switchToLibrary test the same
    // setting.
    m_shelfController = std::make_unique<CVShelfController>();
    if (defaults().boolForKey(ShowShelfKey))
        m_shelfController->orderFront();
    m_prefsController = std::make_unique<CVPrefsController>(m_softwareUpdater.get());

    // Stores what start-up has changed in the library so far. The save may end in a request to
    // quit, which is why the flag is read right after it.
    CVLibraryManager::sharedManager().saveLibrary();
    if (m_terminationRequested)
        return;
    CVMetadataManager::sharedManager();
    CVTagsManager::sharedManager();
    // Written after the steps that can break off the start, so that a start ended by one of the
    // returns above does not record the new version here.
    defaults().setInteger(CVDefaultPreferences::currentSettingsVersion, CVDefaultPreferences::VersionKey);

    // Sets the check marks once by hand, because the notification observed further down comes only
    // with later changes.
    updateSourceMenuItems();
    installLibraryWindowServices();
    observeImportNotifications();

    // The two are alternatives so that their questions do not pile up. When the import offer is
    // made, declining it, postponing it or finishing its import sheet leads to runStartupAlerts
    // from there.
    if (ZYMImportNeeded(defaults(), *m_predecessorDefaults))
        showZYMImportAlert();
    else
        runStartupAlerts();
    // A quit while a question was up has torn the library down already.
    if (m_terminationRequested)
        return;

    // The list is emptied as it is taken, so the files are handed on once. A single library file
    // is no longer among them, as loadLibrary has removed it to open it.
    const QStringList files = std::exchange(m_filesToImport, {});
    if (!files.isEmpty())
        CVOpenRequests::importFilesDraggedOntoIcon(files);
    // The reply that applicationOpenFiles held back while the program was starting.
    application.replyToOpenOrPrint(Application::OpenReply::Success);
    // The link is moved out before it is opened, so that the member is already clear if opening it
    // leads back here.
    if (m_appLinkToOpen.isValid()) {
        const QUrl link = std::exchange(m_appLinkToOpen, QUrl());
        CVOpenRequests::openLink(link);
    }
    // Set after the waiting files and the waiting link have been passed on. From now on
    // applicationOpenFiles and applicationOpenURLs act at once, and lastWindowDidClose may end the
    // program.
    m_launchFinished = true;

    registerHotKeys();
    CVApplicationActions::linkPrintService();
    CVApplicationActions::registerUserNotifications();
    // The first automatic update check waits for the end of start-up.
    m_softwareUpdater->startAutomaticChecks();
    // The services reach the library window from other programs once it is there; the scripting objects
    // are in place before the program's name is taken, so a script that finds the name finds them too.
    startScripting();
    // Remembered so that the name is given up once, either in applicationWillTerminate or in the
    // destructor.
    m_servicesOffered = CVServicesProvider::registerOnSessionBus();
}

// The handler that comes back is not used: asking for the shared one, which creates it, is the
// whole step.
void CVAppController::installExceptionHandler() { HVNExceptionHandler::sharedHandler(); }

void CVAppController::redirectStandardError()
{
    HVNLogManager& logs = HVNLogManager::sharedManager();
    logs.redirectStandardErrorToFileAtPath(logs.applicationLogFile());
}

bool CVAppController::checkForCrash()
{
    HVNCrashReportController::setCrashReportURL(HVNCrashReportController::crashReportURL());
    return HVNCrashReportController::checkForCrash();
}

// Applies what the settings upgrade reports. The upgrade only returns its wishes; the rescan and
// the update schedule are carried out here, because the objects concerned belong to the running
// program.
void CVAppController::setupDefaultPreferences()
{
    CVDefaultPreferences upgrade;
    const CVDefaultPreferences::Result result = upgrade.setupDefaultPreferences();
    // The flag is set and not overwritten with false, so a wish noted earlier stays.
    if (result.showWhatsNew)
        m_showWhatsNew = true;
    if (result.performFullRescan)
        CVFileChangeManager::sharedManager()->performFullRescan();
    // The schedule is optional: without one the updater keeps the interval and the switch it has.
    // The automatic checks themselves start later, at the end of start-up.
    if (result.softwareUpdateSchedule && m_softwareUpdater) {
        m_softwareUpdater->setAutomaticallyChecksForUpdates(result.softwareUpdateSchedule->automaticallyChecksForUpdates);
        m_softwareUpdater->setUpdateCheckInterval(result.softwareUpdateSchedule->updateCheckInterval);
    }
}

// Replaces the library window's controller and takes ownership of the new one; null is allowed and
// is used in the middle of a library switch. The old controller is destroyed after the change has
// been announced, so observers can still let go of it while it exists, and code that runs in its
// destructor already finds the new value.
void CVAppController::setLibraryController(std::unique_ptr<CVLibraryController> controller)
{
    willChangeValueForKey(QStringLiteral("libraryController"));
    std::unique_ptr<CVLibraryController> old = std::exchange(m_libraryController, std::move(controller));
    didChangeValueForKey(QStringLiteral("libraryController"));
    old.reset();
}

void CVAppController::installLibraryWindowServices()
{
    // Without a library controller this is null, and setting it takes the items pane away from the
    // menus. The delegate belongs to one controller, so this method must run again after each
    // switch.
    CVLibraryItemsController* items = m_libraryController ? m_libraryController->libraryItemsController() : nullptr;
    for (platform::Menu* menu :
         {m_itemsMenu.data(), m_addToGroupMenu.data(), m_openWithMenu.data(), m_labelsMenu.data(), m_ratingsMenu.data()})
        if (menu)
            menu->setDelegate(items);
}

void CVAppController::updateSourceMenuItems()
{
    // Zero stands for the groups view and any other number for the tags view. A stored 0 gives the
    // states 1 and 0, and a stored 1 gives 0 and 1, so exactly one item is checked.
    const bool groups = defaults().integerForKey(VisibleSourceKey) == 0;
    m_showGroupsMenuItem->setState(groups ? 1 : 0);
    m_showTagsMenuItem->setState(groups ? 0 : 1);
}

// Removes each observer before adding it, so a second call leaves one observer per name and no
// notification is handled twice.
void CVAppController::observeImportNotifications()
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, CVLibrarySourceViewDidChangeNotification);
    center.addObserver(this, CVLibrarySourceViewDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { updateSourceMenuItems(); });
    for (const QString& name : importNotificationNames()) {
        center.removeObserver(this, name);
        // The handler captures nothing, as posting the message needs no state of this controller.
        center.addObserver(this, name, nullptr,
                           [](const platform::Notification& notification) { CVApplicationActions::postImportNotification(notification); });
    }
}

// Puts a question through the presenter that the library manager also uses. The answer is written
// to code when the caller wants it; null suits alerts with a single button, where there is nothing
// to choose.
void CVAppController::runModalAlert(const QString& message, const QString& informative, const QStringList& buttons,
                                    qint64* code)
{
    const qint64 answer = m_alertPresenter->runModalAlert({message, informative, buttons});
    if (code)
        *code = answer;
}

// Makes sure the libraries folder exists, with three outcomes: a directory is accepted, a plain
// file in its place ends the program with advice on moving it, and a missing folder is created or
// the error shown. On false the quit has been requested already.
bool CVAppController::checkAppSupportFolder()
{
    const QString path = CVLibraryManager::sharedManager().librariesPath();
    bool isDirectory = false;
    if (FileManager::defaultManager().fileExists(path, &isDirectory)) {
        // fileExists is true for files as well, and a library folder cannot be made where a file
        // has the name, so the kind of entry decides.
        if (isDirectory)
            return true;
        runModalAlert(localized("Corvale cannot create its folder for storing libraries because a file already exists in that location."),
                      platform::formatString(localized("To correct this problem, rename or move the file located at %@ and start Corvale again."), path),
                      {localized("Quit")});
        requestTermination();
        return false;
    }
    platform::Error error;
    if (FileManager::defaultManager().createDirectory(path, true, &error))
        return true;
    runModalAlert(localized("Corvale cannot create its folder for storing libraries."), error.localizedDescription(), {localized("Quit")});
    requestTermination();
    return false;
}

// Finds a library and opens it, from the first source that gives one: a single library file the
// program was started with, the location used last, or the user's choice. switchToLibrary also
// falls back on it when the wanted library does not load. On false the quit has been requested.
bool CVAppController::loadLibrary()
{
    QString path;
    bool resetSelection = false;
    bool openedOnProgram = false;
    // Applies to exactly one file with the library suffix. Two files, even if one of them is a
    // library, stay in the list and are imported at the end of start-up.
    if (m_filesToImport.size() == 1 &&
        QFileInfo(m_filesToImport.first()).suffix() == CVLibraryManager::CVLibraryFileType) {
        path = m_filesToImport.first();
        // Taken off the list so that the library is not also imported into itself later.
        m_filesToImport.clear();
        openedOnProgram = true;
    } else {
        const QByteArray data = defaults().dataForKey(CVLibraryManager::CVLastLibraryLocationKey);
        if (!data.isEmpty()) {
            // A record that can no longer be read or resolved leaves the path empty, which leads
            // to the question further down. The selection is reset only where no location was
            // stored at all.
            if (const std::optional<platform::LinkRecord> record = platform::LinkRecord::fromData(data))
                path = record->resolve();
        } else {
            resetSelection = true;
        }
    }
    // No identifier means that these preferences are new, so a selection stored in the library
    // comes from elsewhere and is dropped. The new one is an upper-case UUID without braces.
    if (defaults().stringForKey(CVPrefsIdentifierKey).isEmpty()) {
        defaults().setObject(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), CVPrefsIdentifierKey);
        resetSelection = true;
    }
    // A library named on the command line that does not exist yet is made there, as long as that makes a
    // new library folder (its folder is missing or empty); anything else missing asks the user.
    const bool makeNamedLibrary = openedOnProgram && !QFileInfo::exists(path) && isNewLibraryFolder(QFileInfo(path).path());
    // Outside the case of a new named library, an empty path, a missing file and a library in the
    // trash all lead to the question. For instance, a last library that has since been thrown away
    // is not opened from the trash, and the user picks another.
    if (!makeNamedLibrary && (path.isEmpty() || !QFileInfo::exists(path) || HSExtensions::isPathInTrash(path))) {
        if (!chooseOrCreateLibrary(&path)) {
            requestTermination();
            return false;
        }
    }
    // The load may succeed and still have led to a request to quit, so both are tested. Asking
    // again does no harm: requestTermination notes a repeated request and does not start a second
    // quit.
    if (!CVLibraryManager::sharedManager().loadLibraryAtPath(path) || m_terminationRequested) {
        requestTermination();
        return false;
    }
    // The selection is stored in the library itself, so it can be cleared only once the library is
    // open.
    if (resetSelection) {
        if (CVLibrary* library = CVLibraryManager::sharedManager().library()) {
            library->setSelectedGroups({});
            library->setSelectedItems({});
        }
    }
    return true;
}

// Returns true only with a path to open or create. Quit, a cancelled panel, a location that is not
// a local file or an empty resulting path all give false, and loadLibrary then ends the program.
bool CVAppController::chooseOrCreateLibrary(QString* libraryPath)
{
    qint64 code = 0;
    runModalAlert(localized("Corvale needs a new library to continue."), localized("Create a new Corvale library or choose an existing one."),
                  {localized("Create..."), localized("Choose..."), localized("Quit")}, &code);
    if (code == platform::Alert::FirstButtonReturn) {
        platform::SavePanel panel;
        panel.setMessage(localized("Choose where to save the new library:"));
        panel.setPrompt(localized("Create"));
        panel.setCanCreateDirectories(true);
        panel.setDirectoryURL(QUrl::fromLocalFile(platform::ApplicationFolders::documents()));
        panel.setNameFieldStringValue(HSExtensions::applicationName());
        if (panel.runModal() != platform::SavePanel::OKButton || !panel.URL().isLocalFile())
            return false;
        *libraryPath = CVLibraryFile::libraryFilePathForLibraryFolder(panel.URL().toLocalFile());
        // The user names a folder, and the library's file path is derived from it. An empty result
        // means that no path could be formed and counts as a failure.
        return !libraryPath->isEmpty();
    }
    if (code == platform::Alert::SecondButtonReturn) {
        platform::OpenPanel panel;
        panel.setMessage(localized("Choose the Corvale Library to open:"));
        panel.setDirectoryURL(QUrl::fromLocalFile(platform::ApplicationFolders::documents()));
        panel.setAllowedFileTypes({CVLibraryManager::CVLibraryFileType});
        panel.setAllowsOtherFileTypes(false);
        // The open panel's result is compared with the save panel's constant, as one OK code
        // serves both.
        if (panel.runModal() != platform::SavePanel::OKButton || !panel.URL().isLocalFile())
            return false;
        *libraryPath = QDir::cleanPath(panel.URL().toLocalFile());
        return true;
    }
    return false;
}

// Tells the user and asks for the quit, but does return. The caller has to leave start-up itself.
void CVAppController::quitAppForIndexRebuild()
{
    runModalAlert(localized("Corvale needs to restart to rebuild its search indexes."), localized("Relaunch Corvale to rebuild its indexes."),
                  {localized("Quit")});
    requestTermination();
}

// The one way for failures to end the program. The first request starts the quit, and later ones
// find the flag set and do nothing more. applicationWillTerminate and saveAndCloseLibraryAtExit
// set both flags themselves, so a failure during the teardown cannot start another quit inside it.
void CVAppController::requestTermination()
{
    // Asked again while the program is already ending (a failed save during the quit sequence, say), the
    // request is only noted.
    const bool first = !m_terminationRequested;
    m_terminationRequested = true;
    if (first && !m_terminating)
        terminateApplication();
}

void CVAppController::lastWindowDidClose()
{
    // Looks at the windows on the next pass of the event loop. A library switch closes one window
    // and shows the next within one call, and checked at once, the moment between the two would
    // look like the last window closing.
    QTimer::singleShot(0, this, [this]() {
        // While the program is starting there may be no window yet, and once a quit is requested a
        // second one is not needed.
        if (!m_launchFinished || m_terminationRequested)
            return;
        // The shelf at the screen edge is no window the user closes: it goes with the program.
        const QWidgetList windows = QApplication::topLevelWidgets();
        // Hidden windows do not count as open, so a window that was closed but still exists does
        // not keep the program running.
        if (std::any_of(windows.begin(), windows.end(), [](QWidget* w) { return w->isVisible() && !qobject_cast<CVShelfWindow*>(w); }))
            return;
        terminateApplication();
    });
}

void CVAppController::terminateApplication() { Application::sharedApplication().terminate(nullptr); }

// Gives the answer that applicationShouldTerminate put off with Later. Both outcomes of closing
// the tabs must end here for a quit, or the application would go on waiting.
void CVAppController::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    Application::sharedApplication().replyToApplicationShouldTerminate(shouldTerminate);
}

// -- Files and links from outside

void CVAppController::applicationOpenFiles(Application& application, const QStringList& paths)
{
    // During start-up the files are collected over any number of calls and no reply is sent;
    // applicationDidFinishLaunching imports them and replies for them.
    if (!m_launchFinished) {
        // Kept for the end of the start-up (a single library file is opened instead of the last one).
        m_filesToImport.append(paths);
        return;
    }
    CVOpenRequests::importFilesDraggedOntoIcon(paths);
    application.replyToOpenOrPrint(Application::OpenReply::Success);
}

void CVAppController::applicationOpenURLs(Application&, const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        if (!m_launchFinished)
            m_appLinkToOpen = url; // a later early link replaces an earlier one
        else
            CVOpenRequests::openLink(url);
    }
}

// -- Quit

bool CVAppController::confirmRunningJobs(const QString& copyMessage, const QString& copyInformative,
                                         const QString& downloadMessage, const QString& downloadInformative,
                                         const QString& confirmTitle, bool cancelWhenConfirmed)
{
    using Kind = CVBackgroundJobService::Kind;
    // The copies are asked about first, then the downloads, each with its own pair of texts. A
    // kind with no running jobs is skipped, so with nothing running the method returns true
    // without a question.
    const std::pair<Kind, std::pair<QString, QString>> questions[] = {
        {Kind::FileCopies, {copyMessage, copyInformative}},
        {Kind::Downloads, {downloadMessage, downloadInformative}},
    };
    for (const auto& [kind, texts] : questions) {
        if (!hasRunningJobs(kind))
            continue;
        qint64 code = 0;
        runModalAlert(texts.first, texts.second, {confirmTitle, localized("Cancel")}, &code);
        if (code != platform::Alert::FirstButtonReturn)
            return false;
        // A library switch passes true, because the jobs work for the library about to go. A quit
        // passes false, since it can still be turned down while tabs close; its jobs are stopped
        // by cancelRunningJobs in applicationWillTerminate.
        if (cancelWhenConfirmed)
            CVBackgroundJobService::shared(kind).cancelAllJobs();
    }
    return true;
}

// Cancel keeps the program running, Now lets it end, and Later puts the answer off until the tabs
// have closed. With two edited tabs, say, the reply is Later, and
// libraryItemsControllerDidCloseAllTabs or its cancelling counterpart sends the real answer
// through replyToApplicationShouldTerminate.
CVAppController::TerminateReply CVAppController::applicationShouldTerminate(Application&)
{
    // Anything but "Quit" keeps the program running (an alert that could not be shown included).
    if (!confirmRunningJobs(localized("Files are being copied. Are you sure you want to quit?"),
                            localized("If you quit now, not all the files will be copied into the library."),
                            localized("Files are being downloaded. Are you sure you want to quit?"),
                            localized("If you quit now, not all the files will be downloaded into the library."), localized("Quit"),
                            false))
        return TerminateReply::Cancel;
    CVLibraryItemsController* items = m_libraryController ? m_libraryController->libraryItemsController() : nullptr;
    // False from canCloseAllTabs is taken to mean that there is no closing of tabs to wait for, so
    // the viewed items are hidden and the answer is given at once. showLibraryManager reads it the
    // same way.
    if (!items || !items->canCloseAllTabs())
        return hideViewedItemsBeforeClosing() ? TerminateReply::Now : TerminateReply::Cancel;
    beginCloseAllTabs(TabCloseForQuit);
    return TerminateReply::Later;
}

bool CVAppController::hideViewedItemsBeforeClosing()
{
    // An encrypted item still viewed in the preview is encrypted again here, with what is typed in it,
    // while its editor still writes to the viewed copy: at the end of a quit an editor would write where
    // the encrypted file is, and a switch would leave the copy behind. One that stays decrypted (its
    // edits could not be saved) keeps the program running on the library it has.
    CVLibraryItemsController* items = m_libraryController ? m_libraryController->libraryItemsController() : nullptr;
    // Without an items pane nothing can be viewed, which counts as success.
    return !items || items->hideAllEncryptedItems();
}

// Starts closing the tabs and returns; the outcome arrives in one of the two handlers, which use
// the context to tell a quit from a library switch. The caller must have checked that there is a
// library controller, as it is used here without a test.
void CVAppController::beginCloseAllTabs(unsigned context)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Drops the observers of an earlier attempt first, since otherwise one notification would
    // reach the handlers twice.
    endCloseAllTabsObservation();
    center.addObserver(this, CVLibraryItemsController::CVLibraryItemsControllerDidCloseAllTabsNotification, nullptr,
                       [this](const platform::Notification& n) { libraryItemsControllerDidCloseAllTabs(n); });
    center.addObserver(this, CVLibraryItemsController::CVLibraryItemsControllerDidCancelCloseAllTabsNotification, nullptr,
                       [this](const platform::Notification& n) { libraryItemsControllerDidCancelCloseAllTabs(n); });
    // The observers, the flag and the context are in place before closeAllTabs is called, because
    // the outcome may be posted while that call is still running.
    m_observingTabClose = true;
    m_tabCloseContext = context;
    m_libraryController->libraryItemsController()->closeAllTabs(this);
}

void CVAppController::endCloseAllTabsObservation()
{
    // With nothing observed this returns at once, so it can be called on every path. It removes
    // just the two tab notifications by name, leaving the import and source view observers alone.
    if (!m_observingTabClose)
        return;
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.removeObserver(this, CVLibraryItemsController::CVLibraryItemsControllerDidCloseAllTabsNotification);
    center.removeObserver(this, CVLibraryItemsController::CVLibraryItemsControllerDidCancelCloseAllTabsNotification);
    m_observingTabClose = false;
}

void CVAppController::libraryItemsControllerDidCloseAllTabs(const platform::Notification&)
{
    // Anything that is not a quit is a library switch. The pending path is taken and cleared
    // together, so it cannot be used for a second switch.
    if (m_tabCloseContext != TabCloseForQuit) {
        endCloseAllTabsObservation();
        const QString path = std::exchange(m_pendingSwitchPath, QString());
        // The items pane is still posting: it belongs to the library window the switch lets go, so the
        // switch waits for the next pass of the event loop.
        if (!path.isEmpty())
            QTimer::singleShot(0, this, [this, path]() {
                // Tested inside the timer because a quit may have been requested between the
                // posting and this pass.
                if (!m_terminationRequested)
                    switchToLibrary(path);
            });
        return;
    }
    // The observation ends before the reply, since a true reply lets the application go on to end
    // the program. The viewed items are hidden after the tabs have closed, and a failure there
    // turns the quit down.
    endCloseAllTabsObservation();
    replyToApplicationShouldTerminate(hideViewedItemsBeforeClosing());
}

void CVAppController::libraryItemsControllerDidCancelCloseAllTabs(const platform::Notification&)
{
    // A quit needs its answer even when it is refused. A switch has nobody waiting, so forgetting
    // the pending path is enough to stay with the present library.
    if (m_tabCloseContext == TabCloseForQuit)
        replyToApplicationShouldTerminate(false);
    m_pendingSwitchPath.clear();
    endCloseAllTabsObservation();
}

// Used on the ordinary way out only; saveAndCloseLibraryAtExit leaves it out because waiting for
// jobs would run the event loop.
void CVAppController::cancelRunningJobs()
{
    // Jobs the user agreed to stop are cancelled and waited for before anything is torn down; a cancelled
    // job removes the file it had only partly written.
    CVBackgroundJobService::shared(CVBackgroundJobService::Kind::FileCopies).cancelAllJobs();
    CVBackgroundJobService::shared(CVBackgroundJobService::Kind::Downloads).cancelAllJobs();
}

// The caller says whether a library is open, because the imports folder belongs to the library and
// is added to the list only then.
void CVAppController::removeTemporaryFolders(bool libraryOpen)
{
    FileManager& files = FileManager::defaultManager();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    QStringList folders{HSExtensions::temporaryDirectoryForApplication(), manager.tempFolderPath()};
    if (libraryOpen)
        folders.append(manager.libraryImportsFolderPath());
    // An empty path stands for a folder that is not set and is skipped, as is one that was never
    // created. The result of the removal is not looked at, so a leftover does not hold up the
    // quit.
    for (const QString& folder : folders)
        if (!folder.isEmpty() && files.fileExists(folder))
            files.removeItem(folder);
}

// The teardown once a quit is settled, in an order that matters: first the session bus, then the
// jobs, then the shelf and the window with their unsaved edits, and the library last, because all
// of those still read from it or write to it.
void CVAppController::applicationWillTerminate(Application&)
{
    // The flag is cleared as it is read, so that the destructor does not give up the name a second
    // time.
    if (std::exchange(m_servicesOffered, false))
        CVServicesProvider::unregisterFromSessionBus();
    if (m_scripting)
        m_scripting->unregisterFromSessionBus();
    // Both flags are set before anything is torn down. Waiting callbacks then see that the program
    // is ending, and a failed save cannot start another quit through requestTermination.
    m_terminating = true;
    m_terminationRequested = true;
    cancelRunningJobs();
    endCloseAllTabsObservation();
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const bool libraryOpen = manager.library() != nullptr;
    // The program's private temporary folder goes whether or not a library was opened.
    removeTemporaryFolders(libraryOpen);
    if (!libraryOpen)
        return;
    if (m_shelfController) {
        m_shelfController->saveDocument(nullptr);
        // The shelf goes before the library does: its drop list asks the library's groups for
        // their rows whenever its outline lays out, as it does when its window is taken apart.
        m_shelfController.reset();
    }
    // An edit still open in the info panel is written to the library now, while there is one to
    // write to and before the save.
    if (m_libraryController)
        m_libraryController->libraryItemsController()->commitInfoEditing();
    // Asked again because saving the shelf or committing an edit may have changed what is open.
    if (!manager.library())
        return;
    finishLibraryForClosing();
    // The window closes before the library it shows, and after the clean-up, whose changes the
    // save that follows stores.
    if (m_libraryController)
        m_libraryController->close();
    saveAndCloseLibraryForTermination();
}

// The short way out for when the window system ends the program. It shares the clean-up and the
// save with the ordinary quit, but leaves the jobs, the shelf and the windows alone and lets go of
// the store by itself.
void CVAppController::saveAndCloseLibraryAtExit()
{
    m_terminating = true;
    m_terminationRequested = true;
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const bool libraryOpen = manager.library() != nullptr;
    removeTemporaryFolders(libraryOpen);
    if (!libraryOpen)
        return;
    // Nothing here may run the event loop (waiting for background work would): the window system
    // that ended the program would end it again, halfway.
    finishLibraryForClosing();
    // After a failed save neither the lock file nor the store is touched, the same rule as in
    // saveAndCloseLibraryForTermination.
    if (!manager.saveLibrary())
        return;
    manager.saveLibraryMetadata();
    // Removed by hand here, because saveAndCloseLibrary, which does it on the ordinary way out, is
    // not called.
    manager.removeLockFile();
    // The store closes (its log checkpointed, one file again at rest); the objects in memory are left
    // to the process's end, as letting them go would tell windows that can no longer draw.
    if (const std::shared_ptr<platform::PersistentStoreCoordinator> coordinator = manager.persistentStoreCoordinator())
        for (platform::PersistentStore* store : coordinator->persistentStores())
            coordinator->removePersistentStore(store);
}

// Clean-up shared by both ways of ending the program. It changes the library, so it must run while
// the library is open and before the save; both callers save afterwards.
void CVAppController::finishLibraryForClosing()
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    manager.cleanupTags();
    manager.cleanupPlaceholderItems();
    // The file change data is written before the manager is told that the library is closing.
    CVFileChangeManager::sharedManager()->saveFileChangeMetadata();
    CVFileChangeManager::sharedManager()->libraryWillClose();
    // There may be no index manager, as when start-up broke off because the indexes have to be
    // rebuilt.
    if (CVIndexManager* indexes = CVIndexManager::sharedManager())
        indexes->closeIndexes();
}

void CVAppController::saveAndCloseLibraryForTermination()
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // If the library cannot be saved it is not closed either, and the metadata stays as it was.
    if (!manager.saveLibrary())
        return;
    manager.saveLibraryMetadata();
    // Closing removes the lock file and lets the store go, so that it is one file again at rest.
    manager.saveAndCloseLibrary();
}

// -- Libraries

void CVAppController::showLibraryManager(QObject*)
{
    // Empty when the panel was cancelled or nothing was selected in it; in both cases the present
    // library stays open and no question about jobs is asked.
    const QString path = runLibrarySwitcherPanel();
    if (path.isEmpty())
        return;
    if (!confirmRunningJobs(localized("Files are being copied. Are you sure you want to switch libraries?"),
                            localized("If you switch now, not all the files will be copied into the library."),
                            localized("Files are being downloaded. Are you sure you want to switch libraries?"),
                            localized("If you switch now, not all the files will be downloaded into the library."), localized("Switch"),
                            true))
        return;
    CVLibraryItemsController* items = m_libraryController ? m_libraryController->libraryItemsController() : nullptr;
    if (items && items->canCloseAllTabs()) {
        // Stored before the closing starts, because libraryItemsControllerDidCloseAllTabs takes
        // the path from here and may be called before beginCloseAllTabs returns.
        m_pendingSwitchPath = path;
        beginCloseAllTabs(TabCloseForLibrarySwitch);
        return;
    }
    switchToLibrary(path);
}

QString CVAppController::runLibrarySwitcherPanel()
{
    // Made on first use and kept, so later calls show the same panel again.
    if (!m_librarySwitcherPanel)
        m_librarySwitcherPanel = std::make_unique<CVLibraryManagerPanel>();
    if (m_librarySwitcherPanel->runModal() != CVLibraryManagerPanel::SwitchLibraryCode)
        return QString();
    CVLibraryFile* library = m_librarySwitcherPanel->selectedLibrary();
    return library ? library->path() : QString();
}

// Replaces the open library in three stages: the windows on the old one are closed, the library is
// saved and closed, and the new one is loaded and gets a new library controller. It must not run
// inside a notification or a sheet callback of the old window, because that window's controller is
// destroyed here; the callers put it off with a zero timer in those cases.
bool CVAppController::switchToLibrary(const QString& libraryPath)
{
    // Comes before any change, so a refusal leaves the old library and its window as they were.
    if (!hideViewedItemsBeforeClosing())
        return false;
    m_appDidCrashLastTime = false;
    if (m_libraryController) {
        // Writes a half-finished edit in the info panel to the old library before its window
        // closes.
        m_libraryController->libraryItemsController()->commitInfoEditing();
        m_libraryController->close();
    }
    // The controller goes before its library is closed, and observers of the key see null until
    // the new one is set.
    setLibraryController(nullptr);
    if (m_activityController)
        m_activityController->close();
    if (m_shelfController)
        m_shelfController->close();
    // Posted while the old library is still loaded, so observers can finish their work with it.
    // The matching notification comes once the new window is up.
    NotificationCenter::defaultCenter().postNotificationName(CVActiveLibraryWillChangeNotification, nullptr);

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    manager.saveLibraryMetadata();
    if (!manager.saveAndCloseLibrary())
        return false;
    // When the wanted library does not load, loadLibrary tries the last stored location and then
    // asks the user, so the program is not left without a library while there is a choice. It is
    // not tried if the failed load has already asked for a quit.
    if (!manager.loadLibraryAtPath(libraryPath)) {
        if (m_terminationRequested || !loadLibrary())
            return false;
    }
    setLibraryController(std::make_unique<CVLibraryController>());
    m_libraryController->showWindow(nullptr);
    // The provider and the menu delegates still refer to the controller that was destroyed, so
    // both are set again, as at start-up.
    CVServicesProvider::setServicesProvider(m_libraryController.get());
    installLibraryWindowServices();
    NotificationCenter::defaultCenter().postNotificationName(CVActiveLibraryDidChangeNotification, nullptr);
    // The shelf was closed and not destroyed above, so the same controller comes back to the front
    // if the setting asks for it.
    if (defaults().boolForKey(ShowShelfKey) && m_shelfController)
        m_shelfController->orderFront();
    // The tags question may have been held back because the earlier library had no tagged items;
    // the new one is looked at afresh.
    runStartupAlerts();
    return true;
}

void CVAppController::runStartupAlerts()
{
    if (!m_showWhatsNew)
        return;
    // The question is about the tags there are: over a library that holds no tagged item (a new one) it
    // has nothing to ask, and it waits for a library that has them.
    const CVLibrary* library = CVLibraryManager::sharedManager().library();
    const QList<CVTag*> tags = library ? library->tags() : QList<CVTag*>();
    // None of an empty list also holds, so having no library or no tags ends here as well. Two
    // tags with 0 items each ask nothing, while one tag with 3 items is enough for the question.
    if (std::none_of(tags.begin(), tags.end(), [](const CVTag* tag) { return tag->countOfItems() > 0; }))
        return;
    qint64 code = 0;
    runModalAlert(localized("Export tags to OpenMeta."),
                  platform::formatString(QStringLiteral("%@\n\n%@"),
                                         localized("Corvale 2.4 can now work with OpenMeta tags. OpenMeta is a system for sharing tags and other metadata between applications."),
                                         localized("Would you like Corvale to export your existing tags to OpenMeta? Your existing tags will be preserved.")),
                  {localized("Export Tags"), localized("Don't Export")}, &code);
    // Anything but the first button, including an alert that gave no answer, leaves the setting as
    // it is.
    if (code == platform::Alert::FirstButtonReturn) {
        // Switching the setting on exports the library; when it was on already, the answer asks for it.
        const bool wasExporting = defaults().boolForKey(CVExportOpenMetaTagsKey);
        defaults().setBool(true, CVExportOpenMetaTagsKey);
        if (wasExporting)
            CVOpenMetaManager::sharedManager()->updateAllItems();
    }
}

// -- The predecessor-library offer

bool CVAppController::ZYMImportNeeded(const UserDefaults& settings, const UserDefaults& predecessor)
{
    // Set by "Don't Import" and by a finished import, but not by "Import Later", so a postponed
    // offer is made again.
    if (settings.boolForKey(CVZYMUpgradeImportPerformedKey))
        return false;
    // The first importable version itself qualifies, as does anything above it; a lower number
    // means no offer.
    return predecessor.integerForKey(ZYMVersionKey) >= FirstImportableZYMVersion;
}

// Replaces the settings that the import offer reads and takes ownership of them. Null goes back to
// the predecessor's real settings domain.
void CVAppController::setPredecessorDefaults(std::unique_ptr<UserDefaults> predecessor)
{
    m_predecessorDefaults = predecessor ? std::move(predecessor)
                                        : UserDefaults::foreignDomain(CVDefaultPreferences::PredecessorDomain);
}

void CVAppController::showZYMImportAlert()
{
    const UserDefaults& predecessor = *m_predecessorDefaults;
    const QString custom = predecessor.stringForKey(CustomFilesLocationKey);
    QString folder;
    // The custom folder is used only if its switch is on, a path is given and the library file is
    // really in it. A custom path left over from a removed folder therefore falls back to the
    // standard place in the home folder.
    if (predecessor.boolForKey(UseCustomFilesLocationKey) && !custom.isEmpty() &&
        QFileInfo(QDir(custom).filePath(QStringLiteral("ZYM Library"))).exists())
        folder = custom;
    else
        folder = QDir::home().filePath(QStringLiteral("Library/ZYM Files"));
    // With no library file in the chosen folder there is nothing to import and no sheet is shown.
    if (!QFileInfo(QDir(folder).filePath(QStringLiteral("ZYM Library"))).exists())
        return;

    // Shared because the sheet outlives this method: the handler holds a copy, which keeps the
    // alert in existence until it has been answered.
    auto alert = std::make_shared<platform::Alert>();
    alert->setMessageText(localized("Welcome to Corvale"));
    alert->setInformativeText(platform::formatString(
        QStringLiteral("%@\n\n%@\n\n%@"),
        localized("Corvale is a major upgrade to ZYM that uses a new format for its library and note files. ZYM libraries must be imported to work with this new version."),
        localized("Corvale will make copies of the original files. You can choose to move the originals to the Trash once the import has completed."),
        localized("ZYM libraries can be imported at any time by choosing File > Import > Import ZYM Library from the menu.")));
    // The order of adding decides the return codes: Import is the first button, Don't Import the
    // second and Import Later the third, and ZYMLibraryImportAlertDidEnd relies on this.
    alert->addButtonWithTitle(localized("Import"));
    alert->addButtonWithTitle(localized("Don't Import"));
    alert->addButtonWithTitle(localized("Import Later"));
    platform::Window* window = m_libraryController ? m_libraryController->window() : nullptr;
    // The folder travels as the sheet's context and comes back to the handler as a variant, so the
    // answer applies to the folder that was found when the question was put.
    alert->beginSheetModalForWindow(
        window,
        [this, alert](platform::Alert*, qint64 returnCode, const QVariant& context) {
            ZYMLibraryImportAlertDidEnd(returnCode, context.toString());
        },
        folder);
}

void CVAppController::ZYMLibraryImportAlertDidEnd(qint64 returnCode, const QString& predecessorFolder)
{
    const UserDefaults& predecessor = *m_predecessorDefaults;
    // A library from the custom folder first gets a panel asking where to import it, while one
    // from the standard folder goes straight to the import sheet. The folders are compared as
    // plain text, which works because the path was taken unchanged from the same setting.
    if (returnCode == platform::Alert::FirstButtonReturn) {
        if (predecessor.boolForKey(UseCustomFilesLocationKey) &&
            predecessor.stringForKey(CustomFilesLocationKey) == predecessorFolder) {
            showImportCustomZYMLibraryAlertForZYMLibraryFolder(predecessorFolder);
            return;
        }
        showZYMImportSheet(predecessorFolder);
    } else if (returnCode == platform::Alert::SecondButtonReturn) {
        runStartupAlerts();
        // Records the refusal, so ZYMImportNeeded makes no further offer.
        defaults().setBool(true, CVZYMUpgradeImportPerformedKey);
    } else if (returnCode == platform::Alert::ThirdButtonReturn) {
        // Nothing is recorded here, which is what brings the offer back at the next start.
        runStartupAlerts();
    }
}

void CVAppController::showZYMImportSheet(const QString& predecessorFolder)
{
    platform::Window* window = m_libraryController ? m_libraryController->window() : nullptr;
    // The offer counts as answered only once an import has finished: after a cancel or a failure it
    // comes again at the next start.
    CVZYMImportPanel::sharedImportPanel().showImportSheetOnWindow(
        window, QDir(predecessorFolder).filePath(QStringLiteral("ZYM Library")), [this](qint64 code) {
            // Code 1 is the one outcome that counts as a finished import. The start-up alerts
            // follow in every case, as the sheet is out of the way by then.
            if (code == 1)
                defaults().setBool(true, CVZYMUpgradeImportPerformedKey);
            runStartupAlerts();
        });
}

void CVAppController::showImportCustomZYMLibraryAlertForZYMLibraryFolder(const QString& predecessorFolder)
{
    platform::Window* window = m_libraryController ? m_libraryController->window() : nullptr;
    // The folder is captured by value: the callback runs after this method has returned, when the
    // caller's string may be gone.
    customImportPanel()->showSheetOnWindow(window, predecessorFolder, [this, predecessorFolder](int code) {
        customZYMLibraryImportPanelDidEnd(code, predecessorFolder);
    });
}

// Made on first use and kept, because customZYMLibraryImportPanelDidEnd reads the chosen location
// from the same panel after its sheet has ended.
CVZYMCustomLibraryImportPanel* CVAppController::customImportPanel()
{
    if (!m_customImportPanel)
        m_customImportPanel = std::make_unique<CVZYMCustomLibraryImportPanel>();
    return m_customImportPanel.get();
}

void CVAppController::customZYMLibraryImportPanelDidEnd(int returnCode, const QString& predecessorFolder)
{
    if (returnCode != 1)
        return;
    // Context 1 means a library at the panel's custom location; with any other choice the import
    // goes into the open library.
    if (m_customImportPanel->importLocationContext() == 1) {
        const QString path = CVLibraryFile::libraryFilePathForLibraryFolder(m_customImportPanel->customLocation());
        if (path.isEmpty())
            return;
        // If the chosen location is the library already open, no switch is needed and the import
        // starts right away below.
        if (path != CVLibraryManager::sharedManager().libraryFilename()) {
            // The sheet is still ending on the library window the switch lets go: the switch, and the
            // import into the new library, come at the next pass of the event loop.
            QTimer::singleShot(0, this, [this, path, predecessorFolder]() {
                // The import sheet is asked for only after a successful switch, and
                // showZYMImportSheet looks up the window then, so it appears on the new library's
                // window.
                if (!m_terminationRequested && switchToLibrary(path))
                    showZYMImportSheet(predecessorFolder);
            });
            return;
        }
    }
    showZYMImportSheet(predecessorFolder);
}

// -- The library folder guard

bool CVAppController::shouldMoveItem(FileManager&, const QString& sourcePath, const QString& destinationPath)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const QString folder = manager.libraryFolderPath();
    // Without an open library or a library folder there is nothing to guard, so the move is
    // allowed.
    if (!manager.library() || folder.isEmpty())
        return true;
    // The library's backup copy has ".old" added to the whole file name, and moves from or to it
    // are allowed before the folder test, which could otherwise stop them.
    const QString backup = manager.libraryFilename() + QStringLiteral(".old");
    if (QDir::cleanPath(sourcePath) == QDir::cleanPath(backup) || QDir::cleanPath(destinationPath) == QDir::cleanPath(backup))
        return true;
    // Allows a move from outside the library folder or from deeper inside one of its own folders.
    // If the library is in "/Lib" and its one listed folder is "/Lib/Notes", then
    // "/Lib/Notes/a.txt" may move, while "/Lib/Notes" itself and "/Lib/x" may not.
    if (!HSExtensions::pathHasPrefix(sourcePath, folder) || isStrictlyInsideLibraryFolders(sourcePath, manager))
        return true;
    // A refusal shows up in the log only; the user is not asked.
    logLine(platform::formatString("CVFileDeletionException: Attempt to move file at path: %@", sourcePath));
    return false;
}

bool CVAppController::shouldRemoveItem(FileManager&, const QString& path)
{
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    const QString folder = manager.libraryFolderPath();
    const QFileInfo info(path);
    // The guard covers real folders. Plain files pass, and so do links: isDir follows a link to
    // its target, so the link test is needed to let the link itself be removed.
    if (!manager.library() || folder.isEmpty() || !info.isDir() || info.isSymLink())
        return true;
    // The same rule as for moves: the contents of the library's own folders may go, the folders
    // themselves may not.
    if (!HSExtensions::pathHasPrefix(path, folder) || isStrictlyInsideLibraryFolders(path, manager))
        return true;
    logLine(platform::formatString("CVFileDeletionException: Attempt to delete file at path: %@", path));
    return false;
}

// -- Hot keys

void CVAppController::registerHotKeys()
{
    const QStringList registered = CVApplicationActions::registerHotKeys([this](const QString& action) {
        // "importHotKeyActivate:" names the method importHotKeyActivate(QObject*).
        const QByteArray method = action.left(action.indexOf(QLatin1Char(':'))).toLatin1();
        // The method is looked up by name at the moment the key is pressed. Renaming one of the
        // hot key methods without its action text still compiles, but the key would then do
        // nothing.
        QMetaObject::invokeMethod(this, method.constData(), Q_ARG(QObject*, nullptr));
    });
    // One registered key is enough to make the destructor unregister them; if none could be
    // registered there is nothing to undo.
    m_hotKeysRegistered = !registered.isEmpty();
}

void CVAppController::startScripting()
{
    // A second call keeps the model that is already registered.
    if (m_scripting)
        return;
    m_scripting = std::make_unique<CVScriptingModel>();
    // The selection is the library window's: the target items of its items pane, the groups of its list.
    m_scripting->setSelectedItemsSource([this] {
        // The member is read at each request, so scripts follow a library switch and get an empty
        // list while there is no library window.
        return m_libraryController ? m_libraryController->libraryItemsController()->targetItems() : QList<CVItem*>();
    });
    m_scripting->setSelectedGroupsSource([this] {
        CVSourceController* source = m_libraryController ? m_libraryController->sourceController() : nullptr;
        return source ? source->selectedGroups() : QList<CVGroup*>();
    });
    // Registered after the selection sources are set, so the first request from outside already
    // finds them.
    m_scripting->registerOnSessionBus();
    // A script import whose options the shelf is to show goes to the shelf's import view.
    CVScriptImportManager::sharedManager().setShelfImportHandler([this](const std::shared_ptr<CVImportInfo>& info) {
        // Without a shelf the import runs directly with the options it came with, so the script's
        // request is not lost.
        if (m_shelfController)
            m_shelfController->showImportViewWithImportInfo(info);
        else
            info->performImport();
    });
}

void CVAppController::importHotKeyActivate(QObject*)
{
    CVScriptImportManager::sharedManager().performImport();
}

// Shared by the shelf's hot keys. The view is the name of a method of the shelf controller, called
// by name with a null sender. With viewFirst the view is called before the shelf comes forward,
// which lets a view that closes the shelf leave the focus where it was.
void CVAppController::showShelfView(const char* view, bool viewFirst)
{
    // With the shelf switched off in the settings the keys do nothing, even though they stay
    // registered.
    if (!defaults().boolForKey(ShowShelfKey) || !m_shelfController)
        return;
    if (viewFirst) {
        QMetaObject::invokeMethod(m_shelfController.get(), view, Q_ARG(QObject*, nullptr));
        // The key closed the shelf and gave the focus back to the program that had it: it stays there.
        if (!m_shelfController->window()->tabOpen())
            return;
    }
    Application::sharedApplication().activateIgnoringOtherApps(true);
    m_shelfController->makeKeyAndOrderFront();
    // In the ordinary order the program is activated and the shelf brought forward first, so the
    // view is shown in a shelf that already has the keyboard.
    if (!viewFirst)
        QMetaObject::invokeMethod(m_shelfController.get(), view, Q_ARG(QObject*, nullptr));
}

void CVAppController::shelfLibraryHotKeyActivate(QObject*) { showShelfView("showLibraryView", false); }

void CVAppController::shelfFindHotKeyActivate(QObject*) { showShelfView("showLibraryViewAndFind", false); }

void CVAppController::shelfFavoritesHotKeyActivate(QObject*) { showShelfView("showFavoritesView", false); }

// The one key that asks for the view first: showNoteView may close the shelf, and the program must
// then not be brought to the front.
void CVAppController::shelfNoteHotKeyActivate(QObject*) { showShelfView("showNoteView", true); }
