/*
 * Runs the shelf as a small state machine over m_content: hot keys, drags and import requests
 * choose a content first and open the tab afterwards, and the closing callback puts Browse back.
 * window() builds the window on first use, so paths that must not create one test m_window
 * instead. A non-null m_browseModeFrame means the window has been given over to the drop list and
 * this browse frame is still to be restored. The tab closes by itself on loss of focus, subject to
 * shouldCloseTabAutomatically, or by a timer once a drag has ended.
 */
#include "shelf/CVShelfController.h"

#include "exchange/CVImportInfo.h"
#include "model/CVGroupPasteboard.h"
#include "model/CVItem.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/DesktopWindowHints.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "shelf/CVShelfImportController.h"
#include "shelf/CVShelfPaneAdapters.h"
#include "shelf/CVShelfResizeView.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

using platform::DragOperation::Copy;
using platform::DragOperation::Generic;
using platform::DragOperation::Link;
using platform::DragOperation::Move;
using platform::DragOperation::None;

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

// The static inside the function is built on first use, so a setter may run before any controller
// exists. It starts empty, and callers test it before calling. The three accessors below work the
// same way.
CVShelfController::BrowsePanesFactory& browseFactory()
{
    static CVShelfController::BrowsePanesFactory factory;
    return factory;
}

CVShelfController::DropListFactory& dropListFactory()
{
    static CVShelfController::DropListFactory factory;
    return factory;
}

CVShelfController::DragOperationRule& dragRule()
{
    static CVShelfController::DragOperationRule rule;
    return rule;
}

CVShelfController::FocusHandler& focusHandler()
{
    static CVShelfController::FocusHandler handler;
    return handler;
}

// Each function of the handler is replaced on its own: one left empty falls back to the desktop
// call, even when the other two are set.
quint32 activeWindow()
{
    if (focusHandler().activeWindow)
        return focusHandler().activeWindow();
    return platform::DesktopWindowHints::activeWindow();
}

bool isOwnWindow(quint32 window)
{
    if (focusHandler().isOwnWindow)
        return focusHandler().isOwnWindow(window);
    return platform::DesktopWindowHints::windowProcess(window) == QCoreApplication::applicationPid();
}

void activate(quint32 window)
{
    if (focusHandler().activate)
        focusHandler().activate(window);
    else
        platform::DesktopWindowHints::activateWindow(window);
}

// The types the drop list takes when there is no drop list: the shelf's marker, the library's own forms,
// files and promised files.
QStringList standardDragTypes()
{
    return {CVShelfController::CVShelfItemsPboardType, CVGroupPasteboard::CVGroupPboardType, CVItem::CVItemsPboardType,
            CVGroupPasteboard::CVItemLinkPboardType, CVGroupPasteboard::CVGroupsPboardType, platform::PasteboardType::FileNames,
            platform::PasteboardType::FilesPromise};
}

// The library group's operation for a drag restricted to types.
unsigned libraryGroupOperation(const platform::Pasteboard& pasteboard, const QStringList& types)
{
    // An installed rule decides alone. The file check below applies only without one, and then the
    // names must be both asked for and present in the drag.
    if (dragRule())
        return dragRule()(pasteboard, types);
    if (!types.contains(platform::PasteboardType::FileNames) || !pasteboard.types().contains(platform::PasteboardType::FileNames))
        return None;
    // The model's rule works on a Contents value, so the names are repacked as its one type. Other
    // types in the drag cannot influence the answer.
    CVGroupPasteboard::Contents contents;
    contents.types = {CVGroupPasteboard::FilenamesPboardType};
    contents.data.insert(CVGroupPasteboard::FilenamesPboardType, QVariant(pasteboard.fileNames()));
    return unsigned(CVGroupPasteboard::dragOperation(contents, {CVGroupPasteboard::FilenamesPboardType}));
}

// Copy, link or move for files by "DefaultFileImportAction" and what the source allows; link stands for
// copy where the group takes no links.
unsigned fileOperation(qint64 preference, unsigned allowed, unsigned groupOperation)
{
    // groupOperation matters only here; it does not limit copy or move. With preference 1, a
    // source allowing copy and link, and a group answering Copy alone, the link branch is taken
    // and returns Copy.
    const unsigned link = (groupOperation & Link) ? Link : Copy;
    const bool canCopy = allowed & Copy;
    const bool canLink = allowed & Link;
    // Generic counts as permission to move, so a source offering only Generic gets Move.
    const bool canMove = allowed & (Generic | Move);
    // The preference sets an order of fallbacks, not a demand: 0 tries copy, link, move; 1 tries
    // link, copy, move; any other value tries move, copy, link. With 2 and a source allowing copy
    // and link, the result is Copy.
    if (preference == 0) {
        if (canCopy)
            return Copy;
        if (canLink)
            return link;
        return canMove ? Move : None;
    }
    if (preference == 1) {
        if (canLink)
            return link;
        if (canCopy)
            return Copy;
        return canMove ? Move : None;
    }
    if (canMove)
        return Move;
    if (canCopy)
        return Copy;
    return canLink ? link : None;
}

} // namespace

// The two factories are read once, in the constructor, so they must be set before the controller
// is made. The drag rule and the focus handler are read at each use and take effect at once.
void CVShelfController::setBrowsePanesFactory(BrowsePanesFactory factory) { browseFactory() = std::move(factory); }
void CVShelfController::setDropListFactory(DropListFactory factory) { dropListFactory() = std::move(factory); }
void CVShelfController::setLibraryGroupDragOperation(DragOperationRule rule) { dragRule() = std::move(rule); }
void CVShelfController::setFocusHandler(FocusHandler handler) { focusHandler() = std::move(handler); }

CVShelfController::CVShelfController()
{
    // A factory that answers null leaves the member null; the default panes do not step in. This
    // is why m_browse and m_dropList are tested wherever they are used.
    m_browse = browseFactory() ? browseFactory()() : CVShelfPaneAdapters::makeBrowsePanes();
    m_dropList = dropListFactory() ? dropListFactory()() : CVShelfPaneAdapters::makeDropList();
    m_importController = std::make_unique<CVShelfImportController>();
    m_importController->setShelfController(this);
    // "ShowShelf" on: the window lays itself out and comes forward (without the keyboard); off: it goes.
    m_observers.push_back(std::make_unique<platform::FunctionObserver>(
        &defaults(), CVShelfWindow::ShowShelfKey, platform::ObservingOption::New,
        [this](const QString&, platform::Object*, const platform::KeyValueChange&) {
            // The setting is read afresh instead of taken from the change. Switching on creates
            // the window if needed, while switching off leaves an unloaded shelf unloaded.
            if (defaults().boolForKey(CVShelfWindow::ShowShelfKey)) {
                window()->positionWindowWithAnimation(false);
                orderFront();
            } else if (m_window) {
                orderOut();
            }
        }));
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // All four are registered under this, so the single removeObserver in the destructor drops
    // them together. Their lambdas hold a bare this and must not outlive it.
    center.addObserver(this, platform::Application::DidResignActiveNotification, nullptr,
                       [this](const platform::Notification&) { applicationDidResignActive(); });
    center.addObserver(this, platform::Application::WillTerminateNotification, nullptr,
                       [this](const platform::Notification&) { applicationWillTerminate(); });
    center.addObserver(this, CVShelfDragOperationDidStartNotification, nullptr,
                       [this](const platform::Notification& note) { shelfDragOperationDidStart(note); });
    center.addObserver(this, CVShelfDragOperationDidEndNotification, nullptr,
                       [this](const platform::Notification& note) { shelfDragOperationDidEnd(note); });
}

CVShelfController::~CVShelfController()
{
    // Notifications, observers and the timer go first, so none of them can call in while the
    // window is being taken apart.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_observers.clear();
    invalidateCloseTimer();
    if (m_window) {
        // The delegates are cut so that destroying the window cannot call back into a
        // half-destroyed controller.
        m_window->setDelegate(nullptr);
        m_window->setShelfDelegate(nullptr);
        if (CVShelfView* view = m_window->shelfView()) {
            view->setDelegate(nullptr);
            view->tabControl()->setDelegate(nullptr);
            // The view shown may come from the panes, the drop list or the import controller, so
            // it is detached before the window goes.
            view->setContentView(nullptr);
        }
    }
    // Done by hand because m_window is declared first and would otherwise be destroyed last, after
    // the objects whose views it shows.
    m_window.reset();
}

CVShelfWindow* CVShelfController::window()
{
    if (!m_window)
        loadWindow();
    return m_window.get();
}

QSizeF CVShelfController::restoredSize(const QSizeF& current)
{
    // Width and height are judged separately. With DefaultSize as current, an accepted width of
    // 400 beside a height below the minimum gives 400 by 600.
    QSizeF size = current;
    const double height = defaults().floatForKey(ShelfHeightKey);
    const double width = defaults().floatForKey(ShelfWidthKey);
    if (height >= CVShelfGeometry::MinShelfHeight)
        size.setHeight(height);
    if (width >= CVShelfGeometry::MinShelfWidth)
        size.setWidth(width);
    return size;
}

void CVShelfController::loadWindow()
{
    const QSizeF size = restoredSize(DefaultSize);
    // Assigned before the remaining steps because setContent calls window(), which would start
    // loading again while m_window is null.
    m_window = std::make_unique<CVShelfWindow>(QRectF(QPointF(0, 0), size));
    m_window->setDelegate(this);
    m_window->setShelfDelegate(this);
    CVShelfView* view = m_window->shelfView();
    view->setDelegate(this);
    view->tabControl()->setDelegate(this);
    // The action may be run after the window is gone; the QPointer is null by then and the click
    // does nothing.
    QPointer<CVShelfWindow> shelfWindow(m_window.get());
    view->tabControl()->setAction([shelfWindow] {
        if (shelfWindow)
            shelfWindow->tabClicked(nullptr);
    });
    // The context is built anew at each request, so a changed edge, tab position or docking is
    // picked up. Without a docking, visibleHeight keeps its initial value.
    view->resizeView()->setContextProvider([this] {
        CVShelfResizeView::Context context;
        context.edge = CVShelfWindow::screenEdge();
        context.tabPosition = defaults().integerForKey(CVShelfWindow::ShelfTabPositionKey);
        if (const std::optional<CVShelfGeometry::Docking> docking = CVShelfWindow::currentDocking())
            context.visibleHeight = docking->referenceVisible.height();
        context.setWindowFrame = [this](const QRectF& wanted) {
            if (m_window)
                m_window->setFrame(m_window->windowFrameForFrame(wanted), true);
        };
        return context;
    });
    // dragOperationForDraggingInfo matches against this same list. Change both together, or drags
    // will be announced for types it does not know.
    const QStringList types = m_dropList ? m_dropList->groupsDragTypes() : standardDragTypes();
    view->registerForDraggedTypes(types);
    view->tabControl()->registerForDraggedTypes(types);
    if (m_browse)
        m_browse->setShelfWindow(m_window.get());
    if (m_dropList)
        m_dropList->setShelfController(this);
    setContent(Content::Browse);
    // Closed at the start, at its docked place.
    m_window->setFrame(m_window->windowFrameForFrame(m_window->frame()), false);
    view->updateLayout();
}

void CVShelfController::setContent(Content content)
{
    // Set before the view is swapped, as the callbacks decide by m_content. Calling this also
    // loads the window when there is none yet.
    m_content = content;
    CVShelfView* view = window()->shelfView();
    platform::View* contentView = nullptr;
    switch (content) {
    case Content::Browse:
        if (m_browse)
            contentView = m_browse->view();
        else {
            if (!m_emptyBrowseView)
                m_emptyBrowseView = new platform::View();
            contentView = m_emptyBrowseView;
        }
        break;
    case Content::DropList:
        if (m_dropList)
            contentView = m_dropList->view();
        else {
            if (!m_emptyDropView)
                m_emptyDropView = new platform::View();
            contentView = m_emptyDropView;
        }
        break;
    case Content::Import:
        contentView = m_importController->view();
        break;
    }
    view->setContentView(contentView);
    // The drop list's size is computed from its rows, so the resize handle is taken away while it
    // shows.
    view->resizeView()->setHidden(content == Content::DropList);
}

// -- The application delegate's calls

void CVShelfController::orderFront()
{
    CVShelfWindow* shelfWindow = window();
    shelfWindow->positionWindowWithAnimation(false);
    shelfWindow->orderFrontWithoutActivating();
}

void CVShelfController::orderOut()
{
    if (m_window)
        m_window->orderOut(nullptr);
}

void CVShelfController::close()
{
    if (!m_window)
        return;
    // The note typed belongs to the library being left: it is saved whatever the closing setting says.
    saveNoteReportingFailure();
    if (m_window->tabOpen())
        m_window->closeTab();
    // Called directly, as the window is only ordered out here. It stores the size and hides the
    // preview.
    windowWillClose(m_window.get());
    m_window->orderOut(nullptr);
}

void CVShelfController::makeKeyAndOrderFront() { window()->makeKeyAndOrderFrontForUser(); }

void CVShelfController::toggle(unsigned pane, const std::function<void()>& beforeOpening)
{
    CVShelfWindow* shelfWindow = window();
    // Only the pane already on show is toggled shut. With Favorites open, the Library key switches
    // panes and the tab stays open; a second press closes it.
    if (shelfWindow->tabOpen() && selectedPane() == pane && m_content == Content::Browse) {
        shelfWindow->closeTab();
        return;
    }
    if (m_content != Content::Browse)
        setContent(Content::Browse);
    selectPane(pane);
    // Runs once the pane is chosen but before the tab opens, so the note key can record the active
    // window before the shelf takes the keyboard. It is skipped when the toggle closes the tab.
    if (beforeOpening)
        beforeOpening();
    shelfWindow->openTab();
}

// The panes are the authority on the selection; m_selectedPane stands in only when there are none.
unsigned CVShelfController::selectedPane() const { return m_browse ? m_browse->selectedView() : m_selectedPane; }

void CVShelfController::selectPane(unsigned pane)
{
    m_selectedPane = pane;
    if (m_browse)
        m_browse->setSelectedView(pane);
}

void CVShelfController::showLibraryView(QObject*) { toggle(CVShelfBrowsePanes::LibraryPane); }

void CVShelfController::showLibraryViewAndFind(QObject*)
{
    toggle(CVShelfBrowsePanes::LibraryPane, [this] {
        if (m_browse)
            m_browse->makeSearchFieldFirstResponder();
    });
}

void CVShelfController::showFavoritesView(QObject*) { toggle(CVShelfBrowsePanes::FavoritesPane); }

void CVShelfController::showNoteView(QObject*)
{
    toggle(CVShelfBrowsePanes::NotePane, [this] { rememberActiveWindow(); });
}

void CVShelfController::showImportViewWithImportInfo(const std::shared_ptr<CVImportInfo>& info)
{
    CVShelfWindow* shelfWindow = window();
    // A close still pending from the drag that led here would shut the tab over the options.
    invalidateCloseTimer();
    m_importController->setImportInfo(info);
    if (!m_browseModeFrame.isNull()) {
        // Back from the drop list's size to the browse size behind the loading view.
        shelfWindow->shelfView()->setContentView(m_importController->loadingView());
        m_importController->startLoadingAnimation();
        shelfWindow->shelfView()->resizeView()->setHidden(false);
        shelfWindow->setFrame(shelfWindow->windowFrameForFrame(m_browseModeFrame), true, CVShelfWindow::slideDuration() > 0);
        m_importController->stopLoadingAnimation();
        // Cleared because the browse size is back: closing the tab will not resize again, and
        // saveWindowSize reads the live frame.
        m_browseModeFrame = QRectF();
    }
    setContent(Content::Import);
    shelfWindow->openTab();
    // Must come before the activation below. Afterwards the active window could be the shelf
    // itself, which is recorded as 0, and there would be nothing to go back to.
    rememberActiveWindow();
    platform::Application::sharedApplication().activateIgnoringOtherApps(true);
    shelfWindow->makeKeyAndOrderFrontForUser();
    m_importController->beginDisplay();
}

bool CVShelfController::saveNoteReportingFailure()
{
    // Without panes there is no note to lose, so this counts as saved.
    if (!m_browse)
        return true;
    platform::Error error;
    if (m_browse->saveNote(&error))
        return true;
    // The text stays in the pane; the user hears why it was not saved (from the pane, when it said so
    // itself and gave no error back).
    if (error)
        platform::Application::sharedApplication().presentError(error);
    return false;
}

bool CVShelfController::saveDocument(QObject*)
{
    const bool saved = saveNoteReportingFailure();
    // The tab closes only after a successful save, so text that could not be saved stays in view.
    if (saved && m_window && m_window->tabOpen() && m_browse && m_browse->selectedView() == CVShelfBrowsePanes::NotePane)
        m_window->closeTab();
    return saved;
}

bool CVShelfController::validateMenuItem(platform::MenuItem* item) const
{
    // Save is enabled only for unsaved changes on the visible note pane. Other actions, and a null
    // item, are answered with true.
    if (item && item->action() == QLatin1String("saveDocument:"))
        return m_browse && m_content == Content::Browse && m_browse->selectedView() == CVShelfBrowsePanes::NotePane &&
               m_browse->noteHasUnsavedChanges();
    return true;
}

void CVShelfController::shelfItemsOpened(QObject*)
{
    if (m_window)
        m_window->closeTab();
}

// -- The focus

void CVShelfController::rememberActiveWindow()
{
    const quint32 active = activeWindow();
    // An own window is stored as 0, and either way the new value replaces one remembered earlier.
    m_windowToReactivate = active && !isOwnWindow(active) ? active : 0;
}

void CVShelfController::reactivateRememberedWindow()
{
    // Taken out before activating, so one remembered window is activated at most once. Ownership
    // is tested again because setWindowToReactivate stores any id unchecked.
    const quint32 remembered = std::exchange(m_windowToReactivate, 0);
    if (remembered && !isOwnWindow(remembered))
        activate(remembered);
}

// -- Drags over the closed shelf

unsigned CVShelfController::dragOperationForDraggingInfo(const platform::DraggingInfo& info)
{
    if (!info.pasteboard)
        return None;
    const platform::Pasteboard& pasteboard = *info.pasteboard;
    const QStringList types = m_dropList ? m_dropList->groupsDragTypes() : standardDragTypes();
    const QString type = pasteboard.availableTypeFromArray(types);
    // A drag carrying the shelf's own marker as its matched type is refused before anything opens.
    if (type.isEmpty() || type == CVShelfItemsPboardType)
        return None;
    // The library's own groups and items go to Favorites with a fixed Copy; neither the drag rule
    // nor the file preference is asked.
    if (type == CVGroupPasteboard::CVGroupsPboardType || type == CVGroupPasteboard::CVGroupPboardType ||
        type == CVItem::CVItemsPboardType) {
        if (m_content != Content::Browse)
            setContent(Content::Browse);
        selectPane(CVShelfBrowsePanes::FavoritesPane);
        window()->openTab();
        return Copy;
    }
    if (type == platform::PasteboardType::FileNames) {
        const unsigned group = libraryGroupOperation(pasteboard, {platform::PasteboardType::FileNames});
        if (group == None)
            return None;
        const unsigned operation = fileOperation(defaults().integerForKey(DefaultFileImportActionKey), info.sourceOperationMask, group);
        // The tab opens only for a drag that will be taken, so a refused one leaves content and
        // size alone.
        if (operation != None)
            openTabForDrag();
        return operation;
    }
    unsigned operation = libraryGroupOperation(pasteboard, types);
    if (operation == None)
        return None;
    if (type == platform::PasteboardType::FilesPromise) {
        // The first answer covered all types together, so promises are asked about alone. Without
        // an installed rule the result is None, as only file names are handled there.
        operation = libraryGroupOperation(pasteboard, {platform::PasteboardType::FilesPromise});
        if (operation == None)
            return None;
    }
    openTabForDrag();
    return operation;
}

void CVShelfController::openTabForDrag()
{
    CVShelfWindow* shelfWindow = window();
    if (m_dropList) {
        // Reloaded and collapsed before the resize below, which measures the list's rows.
        m_dropList->reload();
        m_dropList->collapseAll();
    }
    // Kept only the first time. On a repeated call during the drag the window may already have the
    // drop list's size, and storing that would lose the browse frame.
    if (m_browseModeFrame.isNull())
        m_browseModeFrame = shelfWindow->frame();
    setContent(Content::DropList);
    resizeWindowToFitDragOutlineView();
    shelfWindow->openTab();
}

void CVShelfController::resizeWindowToFitDragOutlineView()
{
    const std::optional<CVShelfGeometry::Docking> docking = CVShelfWindow::currentDocking();
    if (!docking || !m_dropList)
        return;
    // The larger count wins: 5 objects with 0 rows shown so far still get room for 5.
    const double rows = std::max(m_dropList->arrangedObjectCount(), m_dropList->rowCount());
    // window() also makes sure m_window exists for the next line.
    const double tabLength = window()->shelfView()->layout().tabFrame.width();
    m_window->setFrame(CVShelfGeometry::frameFittingDropList(*docking, m_window->frame(), rows, m_dropList->rowHeight(), tabLength), true);
}

bool CVShelfController::shouldCloseTabAutomatically() const
{
    // Import options and the Quick Note pane stay open when focus or mouse leaves; the drop list,
    // Library and Favorites may close.
    switch (m_content) {
    case Content::Import:
        return false;
    case Content::DropList:
        return true;
    case Content::Browse:
        return selectedPane() != CVShelfBrowsePanes::NotePane;
    }
    return false;
}

void CVShelfController::invalidateCloseTimer()
{
    // The member is null before invalidate runs, while the exchanged pointer keeps the timer alive
    // through the call.
    if (m_closeTimer)
        std::exchange(m_closeTimer, nullptr)->invalidate();
}

void CVShelfController::scheduleClose(bool returnToBrowse)
{
    // At most one close is pending; a new request restarts the delay.
    invalidateCloseTimer();
    QPointer<CVShelfController> self(this);
    m_closeTimer = platform::Timer::scheduledTimer(DragEndCloseDelay, false, [self, returnToBrowse](platform::Timer&) {
        if (!self)
            return;
        // Cleared first, so hasPendingClose is already false in the callbacks that closing sets
        // off.
        self->m_closeTimer = nullptr;
        if (!self->m_window)
            return;
        if (returnToBrowse)
            self->m_window->shelfView()->resizeView()->setHidden(false);
        // Closing returns to the browse view at the remembered frame (shelfWindowDidCloseTab).
        self->m_window->closeTab();
        if (returnToBrowse && self->m_dropList)
            self->m_dropList->collapseAll();
    });
}

void CVShelfController::shelfDragOperationDidStart(const platform::Notification&) { invalidateCloseTimer(); }

void CVShelfController::shelfDragOperationDidEnd(const platform::Notification& notification)
{
    // With a drop list, the sender tells its drags from others; without one, only the content on
    // show can tell.
    const bool fromDropList = m_dropList ? notification.object == m_dropList->notificationObject() : m_content == Content::DropList;
    if (fromDropList) {
        // A drop that asked for import options keeps the shelf open on them.
        if (m_content == Content::Import)
            return;
        scheduleClose(true);
    } else {
        scheduleClose(false);
    }
}

// -- Callbacks

void CVShelfController::shelfWindowDidOpenTab(CVShelfWindow*)
{
    // Library is left out because showLibraryViewAndFind chooses the search field itself before
    // the tab opens.
    if (m_browse && m_content == Content::Browse && m_browse->selectedView() != CVShelfBrowsePanes::LibraryPane)
        m_browse->focusSelectedPane();
}

void CVShelfController::shelfWindowWillCloseTab(CVShelfWindow*)
{
    if (m_browse)
        m_browse->hideQuickLookPreview();
}

void CVShelfController::shelfWindowDidCloseTab(CVShelfWindow* shelfWindow)
{
    // Tested before setContent puts Browse back. Otherwise closing the drop list with Quick Note
    // selected behind it would count as leaving the note.
    if (m_browse && m_content == Content::Browse && m_browse->selectedView() == CVShelfBrowsePanes::NotePane &&
        defaults().boolForKey(SaveQuickNoteWhenClosedKey))
        saveNoteReportingFailure();
    if (!m_browseModeFrame.isNull()) {
        // Taken and cleared in one step, so the next drag records a fresh browse frame.
        const QRectF frame = std::exchange(m_browseModeFrame, QRectF());
        shelfWindow->setFrame(shelfWindow->windowFrameForFrame(frame), true);
    }
    if (m_content != Content::Browse)
        setContent(Content::Browse);
    // Repeated here because setContent is skipped when Browse was showing all along.
    shelfWindow->shelfView()->resizeView()->setHidden(false);
    reactivateRememberedWindow();
}

void CVShelfController::windowWillClose(platform::Window*)
{
    if (m_browse)
        m_browse->hideQuickLookPreview();
    saveWindowSize();
}

void CVShelfController::windowDidBecomeKey(platform::Window*)
{
    if (m_browse)
        m_browse->hideQuickLookPreview();
}

void CVShelfController::windowDidResignKey(platform::Window*)
{
    if (!m_window || !m_window->tabOpen() || !shouldCloseTabAutomatically())
        return;
    platform::Window* key = platform::Application::sharedApplication().keyWindow();
    // A preview window taking the keyboard does not count as leaving the shelf.
    if (m_browse && key && m_browse->isQuickLookWindow(key))
        return;
    m_window->closeTab();
}

void CVShelfController::applicationDidResignActive()
{
    if (m_window && m_window->tabOpen() && shouldCloseTabAutomatically())
        m_window->closeTab();
}

void CVShelfController::applicationWillTerminate() { saveWindowSize(); }

void CVShelfController::saveWindowSize()
{
    if (!m_window)
        return;
    // The browse size, not the drop list's.
    const QRectF frame = m_browseModeFrame.isNull() ? m_window->frame() : m_browseModeFrame;
    defaults().setFloat(float(frame.width()), ShelfWidthKey);
    defaults().setFloat(float(frame.height()), ShelfHeightKey);
}

std::optional<unsigned> CVShelfController::shelfViewOperationForDraggingInfo(CVShelfView*, const platform::DraggingInfo& info)
{
    // The optional is filled even for None, so a refusal differs from giving no answer.
    return dragOperationForDraggingInfo(info);
}

std::optional<bool> CVShelfController::shelfViewShouldCloseTabAfterMouseExited(CVShelfView*) { return shouldCloseTabAutomatically(); }

std::optional<unsigned> CVShelfController::shelfTabControlOperationForDraggingInfo(CVShelfTabControl*, const platform::DraggingInfo& info)
{
    return dragOperationForDraggingInfo(info);
}
