#pragma once

#include "platform/core/Object.h"
#include "shelf/CVShelfGeometry.h"
#include "shelf/CVShelfPaneHost.h"
#include "util/ui/CVBorderlessWindow.h"

#include <QList>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class Timer;
}

class CVShelfView;
class CVShelfWindow;

// The callbacks the shelf window makes of its delegate (the shelf controller), each only when answered
// (the defaults do nothing, which is the same as not answering).
class CVShelfWindowDelegate {
public:
    virtual ~CVShelfWindowDelegate() = default;
    virtual void shelfWindowDidOpenTab(CVShelfWindow* window) {}
    virtual void shelfWindowWillCloseTab(CVShelfWindow* window) {}
    virtual void shelfWindowDidCloseTab(CVShelfWindow* window) {}
};

// The shelf's window: frameless, translucent, always on top, kept out of the task bar and the window
// switcher, docked to the left or right edge of the screen set. Closed, only its 28-point tab strip is on
// screen (one point of the content with "CVShelfHideTab"); openTab slides the whole window on, closeTab
// slides it back, each returning when the slide has ended. Where the window goes for every edge, tab
// position and size is CVShelfGeometry's; the window follows screens being added, removed or resized, the
// panels changing the available area (faded out, re-placed after 1 s, faded in) and the settings
// "ShelfTabPosition" (closes, then re-places) and "ShelfScreenEdge" (re-places).
//
// The shelf never takes the keyboard by being shown: ordering it front leaves the active window alone;
// only makeKeyAndOrderFront (a hot key, an import) gives it the focus. Under Wayland, where a client cannot
// place itself at a screen edge, the shelf says so once in the log and is an ordinary window: opening and
// closing the tab then only change its state, and nothing slides.
//
// Timers (the hover delays of 0.333 s and the re-placement) run on platform::Clock::current(), so tests
// drive them by hand; the slide's duration can be set (zero: at once).
class CVShelfWindow : public CVBorderlessWindow, public CVShelfPaneHost {
    Q_OBJECT

public:
    using CVShelfPaneHost::CVShelfWindowDidCloseTabNotification;
    using CVShelfPaneHost::CVShelfWindowDidOpenTabNotification;
    static inline const QString CVAvailableWindowBoundsDidChangeNotification =
        QStringLiteral("CVAvailableWindowBoundsDidChangeNotification");
    static inline const QString CVSystemUIModeDidChangeNotification = QStringLiteral("CVSystemUIModeDidChangeNotification");
    static inline const QString CVSystemUIModeKey = QStringLiteral("SystemUIMode");
    static inline const QString ShowShelfKey = QStringLiteral("ShowShelf");
    static inline const QString ShelfTabPositionKey = QStringLiteral("ShelfTabPosition");
    static inline const QString ShelfScreenEdgeKey = QStringLiteral("ShelfScreenEdge");
    static inline const QString HideTabKey = QStringLiteral("CVShelfHideTab");
    // Seconds of the slide open or closed (the window's own animated frame change).
    static constexpr double DefaultSlideDuration = 0.2;

    explicit CVShelfWindow(const QRectF& contentRect = QRectF(0, 0, 300, 600));
    ~CVShelfWindow() override;

    // -- The screens, as the docking sees them (the toolkit's, in the platform's y-up points, or those a
    //    test puts in place), and the primary screen's index.
    using ScreensProvider = std::function<QList<CVShelfGeometry::Screen>(int* primary)>;
    static QList<CVShelfGeometry::Screen> screens(int* primary);
    static void setScreensProvider(ScreensProvider provider);
    // Seconds of the slide; tests set 0.
    static double slideDuration();
    static void setSlideDuration(double seconds);
    // Whether the window docks at a screen edge here (not under Wayland).
    static bool docksAtScreenEdge();

    // The docking edge: "ShelfScreenEdge" when 1 or 2, else opposite the panel.
    static int screenEdge();
    // The docking of the current screens and settings.
    static std::optional<CVShelfGeometry::Docking> currentDocking();
    QRectF windowFrameForFrame(const QRectF& frame) const;

    CVShelfView* shelfView() const;
    bool tabOpen() const override { return m_tabOpen; }
    void openTab();
    void closeTab() override;
    // -- The panes' host.
    platform::Window* paneWindow() const override { return const_cast<CVShelfWindow*>(this); }
    void recalculateKeyViewLoop() override {}
    Q_INVOKABLE void tabClicked(QObject* sender);
    Q_INVOKABLE void cancelOperation(QObject* sender);
    void openTabAfterDelay();
    void closeTabAfterDelay();
    void cancelOpenTab();
    bool hasPendingOpen() const { return m_openTimer != nullptr; }
    bool hasPendingClose() const { return m_closeTimer != nullptr; }
    void updateLayout();
    void positionWindowWithAnimation(bool animate);
    void setHasShadow(bool shadow);
    bool hasShadow() const { return m_hasShadow; }

    // Brings the window forward without giving it the keyboard (start-up, the shelf switched on).
    void orderFrontWithoutActivating();
    // Brings it forward with the keyboard, because the user asked for the shelf (a hot key, an import).
    void makeKeyAndOrderFrontForUser();

    CVShelfWindowDelegate* shelfDelegate() const { return m_shelfDelegate; }
    void setShelfDelegate(CVShelfWindowDelegate* delegate) { m_shelfDelegate = delegate; }

    // The desktop's changes reach the window as these calls (tests call them too).
    void screensDidChange();
    void availableWindowBoundsDidChange();
    void systemUIModeDidChange(unsigned mode);

    bool canHide() const { return false; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void slideTo(const QRectF& frame);
    void settingChanged(const QString& key);
    void applyDesktopHints();
    void watchScreen(QScreen* screen);

    bool m_tabOpen = false;
    bool m_hasShadow = true;
    bool m_hintsApplied = false;
    bool m_handBackActivation = false;
    std::shared_ptr<platform::Timer> m_openTimer;
    std::shared_ptr<platform::Timer> m_closeTimer;
    std::shared_ptr<platform::Timer> m_replaceTimer;
    QRectF m_availableWindowFrame;
    CVShelfWindowDelegate* m_shelfDelegate = nullptr;
    std::vector<std::unique_ptr<platform::FunctionObserver>> m_observers;
};
