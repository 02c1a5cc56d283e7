/*
 * Places, slides and hides a window docked at a screen edge, and keeps it in step with the
 * screens, the settings and the system's notifications. Each placement asks currentDocking for the
 * present screens and settings and lets CVShelfGeometry compute the frame, so the docking itself
 * is not cached. m_tabOpen chooses between the open and closed position, and m_hasShadow records
 * the opacity that goes with it. Hover requests pass through two one-shot timers before they reach
 * openTab or closeTab. Slides wait in a nested event loop, so other events, including further
 * calls into the window, can arrive before openTab or closeTab returns.
 */
#include "shelf/CVShelfWindow.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"
#include "platform/core/UserDefaults.h"
#include "platform/desktop/DesktopWindowHints.h"
#include "platform/ui/animation/Animator.h"
#include "platform/ui/animation/AnimationEngine.h"
#include "platform/ui/app/Application.h"
#include "shelf/CVShelfView.h"
#include "util/LogLine.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <QTimer>

#include <cmath>

namespace {

platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }

CVShelfWindow::ScreensProvider& screensProvider()
{
    // Empty until setScreensProvider fills it; screens() tests for that and falls back to the
    // toolkit's screens. Setting an empty function brings the toolkit's screens back.
    static CVShelfWindow::ScreensProvider provider;
    return provider;
}

double& slideSeconds()
{
    static double seconds = CVShelfWindow::DefaultSlideDuration;
    return seconds;
}

// The toolkit's screens in the platform's points: y up from the primary screen's bottom.
QList<CVShelfGeometry::Screen> toolkitScreens(int* primary)
{
    QList<CVShelfGeometry::Screen> result;
    const QScreen* primaryScreen = QGuiApplication::primaryScreen();
    const double height = primaryScreen ? primaryScreen->geometry().height() : 0.0;
    // Qt measures y downwards from the top, so the new y is the primary height less the
    // rectangle's bottom. With a primary height of 1080, an available area at y 40 and 1000 high
    // becomes 1080 - 40 - 1000 = 40, its distance from the bottom. Screens other than the primary
    // are flipped by the same height, which keeps them in one coordinate system.
    const auto flip = [height](const QRect& r) { return QRectF(r.x(), height - r.y() - r.height(), r.width(), r.height()); };
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Stays -1 when no screen in the list is the primary one.
    if (primary)
        *primary = -1;
    for (int index = 0; index < screens.size(); ++index) {
        result.append({flip(screens[index]->geometry()), flip(screens[index]->availableGeometry())});
        if (screens[index] == primaryScreen && primary)
            *primary = index;
    }
    return result;
}

} // namespace

QList<CVShelfGeometry::Screen> CVShelfWindow::screens(int* primary)
{
    if (screensProvider())
        return screensProvider()(primary);
    return toolkitScreens(primary);
}

void CVShelfWindow::setScreensProvider(ScreensProvider provider) { screensProvider() = std::move(provider); }

double CVShelfWindow::slideDuration() { return slideSeconds(); }

// Negative durations become 0, which slideTo treats as a move without animation.
void CVShelfWindow::setSlideDuration(double seconds) { slideSeconds() = std::max(0.0, seconds); }

bool CVShelfWindow::docksAtScreenEdge() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

int CVShelfWindow::screenEdge()
{
    int primary = -1;
    const QList<CVShelfGeometry::Screen> all = screens(&primary);
    // A primary index of -1 is raised to 0, so the first screen then decides the dock edge. With
    // no screens at all the bottom is assumed.
    const int dock = all.isEmpty() ? CVShelfGeometry::DockBottom : CVShelfGeometry::dockEdge(all.value(std::max(0, primary)));
    return CVShelfGeometry::screenEdge(defaults().integerForKey(ShelfScreenEdgeKey), dock);
}

std::optional<CVShelfGeometry::Docking> CVShelfWindow::currentDocking()
{
    int primary = -1;
    const QList<CVShelfGeometry::Screen> all = screens(&primary);
    return CVShelfGeometry::docking(all, primary, screenEdge(), defaults().integerForKey(ShelfTabPositionKey),
                                    defaults().boolForKey(HideTabKey));
}

// The base class needs the style at construction, so the platform is asked here as well as in the
// body. Only a docking window is frameless; the other kind needs a title bar and borders for the
// user to move, resize and close it.
CVShelfWindow::CVShelfWindow(const QRectF& contentRect) : CVBorderlessWindow(contentRect, docksAtScreenEdge() ? Borderless : Titled | Closable | Resizable)
{
    if (docksAtScreenEdge()) {
        setLevel(FloatingLevel);
        setAttribute(Qt::WA_TranslucentBackground);
        // Shown without taking the keyboard; makeKeyAndOrderFront gives it the focus when the user asks.
        setAttribute(Qt::WA_ShowWithoutActivating);
    } else {
        static bool said = false;
        // The flag is static, so the line is logged once per process however many windows are
        // created.
        if (!std::exchange(said, true))
            util::logLine(QStringLiteral("The shelf cannot dock to a screen edge under Wayland; it is shown as an ordinary window."));
        setTitle(QStringLiteral("Shelf"));
    }
    setBackgroundColor(Qt::transparent);
    setHidesOnDeactivate(false);
    setContentView(new CVShelfView(QRectF(QPointF(0, 0), contentRect.size())));

    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, CVAvailableWindowBoundsDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { availableWindowBoundsDidChange(); });
    center.addObserver(this, CVSystemUIModeDidChangeNotification, nullptr, [this](const platform::Notification& note) {
        systemUIModeDidChange(note.userInfo.value(CVSystemUIModeKey).toUInt());
    });
    // Both settings lead to settingChanged, which tells them apart by the key captured here. The
    // observers capture this, so they are kept in m_observers and must not outlive the window.
    for (const QString& key : {ShelfTabPositionKey, ShelfScreenEdgeKey}) {
        m_observers.push_back(std::make_unique<platform::FunctionObserver>(
            &defaults(), key, platform::ObservingOption::New,
            [this, key](const QString&, platform::Object*, const platform::KeyValueChange&) { settingChanged(key); }));
    }
    // Screens added, removed or resized re-place a visible window; a changed available area (a panel
    // appearing or moving) fades it and re-places it a moment later.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
            // A screen added later needs its own geometry connections, because the loop below
            // covers only those present now.
            watchScreen(screen);
            screensDidChange();
        });
        connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen*) { screensDidChange(); });
        connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, [this](QScreen*) { screensDidChange(); });
        for (QScreen* screen : QGuiApplication::screens())
            watchScreen(screen);
    }
    // The starting value for availableWindowBoundsDidChange, which ignores notifications that
    // leave the docked screen's frame as it was.
    if (const std::optional<CVShelfGeometry::Docking> docking = currentDocking())
        m_availableWindowFrame = docking->screenFrame;
}

CVShelfWindow::~CVShelfWindow()
{
    // Notification handlers, setting observers and timers all call back into this window, so each
    // kind is disconnected before the members go.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    m_observers.clear();
    for (const std::shared_ptr<platform::Timer>& timer : {m_openTimer, m_closeTimer, m_replaceTimer})
        if (timer)
            timer->invalidate();
}

void CVShelfWindow::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, [this](const QRect&) { screensDidChange(); });
    // Posted as a notification instead of calling the window directly, so it takes the same path
    // as a notification posted from elsewhere. A change on another screen arrives too and is
    // filtered out by the frame comparison in the handler.
    connect(screen, &QScreen::availableGeometryChanged, this, [](const QRect&) {
        platform::NotificationCenter::defaultCenter().postNotificationName(CVAvailableWindowBoundsDidChangeNotification);
    });
}

// Null when the content view is missing or of another class, so callers check the result.
CVShelfView* CVShelfWindow::shelfView() const { return qobject_cast<CVShelfView*>(contentView()); }

// Uses the present m_tabOpen, so the result is the open or the closed place. Without a docking the
// frame comes back unchanged.
QRectF CVShelfWindow::windowFrameForFrame(const QRectF& frame) const
{
    const std::optional<CVShelfGeometry::Docking> docking = currentDocking();
    if (!docking)
        return frame;
    return CVShelfGeometry::windowFrameForFrame(*docking, frame, m_tabOpen);
}

// Returns only when the window has reached the target. A hidden window or a zero duration is moved
// at once, without an event loop.
void CVShelfWindow::slideTo(const QRectF& target)
{
    if (!isVisible() || slideDuration() <= 0) {
        setFrame(target, isVisible());
        return;
    }
    struct Wait {
        QEventLoop loop;
        bool ended = false;
    };
    // Shared with the completion callback, because the loop can end before the animation does and
    // the callback would then write to a Wait that has left the stack.
    auto wait = std::make_shared<Wait>();
    animateToFrame(target, slideDuration(), [wait](bool) {
        wait->ended = true;
        wait->loop.quit();
    });
    // If the callback has already run, its quit came before exec and had no effect; entering the
    // loop then would wait for an end that has passed.
    if (!wait->ended)
        wait->loop.exec();
    // A quit ends every loop at once: the window is put where it was heading.
    if (frame() != target)
        setFrame(target, true);
}

void CVShelfWindow::openTab()
{
    const std::optional<CVShelfGeometry::Docking> docking = currentDocking();
    if (docking && docksAtScreenEdge()) {
        // Computed for an open tab although m_tabOpen is still false; it turns true only after the
        // slide, so tabOpen() answers false while the window is moving in.
        QRectF target = CVShelfGeometry::windowFrameForFrame(*docking, frame(), true);
        target.moveLeft(CVShelfGeometry::openX(*docking, target.width()));
        // With the tab hidden a closed window is at opacity 0.1, so it is made opaque before it
        // slides into sight.
        if (defaults().boolForKey(HideTabKey))
            setHasShadow(true);
        slideTo(target);
    }
    m_tabOpen = true;
    if (m_shelfDelegate)
        m_shelfDelegate->shelfWindowDidOpenTab(this);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVShelfWindowDidOpenTabNotification, this);
}

void CVShelfWindow::closeTab()
{
    // Called while tabOpen() is still true and the window has not moved. The flag is cleared
    // before the slide, so code running during it already sees a closed tab.
    if (m_shelfDelegate)
        m_shelfDelegate->shelfWindowWillCloseTab(this);
    const std::optional<CVShelfGeometry::Docking> docking = currentDocking();
    m_tabOpen = false;
    if (docking && docksAtScreenEdge()) {
        QRectF target = frame();
        target.moveLeft(CVShelfGeometry::closedX(*docking, target.width()));
        slideTo(target);
        // Dimmed only after the slide, so the content stays opaque while it is moving out.
        if (defaults().boolForKey(HideTabKey))
            setHasShadow(false);
    }
    if (m_shelfDelegate)
        m_shelfDelegate->shelfWindowDidCloseTab(this);
    platform::NotificationCenter::defaultCenter().postNotificationName(CVShelfWindowDidCloseTabNotification, this);
}

void CVShelfWindow::tabClicked(QObject*)
{
    if (m_tabOpen)
        closeTab();
    else
        openTab();
}

void CVShelfWindow::cancelOperation(QObject*) { closeTab(); }

void CVShelfWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        cancelOperation(nullptr);
        return;
    }
    CVBorderlessWindow::keyPressEvent(event);
}

// Starting one delay cancels the other, so an open and a close are never pending together. A
// repeated call restarts the delay, which therefore counts from the latest request.
void CVShelfWindow::openTabAfterDelay()
{
    if (m_tabOpen)
        return;
    if (m_closeTimer)
        std::exchange(m_closeTimer, nullptr)->invalidate();
    if (m_openTimer)
        m_openTimer->invalidate();
    QPointer<CVShelfWindow> self(this);
    m_openTimer = platform::Timer::scheduledTimer(CVShelfGeometry::TabOpenCloseDelay, false, [self](platform::Timer&) {
        if (!self)
            return;
        // Cleared before openTab, whose slide runs an event loop: hasPendingOpen is then already
        // false, and a timer started during the slide is not overwritten afterwards.
        self->m_openTimer = nullptr;
        self->openTab();
    });
}

void CVShelfWindow::closeTabAfterDelay()
{
    if (!m_tabOpen)
        return;
    if (m_openTimer)
        std::exchange(m_openTimer, nullptr)->invalidate();
    if (m_closeTimer)
        m_closeTimer->invalidate();
    QPointer<CVShelfWindow> self(this);
    m_closeTimer = platform::Timer::scheduledTimer(CVShelfGeometry::TabOpenCloseDelay, false, [self](platform::Timer&) {
        if (!self)
            return;
        self->m_closeTimer = nullptr;
        self->closeTab();
    });
}

// Drops a pending open only; a pending close keeps running.
void CVShelfWindow::cancelOpenTab()
{
    if (m_openTimer)
        std::exchange(m_openTimer, nullptr)->invalidate();
}

void CVShelfWindow::updateLayout() { positionWindowWithAnimation(true); }

// With animate the window moves in place, and a hidden one is given its frame but stays hidden.
// Without it the window is taken off screen, moved and ordered front, so a hidden window becomes
// visible. Does nothing while the shelf is switched off.
void CVShelfWindow::positionWindowWithAnimation(bool animate)
{
    if (!defaults().boolForKey(ShowShelfKey))
        return;
    CVShelfView* view = shelfView();
    if (!docksAtScreenEdge()) {
        if (view)
            view->updateLayout();
        return;
    }
    const QRectF target = windowFrameForFrame(frame());
    if (!animate) {
        if (view)
            view->updateLayout();
        orderOut(nullptr);
    }
    // Faint only when the tab is hidden and the shelf is closed; any other combination gives full
    // opacity.
    setHasShadow(!(defaults().boolForKey(HideTabKey) && !m_tabOpen));
    if (animate) {
        if (isVisible() && CVShelfGeometry::RepositionDuration > 0 && slideDuration() > 0) {
            struct Wait {
                QEventLoop loop;
                bool ended = false;
            };
            // The same wait as in slideTo, with the reposition duration in place of the slide's.
            auto wait = std::make_shared<Wait>();
            animateToFrame(target, CVShelfGeometry::RepositionDuration, [wait](bool) {
                wait->ended = true;
                wait->loop.quit();
            });
            if (!wait->ended)
                wait->loop.exec();
            if (frame() != target)
                setFrame(target, true);
        } else {
            setFrame(target, false);
        }
    } else {
        setFrame(target, false);
        orderFrontWithoutActivating();
    }
    // Laid out once the frame is final, so the view works from the window's new size and edge.
    if (view)
        view->updateLayout();
}

// The shadow is expressed as opacity: 1.0 with it, 0.1 without. The flag is kept so that the fade
// after a re-placement can return to the right value.
void CVShelfWindow::setHasShadow(bool shadow)
{
    m_hasShadow = shadow;
    setAlphaValue(shadow ? 1.0 : 0.1);
}

void CVShelfWindow::orderFrontWithoutActivating()
{
    // Shown without activation (the attribute set at creation), so the window in front keeps the keyboard.
    // The offscreen display activates every window it shows, a window manager does not: there the
    // activation that follows is handed back to the key window.
    if (!isVisible() && QGuiApplication::platformName() == QLatin1String("offscreen"))
        m_handBackActivation = true;
    orderFront(nullptr);
}

void CVShelfWindow::makeKeyAndOrderFrontForUser()
{
    // The user asked for the keyboard here, so an activation still marked for handing back must be
    // kept.
    m_handBackActivation = false;
    makeKeyAndOrderFront(nullptr);
}

void CVShelfWindow::changeEvent(QEvent* event)
{
    // The flag is tested last, so only a real activation of this window uses it up; other change
    // events leave it set.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && std::exchange(m_handBackActivation, false)) {
        QWidget::changeEvent(event);
        QPointer<platform::Window> key = platform::Application::sharedApplication().keyWindow();
        // Deferred to the next turn of the event loop, so the other window is not activated from
        // inside this event. The key window may close or hide meanwhile, hence the guarded pointer
        // and the second visibility check.
        if (key && key != this)
            QTimer::singleShot(0, key, [key] {
                if (key && key->isVisible())
                    key->activateWindow();
            });
        return;
    }
    CVBorderlessWindow::changeEvent(event);
}

void CVShelfWindow::showEvent(QShowEvent* event)
{
    CVBorderlessWindow::showEvent(event);
    // Applied after the base class has shown the window, when its native handle exists.
    applyDesktopHints();
}

void CVShelfWindow::applyDesktopHints()
{
    if (!docksAtScreenEdge() || !platform::DesktopWindowHints::isAvailable())
        return;
    platform::DesktopWindowHints::setSkipTaskbarAndPager(windowHandle());
    // The window type is set on the first show only, while the task bar hint is repeated at every
    // show.
    if (!std::exchange(m_hintsApplied, true))
        platform::DesktopWindowHints::setWindowType(windowHandle(), QStringLiteral("UTILITY"));
}

void CVShelfWindow::screensDidChange()
{
    if (isVisible())
        positionWindowWithAnimation(false);
}

void CVShelfWindow::availableWindowBoundsDidChange()
{
    if (!defaults().boolForKey(ShowShelfKey))
        return;
    const std::optional<CVShelfGeometry::Docking> docking = currentDocking();
    if (!docking || docking->screenFrame == m_availableWindowFrame)
        return;
    setAlphaValue(0);
    // Restarting the timer turns a burst of changes into one re-placement after the last of them.
    // The window stays transparent until then.
    if (m_replaceTimer)
        m_replaceTimer->invalidate();
    QPointer<CVShelfWindow> self(this);
    m_replaceTimer = platform::Timer::scheduledTimer(CVShelfGeometry::ReplacementDelay, false, [self](platform::Timer&) {
        if (!self)
            return;
        self->m_replaceTimer = nullptr;
        self->positionWindowWithAnimation(false);
        // The frame the window is now placed for, so later events compare with the current screens.
        if (const std::optional<CVShelfGeometry::Docking> now = currentDocking())
            self->m_availableWindowFrame = now->screenFrame;
        // Read after the re-placement, which may have changed m_hasShadow.
        const double alpha = self->m_hasShadow ? 1.0 : 0.1;
        self->animator().setAlphaValue(alpha);
    });
}

void CVShelfWindow::systemUIModeDidChange(unsigned mode)
{
    if (!defaults().boolForKey(ShowShelfKey))
        return;
    // Modes 1 to 4 hide the window; any other value, 0 included, shows it again if it is hidden.
    if (mode >= 1 && mode <= 4)
        orderOut(nullptr);
    else if (!isVisible())
        orderFrontWithoutActivating();
}

void CVShelfWindow::settingChanged(const QString& key)
{
    if (!defaults().boolForKey(ShowShelfKey))
        return;
    // The tab closes at its old position first, so the placement below uses the closed frame. A
    // change of screen edge leaves an open tab open.
    if (key == ShelfTabPositionKey && m_tabOpen)
        closeTab();
    positionWindowWithAnimation(false);
}
