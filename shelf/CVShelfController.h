#pragma once

#include "platform/core/Notification.h"
#include "platform/core/Object.h"
#include "platform/ui/window/WindowDelegate.h"
#include "shelf/CVShelfImportPresenter.h"
#include "shelf/CVShelfPanes.h"
#include "shelf/CVShelfTabControl.h"
#include "shelf/CVShelfView.h"
#include "shelf/CVShelfWindow.h"

#include <QObject>
#include <QPointer>
#include <QRectF>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class MenuItem;
class Pasteboard;
class Timer;
}

class CVImportInfo;
class CVShelfImportController;

// The shelf's owner: its window (CVShelfWindow with its CVShelfView), which of three contents the view
// shows (the browse panes, the drop list while something from outside is dragged over the closed shelf,
// the import options of a request), and when the shelf slides open or closed: the four hot keys toggle it
// on their pane, drags over the closed shelf open it (on Favorites for the library's own groups and items,
// on the drop list for files and other content the library takes), an import request that asks for
// options opens it on the import view, and it closes when the program or the window loses the focus while
// the browse view is shown on the Library or Favorites pane.
//
// Closing on the Quick Note pane saves the note when "CVShelfSaveQuickNoteWhenClosed" is on; quitting and
// a library switch save it whatever the setting (saveDocument). A note that cannot be saved stays in the
// pane and the reason is shown. The shelf's size is kept in "ShelfWidth" and "ShelfHeight" (a stored
// size below the minimum is ignored).
//
// The focus: a hot key or an import makes the shelf key; the window that was active before (the root's
// _NET_ACTIVE_WINDOW on X11) is remembered when the quick-note hot key or an import brings the shelf
// forward, and activated again when the shelf closes, unless it is the program's own. Ordering the shelf
// front otherwise never takes the keyboard. Main thread only.
class CVShelfController : public QObject,
                          public platform::WindowDelegate,
                          public CVShelfWindowDelegate,
                          public CVShelfViewDelegate,
                          public CVShelfTabControlDelegate,
                          public CVShelfImportPresenter {
    Q_OBJECT

public:
    static inline const QString CVShelfItemsPboardType = QStringLiteral("CVShelfItemsPboardType");
    static inline const QString CVShelfDragOperationDidStartNotification = QStringLiteral("CVShelfDragOperationDidStartNotification");
    static inline const QString CVShelfDragOperationDidEndNotification = QStringLiteral("CVShelfDragOperationDidEndNotification");
    static inline const QString ShelfWidthKey = QStringLiteral("ShelfWidth");
    static inline const QString ShelfHeightKey = QStringLiteral("ShelfHeight");
    static inline const QString SaveQuickNoteWhenClosedKey = QStringLiteral("CVShelfSaveQuickNoteWhenClosed");
    static inline const QString DefaultFileImportActionKey = QStringLiteral("DefaultFileImportAction");
    static inline const QString DefaultWebLinkDragActionKey = QStringLiteral("DefaultWebLinkDragAction");
    // Seconds after a drag over the drop list or the favorites ended before the shelf closes.
    static constexpr double DragEndCloseDelay = 0.5;
    // The window's size before any is stored.
    static inline const QSizeF DefaultSize = QSizeF(300, 600);

    enum class Content { Browse, DropList, Import };

    // The panes come from these factories: by default the shelf's browse view (CVShelfBrowseController)
    // and drop list (CVShelfDragGroupsController); a factory answering null leaves an empty view.
    using BrowsePanesFactory = std::function<std::unique_ptr<CVShelfBrowsePanes>()>;
    using DropListFactory = std::function<std::unique_ptr<CVShelfDropList>()>;
    static void setBrowsePanesFactory(BrowsePanesFactory factory);
    static void setDropListFactory(DropListFactory factory);
    // What the library group would do with a drag (the program's drop rules); null: files only, by the
    // model's own file rules.
    using DragOperationRule = std::function<unsigned(const platform::Pasteboard& pasteboard, const QStringList& types)>;
    static void setLibraryGroupDragOperation(DragOperationRule rule);

    CVShelfController();
    ~CVShelfController() override;

    CVShelfWindow* window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    CVShelfBrowsePanes* browseViewController() const { return m_browse.get(); }
    CVShelfDropList* dragGroupsController() const { return m_dropList.get(); }
    CVShelfImportController* importController() const { return m_importController.get(); }
    Content content() const { return m_content; }
    // The browse pane shown (0 Library, 1 Favorites, 2 Quick Note).
    unsigned selectedPane() const;
    QRectF browseModeFrame() const { return m_browseModeFrame; }
    bool hasPendingClose() const { return m_closeTimer != nullptr; }

    // -- What the application delegate calls.
    // Brings the window forward without taking the keyboard.
    void orderFront();
    void orderOut();
    // Closes the window (a library switch): the tab closes first, so the quick note is saved.
    void close();
    void makeKeyAndOrderFront();
    Q_INVOKABLE void showLibraryView(QObject* sender);
    Q_INVOKABLE void showLibraryViewAndFind(QObject* sender);
    Q_INVOKABLE void showFavoritesView(QObject* sender);
    Q_INVOKABLE void showNoteView(QObject* sender);
    void showImportViewWithImportInfo(const std::shared_ptr<CVImportInfo>& info) override;
    // Saves the quick note (quit, library switch); the reason is shown when it fails. Answers whether the
    // note is saved (or there was none).
    Q_INVOKABLE bool saveDocument(QObject* sender);
    bool validateMenuItem(platform::MenuItem* item) const;
    Q_INVOKABLE void shelfItemsOpened(QObject* sender);

    // The window that was active before the shelf took the keyboard (0: none).
    quint32 windowToReactivate() const { return m_windowToReactivate; }
    void setWindowToReactivate(quint32 window) { m_windowToReactivate = window; }
    // Where the active window is read and activated (X11 by default); tests put their own in place.
    struct FocusHandler {
        std::function<quint32()> activeWindow;
        std::function<bool(quint32 window)> isOwnWindow;
        std::function<void(quint32 window)> activate;
    };
    static void setFocusHandler(FocusHandler handler);

    // The drag feedback over the closed shelf; opens it where the drag is taken.
    unsigned dragOperationForDraggingInfo(const platform::DraggingInfo& info);
    bool shouldCloseTabAutomatically() const;

    // -- The window's, the view's and the tab's callbacks.
    void shelfWindowDidOpenTab(CVShelfWindow* window) override;
    void shelfWindowWillCloseTab(CVShelfWindow* window) override;
    void shelfWindowDidCloseTab(CVShelfWindow* window) override;
    void windowWillClose(platform::Window* window) override;
    void windowDidBecomeKey(platform::Window* window) override;
    void windowDidResignKey(platform::Window* window) override;
    std::optional<unsigned> shelfViewOperationForDraggingInfo(CVShelfView* view, const platform::DraggingInfo& info) override;
    std::optional<bool> shelfViewShouldCloseTabAfterMouseExited(CVShelfView* view) override;
    std::optional<unsigned> shelfTabControlOperationForDraggingInfo(CVShelfTabControl* control,
                                                                    const platform::DraggingInfo& info) override;
    void applicationDidResignActive();
    void applicationWillTerminate();
    void shelfDragOperationDidStart(const platform::Notification& notification);
    void shelfDragOperationDidEnd(const platform::Notification& notification);

    void saveWindowSize();
    // The size restored at load: the stored one where it is not below the minimum.
    static QSizeF restoredSize(const QSizeF& current);

private:
    void loadWindow();
    void selectPane(unsigned pane);
    void toggle(unsigned pane, const std::function<void()>& beforeOpening = {});
    void openTabForDrag();
    void resizeWindowToFitDragOutlineView();
    void setContent(Content content);
    void rememberActiveWindow();
    void reactivateRememberedWindow();
    bool saveNoteReportingFailure();
    void invalidateCloseTimer();
    void scheduleClose(bool returnToBrowse);

    std::unique_ptr<CVShelfWindow> m_window;
    std::unique_ptr<CVShelfBrowsePanes> m_browse;
    std::unique_ptr<CVShelfDropList> m_dropList;
    std::unique_ptr<CVShelfImportController> m_importController;
    QPointer<platform::View> m_emptyBrowseView;
    QPointer<platform::View> m_emptyDropView;
    Content m_content = Content::Browse;
    unsigned m_selectedPane = CVShelfBrowsePanes::LibraryPane;
    QRectF m_browseModeFrame;
    std::shared_ptr<platform::Timer> m_closeTimer;
    quint32 m_windowToReactivate = 0;
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_observers;
};
