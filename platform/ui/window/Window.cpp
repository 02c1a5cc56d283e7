/*
 * Implements a top-level window whose frame is measured upwards from the bottom of the primary
 * screen, while Qt measures downwards from the top. An optional menu bar, a toolbar host and the
 * content area are stacked in one vertical layout, and the first two add to the frame's height.
 * Changes of frame go through setFrame(), which flips the coordinates and lays the window out;
 * Qt's move and resize events then lead to frameChanged(), which tells observers and the delegate
 * and saves the frame. Key and main status are held by the shared Application. Sheets wait in a
 * queue and are attached one at a time, and closing hides the window rather than destroying it.
 */
#include "platform/ui/window/Window.h"

#include "platform/core/Accessors.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/animation/AnimationEngine.h"
#include "platform/ui/animation/Animator.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "platform/ui/toolbar/ToolbarView.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/WindowController.h"
#include "platform/ui/window/WindowDelegate.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLinearGradient>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>
#include <memory>

namespace platform {

namespace {

int nextWindowNumber()
{
    // Incremented before it is returned, so the first window gets 1. There is no lock: windows are
    // created on the GUI thread, as Qt requires of widgets.
    static int number = 0;
    return ++number;
}

// Names claimed by living windows, so that two windows do not save over each other's frame.
// setFrameAutosaveName() claims and releases names, and the destructor releases the last one.
QSet<QString>& autosaveNamesInUse()
{
    static QSet<QString> names;
    return names;
}

// The height every flip between Qt's and the window's coordinates is based on; 0 when there is no
// screen.
double screenHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0.0;
}

QString frameKey(const QString& name) { return QStringLiteral("NSWindow Frame ") + name; }

// A frame moved and, where it must, shrunk into the area the primary screen leaves beside its panels.
QRectF frameFittedToScreen(const QRectF& frame)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return frame;
    // The available area, in frame coordinates (growing upwards from the screen's bottom edge).
    const QRect available = screen->availableGeometry();
    // With a screen 1080 high whose available area starts at y 30 and is 1010 high, the area's
    // lower edge is 1080 - 30 - 1010 = 40. QRectF's top() is the smaller y, so here it means the
    // lower edge, and bottom() the upper one, 1050.
    const QRectF area(available.x(), screenHeight() - available.y() - available.height(), available.width(), available.height());
    QRectF fitted = frame;
    // The size is cut before the position is clamped: std::clamp needs its upper bound not to be
    // below the lower, which a frame larger than the area would break.
    fitted.setWidth(std::min(frame.width(), area.width()));
    fitted.setHeight(std::min(frame.height(), area.height()));
    fitted.moveLeft(std::clamp(frame.x(), area.left(), area.right() - fitted.width()));
    fitted.moveTop(std::clamp(frame.y(), area.top(), area.bottom() - fitted.height()));
    return fitted;
}

// Holds the content view and keeps it as large as the area.
class ContentArea final : public QWidget {
public:
    explicit ContentArea(QWidget* parent) : QWidget(parent) { setProperty("platformWindowCoordinates", true); }
    // Clears itself when the view is deleted, so a later resize does not reach a dead view.
    QPointer<View> content;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (content)
            content->setFrame(QRectF(0, 0, width(), height()));
    }
};

} // namespace

// The order matters: the toolbar host and content area must exist before setContentView() and
// setFrame(), which use them without a null check. Virtual calls made here reach Window's own
// versions, so applyStyle() cannot yet see that a subclass is a panel.
Window::Window(const QRectF& contentRect, unsigned styleMask)
    : QWidget(nullptr), m_styleMask(styleMask), m_windowNumber(nextWindowNumber()),
      m_backgroundColor(Color::windowBackgroundColor())
{
    // Qt's own widgets in the window (text views, date editors, the menu bar) use the kit's system font,
    // sized like the kit's controls, unless given one.
    setFont(TextAttributes::systemFont());
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_toolbarHost = new QWidget(this);
    auto* hostLayout = new QVBoxLayout(m_toolbarHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    // Hidden until a toolbar is set, so that topExtraHeight() counts nothing for it.
    m_toolbarHost->hide();
    m_layout->addWidget(m_toolbarHost);
    m_contentArea = new ContentArea(this);
    // The stretch factor gives the content area the height the rows above it leave over.
    m_layout->addWidget(m_contentArea, 1);
    applyStyle();
    auto* view = new View(QRectF(QPointF(0, 0), contentRect.size()));
    view->setAutoresizingMask(View::WidthSizable | View::HeightSizable);
    setContentView(view);
    setFrame(frameRectForContentRect(contentRect), false);
    Application::sharedApplication().addWindow(this);
}

Window::~Window()
{
    // Sheets hang on their window only while shown; their owners (an alert, a controller) delete them.
    for (Window* sheet : findChildren<Window*>(QString(), Qt::FindDirectChildrenOnly))
        sheet->setParent(nullptr);
    // Frees the name, so that a window opened later can claim it and find the saved frame.
    if (!m_autosaveName.isEmpty())
        autosaveNamesInUse().remove(m_autosaveName);
    Application::sharedApplication().removeWindow(this);
}

const KeyValueAccessors* Window::accessors() const
{
    static const Accessors<Window> table = Accessors<Window>(Object::accessors()).property("title", &Window::title, &Window::setTitle);
    return &table;
}

// Translates style mask and level into Qt window flags. The flags are built afresh on each call,
// so a bit that has been cleared leaves no flag behind.
void Window::applyStyle()
{
    Qt::WindowFlags flags = Qt::Window;
    if (isPanel() || (m_styleMask & UtilityWindow))
        flags = Qt::Tool;
    // Compares the whole mask, so one other style bit is enough to keep the system's window frame.
    if (m_styleMask == Borderless)
        flags |= Qt::FramelessWindowHint;
    if (m_level >= FloatingLevel)
        flags |= Qt::WindowStaysOnTopHint;
    // CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back the
    // title alone, which leaves a title bar without a close button.
    if (!(m_styleMask & Closable) && m_styleMask != Borderless)
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // setWindowFlags() hides the widget, so visibility is read first and a window that was on
    // screen is shown again.
    const bool visible = isVisible();
    setWindowFlags(flags);
    if (visible)
        show();
}

void Window::setStyleMask(unsigned mask)
{
    m_styleMask = mask;
    applyStyle();
}

void Window::setLevel(int level)
{
    m_level = level;
    applyStyle();
}

// The window takes over the view: it becomes a child of the content area, and the view it replaces
// is deleted. Null leaves the window without content.
void Window::setContentView(View* view)
{
    // Setting the same view again must stop here, or the view would be scheduled for deletion
    // below.
    if (view == m_contentView)
        return;
    auto* area = static_cast<ContentArea*>(m_contentArea);
    if (View* old = m_contentView) {
        old->sendWillMoveToWindow(nullptr);
        old->setParent(nullptr);
        old->sendDidMoveToWindow();
        // Deleted later rather than at once, because the replacement may have been started by the
        // old view's own code, which still has to return.
        old->deleteLater();
    }
    m_contentView = view;
    area->content = view;
    if (!view)
        return;
    Window* previous = view->window();
    // The superview is told while the view is still its child, before setParent() takes it away.
    if (View* superview = view->superview())
        superview->willRemoveSubview(view);
    // A view that only moves within this window has not changed windows, so neither of the two
    // messages is sent.
    if (previous != this)
        view->sendWillMoveToWindow(this);
    // Changing the parent hides a widget, so the hidden state is read before and restored after;
    // otherwise each new content view would stay invisible.
    const bool hidden = view->isHidden();
    view->setParent(m_contentArea);
    view->m_hidden = hidden;
    view->setFrame(QRectF(0, 0, m_contentArea->width(), m_contentArea->height()));
    view->QWidget::setVisible(!hidden);
    if (previous != this)
        view->sendDidMoveToWindow();
}

// Height of the menu bar and toolbar above the content. With a bar of 22 and a toolbar of 40 it is
// 62, so content 400 high needs a frame of 462. isHidden() is asked rather than isVisible(), since
// children of a window not yet shown are not visible but will still take up room.
double Window::topExtraHeight() const
{
    double extra = 0.0;
    if (m_menuBar && !m_menuBar->isHidden())
        extra += m_menuBar->sizeHint().height();
    if (!m_toolbarHost->isHidden())
        extra += m_toolbarHost->sizeHint().height();
    return extra;
}

QRectF Window::frame() const
{
    // geometry() leaves out the system's title bar, so the frame does too. On a screen 1080 high,
    // Qt's y 100 with height 300 becomes 1080 - 100 - 300 = 680, and setFrame() turns 680 back
    // into 100.
    const QRect g = geometry();
    return QRectF(g.x(), screenHeight() - g.y() - g.height(), g.width(), g.height());
}

// With animate set, this blocks in a nested event loop until the animation is over, so other
// events are handled before it returns. Without it, the frame is set at once.
void Window::setFrame(const QRectF& frame, bool display, bool animate)
{
    if (animate) {
        // The wait can end before the animation does: the program quitting ends every event loop at
        // once. The completion then finds the wait gone (it holds the state, not the stack), and the
        // window is put where it was heading.
        struct Wait {
            QEventLoop loop;
            bool ended = false;
        };
        auto wait = std::make_shared<Wait>();
        animateToFrame(frame, 0.2, [wait](bool) {
            wait->ended = true;
            wait->loop.quit();
        });
        // The completion may already have run inside animateToFrame(). Quitting a loop that is not
        // running has no effect, so entering it then would wait for a quit that has already been
        // spent.
        if (!wait->ended)
            wait->loop.exec();
        if (!wait->ended)
            setFrame(frame, display, false);
        return;
    }
    // A frame set directly takes over from a running animation, which would otherwise move the
    // window on. The animation's own steps come through here as well and must not stop themselves;
    // AnimationStep marks them.
    if (!m_inAnimationStep)
        AnimationEngine::stopAnimation(this, QStringLiteral("frame"));
    // A frame below the minimum size grows upwards, since the target is worked out from the
    // enlarged height. With a minimum of 150, a height of 100 at y 200 on a screen 1080 high gives
    // Qt's y as 1080 - 200 - 150 = 730.
    QSizeF size = frame.size().expandedTo(m_minSize);
    const QRect target(qRound(frame.x()), qRound(screenHeight() - frame.y() - size.height()), qRound(size.width()),
                       qRound(size.height()));
    setGeometry(target);
    relayout();
    if (display)
        update();
}

// Lays out at once instead of waiting for Qt, which holds back a hidden window's resize event
// until it is shown. Code that reads the content view's size right after setFrame() relies on
// this.
void Window::relayout()
{
    m_layout->setGeometry(QRect(QPoint(0, 0), size()));
    if (m_contentView)
        m_contentView->setFrame(QRectF(0, 0, m_contentArea->width(), m_contentArea->height()));
}

void Window::animateToFrame(const QRectF& frame, double duration, std::function<void(bool finished)> completion)
{
    // The step function can be called after the window is gone, so it holds a guarded pointer
    // instead of this.
    QPointer<Window> self(this);
    AnimationEngine::animate(
        this, QStringLiteral("frame"), this->frame(), frame, duration,
        [self](const QVariant& value) {
            if (!self)
                return;
            const AnimationStep step(self);
            self->setFrame(value.toRectF(), true);
        },
        [completion](bool finished) {
            if (completion)
                completion(finished);
        });
}

Window::AnimationStep::AnimationStep(Window* window)
    : m_window(window)
    , m_was(window->m_inAnimationStep)
{
    // The earlier value is kept and put back by the destructor, so a step nested in another does
    // not clear the flag too soon. The window has to outlive the step.
    window->m_inAnimationStep = true;
}

Window::AnimationStep::~AnimationStep() { m_window->m_inAnimationStep = m_was; }

Animator Window::animator() { return Animator(this); }

// Drags within the program may use any operation; those that go outside it are offered as copies
// only.
unsigned Window::draggingSourceOperationMaskForLocal(bool local) const
{
    return local ? DragOperation::Every : DragOperation::Copy;
}

void Window::draggedTypesDidChange() { setAcceptDrops(!registeredDraggedTypes().isEmpty()); }

// Drags that reach the window itself (no view under them takes them) are located in window coordinates.
void Window::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt counts y down from the top edge, window coordinates count up from the bottom: in a window
    // 400 high, 100 becomes 300.
    handleDragEvent(this, event, [this](const QPointF& p) { return QPointF(p.x(), height() - p.y()); });
}

void Window::dragMoveEvent(QDragMoveEvent* event)
{
    handleDragEvent(this, event, [this](const QPointF& p) { return QPointF(p.x(), height() - p.y()); });
}

void Window::dragLeaveEvent(QDragLeaveEvent* event)
{
    handleDragEvent(this, event, [this](const QPointF& p) { return QPointF(p.x(), height() - p.y()); });
}

void Window::dropEvent(QDropEvent* event)
{
    handleDragEvent(this, event, [this](const QPointF& p) { return QPointF(p.x(), height() - p.y()); });
}

void Window::setAlphaValue(double alpha)
{
    // The same rule as in setFrame(): a direct change ends a running fade, a step of the fade does
    // not.
    if (!m_inAnimationStep)
        AnimationEngine::stopAnimation(this, QStringLiteral("alphaValue"));
    setWindowOpacity(std::clamp(alpha, 0.0, 1.0));
}

void Window::setFrameOrigin(const QPointF& origin) { setFrame(QRectF(origin, frame().size()), true); }

void Window::setContentSize(const QSizeF& size)
{
    const QRectF current = frame();
    const QRectF content = contentRectForFrameRect(current);
    // The top edge stays where it is.
    const double top = current.y() + current.height();
    // The y of 0 is a placeholder, replaced below. With a frame at y 100 and 462 high the top is
    // at 562; content 300 high plus 62 of bars makes 362, so the new y is 200.
    QRectF next = frameRectForContentRect(QRectF(content.x(), 0, size.width(), size.height()));
    next.moveTop(top - next.height());
    setFrame(next, true);
}

void Window::center()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRectF area = screen->availableGeometry();
    const QRectF current = frame();
    const double x = area.x() + (area.width() - current.width()) / 2.0;
    // Slightly above the middle, as centred windows sit.
    const double y = (screenHeight() - area.bottom()) + (area.height() - current.height()) * 2.0 / 3.0;
    setFrame(QRectF(x, y, current.width(), current.height()), true);
}

QRectF Window::contentRectForFrameRect(const QRectF& frame) const
{
    // The bars lie at the top, so content and frame share the same origin and differ only in
    // height. A frame shorter than its bars gives a content height of 0, not a negative one.
    return QRectF(frame.x(), frame.y(), frame.width(), std::max(0.0, frame.height() - topExtraHeight()));
}

QRectF Window::frameRectForContentRect(const QRectF& contentRect) const
{
    return QRectF(contentRect.x(), contentRect.y(), contentRect.width(), contentRect.height() + topExtraHeight());
}

void Window::setMinSize(const QSizeF& size)
{
    // Kept here for setFrame(), and handed to Qt for resizing by the user.
    m_minSize = size;
    setMinimumSize(size.toSize());
}

// Eight rounded numbers: x, y, width and height of the frame, then the same for the available
// screen area, as in "100 200 640 480 0 40 1920 1010 ". Only the first four are read back by
// setFrameFromString().
QString Window::stringWithSavedFrame() const
{
    const QRectF f = frame();
    QRectF screen(0, 0, 0, 0);
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect available = primary->availableGeometry();
        screen = QRectF(available.x(), screenHeight() - available.y() - available.height(), available.width(),
                        available.height());
    }
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 ")
        .arg(qRound(f.x()))
        .arg(qRound(f.y()))
        .arg(qRound(f.width()))
        .arg(qRound(f.height()))
        .arg(qRound(screen.x()))
        .arg(qRound(screen.y()))
        .arg(qRound(screen.width()))
        .arg(qRound(screen.height()));
}

// Everything is parsed and checked before the window is touched, so a false result leaves the
// frame as it was. Numbers after the fourth are ignored.
bool Window::setFrameFromString(const QString& string)
{
    const QStringList parts = string.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() < 4)
        return false;
    double values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toDouble(&ok);
        if (!ok)
            return false;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return false;
    setFrame(QRectF(values[0], values[1], values[2], values[3]), true);
    return true;
}

void Window::saveFrameUsingName(const QString& name) const
{
    if (name.isEmpty())
        return;
    UserDefaults::standardUserDefaults().setObject(stringWithSavedFrame(), frameKey(name));
}

bool Window::setFrameUsingName(const QString& name)
{
    const QString saved = UserDefaults::standardUserDefaults().stringForKey(frameKey(name));
    // False both when nothing is stored under the name and when the stored text cannot be used.
    return !saved.isEmpty() && setFrameFromString(saved);
}

void Window::removeFrameUsingName(const QString& name) { UserDefaults::standardUserDefaults().removeObjectForKey(frameKey(name)); }

// Claims a name, restores the frame saved under it and keeps saving from then on. A name held by
// another window gives false and leaves the current name in force; an empty name ends autosaving.
bool Window::setFrameAutosaveName(const QString& name)
{
    if (name == m_autosaveName)
        return true;
    if (!name.isEmpty() && autosaveNamesInUse().contains(name))
        return false;
    if (!m_autosaveName.isEmpty())
        autosaveNamesInUse().remove(m_autosaveName);
    m_autosaveName = name;
    if (name.isEmpty())
        return true;
    autosaveNamesInUse().insert(name);
    // The name is already set, so a move or resize caused here is saved under it at once. That
    // does no harm, because the stored text is read in full before the frame changes. A failed
    // restore simply keeps the present frame.
    setFrameUsingName(name);
    // The saved frame (from another screen, say) or the window's own first frame is fitted to the room
    // the screen leaves beside its panels, so the window opens whole.
    const QRectF fitted = frameFittedToScreen(frame());
    if (fitted != frame())
        setFrame(fitted, true);
    // Saved even if nothing moved, so that an entry exists from the start.
    saveFrameUsingName(name);
    return true;
}


void Window::frameChanged(bool moved)
{
    NotificationCenter::defaultCenter().postNotificationName(moved ? DidMoveNotification : DidResizeNotification, this);
    if (m_delegate) {
        if (moved)
            m_delegate->windowDidMove(this);
        else
            m_delegate->windowDidResize(this);
    }
    // Saved last and read afresh from frame(), so that a frame adjusted by an observer or the
    // delegate is the one kept.
    if (!m_autosaveName.isEmpty())
        saveFrameUsingName(m_autosaveName);
}

void Window::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    frameChanged(true);
}

// A setFrame() that changes both position and size causes both events, and so both notifications.
void Window::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    frameChanged(false);
}

void Window::makeKeyAndOrderFront(QObject* sender)
{
    orderFront(sender);
    makeKeyWindow();
    makeMainWindow();
}

void Window::orderFront(QObject*)
{
    show();
    // The offscreen platform has no stacking order of its own (and says so on every raise).
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
    Application::sharedApplication().windowOrderedFront(this);
}

void Window::orderOut(QObject*)
{
    hide();
    Application::sharedApplication().windowOrderedOut(this);
}

void Window::makeKeyWindow() { Application::sharedApplication().setKeyWindow(this); }

void Window::makeMainWindow() { Application::sharedApplication().setMainWindow(this); }

bool Window::isKeyWindow() const { return Application::sharedApplication().keyWindow() == this; }

bool Window::isMainWindow() const { return Application::sharedApplication().mainWindow() == this; }

// A sheet qualifies whatever its style, so that one without a title bar can still take the
// keyboard.
bool Window::canBecomeKeyWindow() const { return (m_styleMask & (Titled | Resizable)) != 0 || isSheet(); }

bool Window::canBecomeMainWindow() const { return (m_styleMask & Titled) && !isPanel() && !isSheet(); }

void Window::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Covers activation that starts outside this class, such as a click on the window. The last
    // test keeps a window that is already key from being made key again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible() && canBecomeKeyWindow() &&
        !isKeyWindow())
        Application::sharedApplication().setKeyWindow(this, false);
}

// The path for a user's request: it needs the Closable style and the delegate's consent. close()
// asks for neither.
void Window::performClose(QObject*)
{
    if (!(m_styleMask & Closable)) {
        Application::sharedApplication().beep();
        return;
    }
    if (m_delegate && !m_delegate->windowShouldClose(this))
        return;
    close();
}

void Window::close()
{
    // An observer or the delegate may call close() again while being told of the closing; the flag
    // makes that call do nothing. It is cleared at the end, so the window can be shown and closed
    // again.
    if (m_closing)
        return;
    m_closing = true;
    NotificationCenter::defaultCenter().postNotificationName(WillCloseNotification, this);
    if (m_delegate)
        m_delegate->windowWillClose(this);
    orderOut(nullptr);
    m_closing = false;
}

void Window::closeEvent(QCloseEvent* event)
{
    // Refused in every case, so that Qt does not close the widget by itself. The window's own
    // close() only hides it and sends no further close event, so this does not loop.
    event->ignore();
    performClose(closeButton());
}

// Made on first request and owned by the window. It stays hidden, which is why keyPressEvent()
// checks it apart from the visible buttons.
Button* Window::closeButton()
{
    if (!m_closeButton) {
        m_closeButton = new Button(QRectF(0, 0, 14, 14));
        m_closeButton->setParent(this);
        m_closeButton->setHidden(true);
    }
    return m_closeButton;
}

void Window::setWindowController(WindowController* controller) { m_windowController = controller; }

// The window itself stands in when no widget inside has the focus, so the result is not null.
QObject* Window::firstResponder() const
{
    QWidget* focus = focusWidget();
    return focus ? static_cast<QObject*>(focus) : const_cast<Window*>(this);
}

// Moves the first responder status and the Qt focus together. Null or the window itself just
// clears the focus; a responder that is not a widget of this window is refused.
bool Window::makeFirstResponder(QObject* responder)
{
    if (!responder || responder == this) {
        if (QWidget* focus = focusWidget())
            focus->clearFocus();
        return true;
    }
    auto* widget = qobject_cast<QWidget*>(responder);
    if (!widget || widget->window() != this)
        return false;
    auto* view = qobject_cast<View*>(widget);
    if (view && !view->acceptsFirstResponder())
        return false;
    // The old first responder may refuse to resign; the new one is told at once, active window or not.
    for (View* current = qobject_cast<View*>(focusWidget()); current; current = nullptr) {
        if (current == view)
            return true;
        if (current->m_isFirstResponder) {
            if (!current->resignFirstResponder())
                return false;
            current->m_isFirstResponder = false;
        }
    }
    if (view) {
        if (!view->becomeFirstResponder())
            return false;
        view->m_isFirstResponder = true;
    }
    if (widget->focusPolicy() == Qt::NoFocus)
        widget->setFocusPolicy(Qt::ClickFocus);
    // becomeFirstResponder() may have passed the focus to a child of the view, such as an editor.
    // Focusing the view itself would then take it away again.
    if (!view || view->focusWidget() == nullptr || !view->isAncestorOf(view->focusWidget()))
        widget->setFocus(Qt::OtherFocusReason);
    return true;
}

// While a field editor has the focus, the control it edits for is reported in its place. An editor
// whose delegate is no widget is reported itself, and null means that the window is the first
// responder.
QWidget* Window::firstResponderView() const
{
    QObject* responder = firstResponder();
    if (responder == this)
        return nullptr;
    if (auto* editor = qobject_cast<FieldEditor*>(responder); editor && editor->isFieldEditor()) {
        if (auto* client = qobject_cast<QWidget*>(editor->delegate()))
            return client;
    }
    return qobject_cast<QWidget*>(responder);
}

// The delegate's own editor comes first. Otherwise one editor, owned by the window, is shared by
// the controls; the result is null if it has not been made and createWhenNeeded is false.
FieldEditor* Window::fieldEditor(bool createWhenNeeded, QObject* client)
{
    if (m_delegate)
        if (FieldEditor* custom = m_delegate->windowWillReturnFieldEditor(this, client))
            return custom;
    if (!m_fieldEditor && createWhenNeeded) {
        m_fieldEditor = new FieldEditor(this);
        m_fieldEditor->hide();
    }
    return m_fieldEditor;
}

void Window::endEditingFor(QObject* client)
{
    auto* editor = qobject_cast<FieldEditor*>(focusWidget());
    if (!editor || !editor->isFieldEditor())
        return;
    // A null client ends the editing whichever control it belongs to.
    if (client && editor->delegate() != client)
        return;
    // Sends what the editor sends when the focus leaves it, so the edit ends as not cancelled.
    Q_EMIT editor->editingEnded(false);
}

UndoManager* Window::undoManager()
{
    if (m_delegate)
        if (std::optional<UndoManager*> answer = m_delegate->windowWillReturnUndoManager(this))
            return *answer;
    return m_undoManager;
}

void Window::setToolbar(Toolbar* toolbar)
{
    if (m_toolbar == toolbar)
        return;
    delete m_toolbarView;
    m_toolbarView = nullptr;
    m_toolbar = toolbar;
    if (!toolbar) {
        m_toolbarHost->hide();
        return;
    }
    m_toolbarView = new ToolbarView(toolbar, m_toolbarHost);
    m_toolbarHost->layout()->addWidget(m_toolbarView);
    toolbar->setWindow(this);
    m_toolbarHost->setVisible(toolbar->isVisible());
    connect(toolbar, &Toolbar::visibilityChanged, this, [this](bool visible) {
        m_toolbarHost->setVisible(visible);
        // The frame keeps its size, so a toolbar that appears takes its height from the content
        // area.
        relayout();
    });
    relayout();
}

void Window::toggleToolbarShown(QObject*)
{
    if (m_toolbar)
        m_toolbar->setVisible(!m_toolbar->isVisible());
}

void Window::setShowsMainMenu(bool shows)
{
    m_showsMainMenu = shows;
    updateMainMenu();
}

void Window::updateMainMenu()
{
    Menu* mainMenu = Application::sharedApplication().mainMenu();
    if (!m_showsMainMenu || !mainMenu) {
        if (m_menuBar)
            m_menuBar->hide();
        return;
    }
    if (!m_menuBar) {
        m_menuBar = new QMenuBar(this);
        // Row 0 puts the bar above the toolbar host, which was added first.
        m_layout->insertWidget(0, m_menuBar);
    }
    // Filled afresh on each call, so changes to the main menu show up only after another call.
    // Top-level items without a submenu are left out.
    m_menuBar->clear();
    for (MenuItem* item : mainMenu->items()) {
        if (Menu* submenu = item->submenu()) {
            QMenu* qmenu = submenu->qMenu();
            qmenu->setTitle(item->title());
            m_menuBar->addMenu(qmenu);
        }
    }
    m_menuBar->show();
    relayout();
}

void Window::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

// MinY is the bottom edge, since y grows upwards; another edge means the top one.
double Window::contentBorderThicknessForEdge(Edge edge) const { return edge == Edge::MinY ? m_bottomBorder : m_topBorder; }

void Window::setContentBorderThickness(double thickness, Edge edge)
{
    (edge == Edge::MinY ? m_bottomBorder : m_topBorder) = std::max(0.0, thickness);
    update();
}

void Window::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    if (m_bottomBorder > 0) {
        const QRect area = m_contentArea->geometry();
        // QRect's bottom() is the last row inside it, hence the 1 added. For an area at y 0, 400
        // high, and a border of 24, the band starts at 399 + 1 - 24 = 376 and ends at 400.
        const QRectF band(area.x(), area.bottom() + 1 - m_bottomBorder, area.width(), m_bottomBorder);
        QLinearGradient gradient(band.topLeft(), band.bottomLeft());
        gradient.setColorAt(0.0, Color::calibratedWhite(0.85));
        gradient.setColorAt(1.0, Color::calibratedWhite(0.71));
        painter.fillRect(band, gradient);
        painter.fillRect(QRectF(band.x(), band.y(), band.width(), 1), Color::calibratedWhite(0.53));
    }
}

void Window::keyPressEvent(QKeyEvent* event)
{
    // Keys nobody inside took: the key equivalents of the window's buttons (Return for the default button,
    // Escape for Cancel).
    const Event converted = Event::fromQt(event, this);
    // Searches nested views too, and the first button that matches takes the key. These buttons
    // come before the close button and the main menu, so their equivalents win.
    for (Button* button : findChildren<Button*>()) {
        if (button->isVisible() && button->isEnabled() && button->matchesKeyEquivalent(converted)) {
            button->performClick(this);
            event->accept();
            return;
        }
    }
    // The close button lives in the title bar, out of sight, but a key equivalent given to it closes the
    // window as a click on it would.
    if (m_closeButton && !m_closeButton->keyEquivalent().isEmpty() && m_closeButton->matchesKeyEquivalent(converted)) {
        performClose(m_closeButton);
        event->accept();
        return;
    }
    // The main menu is the program's, not one window's: a window that does not show it (a panel) still
    // answers its key equivalents, each validated as when it is chosen.
    if (!(m_showsMainMenu && m_menuBar && m_menuBar->isVisible())) {
        if (MenuItem* item = mainMenuItemWithShortcut(QKeySequence(event->keyCombination()))) {
            item->performAction();
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

MenuItem* Window::mainMenuItemWithShortcut(const QKeySequence& pressed)
{
    // A std::function, because the search has to call itself by name. It goes depth first in menu
    // order; an item with a submenu is searched but not matched itself. The pressed sequence is a
    // single combination, so a shortcut made of several does not match.
    const std::function<MenuItem*(Menu*)> find = [&](Menu* menu) -> MenuItem* {
        for (MenuItem* item : menu->items()) {
            if (Menu* submenu = item->submenu()) {
                if (MenuItem* found = find(submenu))
                    return found;
            } else if (!item->isSeparatorItem() && !item->qAction()->shortcut().isEmpty()
                       && item->qAction()->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
                return item;
            }
        }
        return nullptr;
    };
    Menu* mainMenu = Application::sharedApplication().mainMenu();
    return mainMenu && !pressed.isEmpty() ? find(mainMenu) : nullptr;
}

void Window::beginSheet(Window* sheet, SheetHandler handler, const QVariant& contextInfo)
{
    if (!sheet)
        return;
    // Queued even when no sheet is attached, so sheets appear in the order they were begun.
    m_pendingSheets.push_back(PendingSheet{sheet, std::move(handler), contextInfo});
    if (!m_attachedSheet)
        attachNextSheet();
}

void Window::attachNextSheet()
{
    while (!m_pendingSheets.empty() && !m_attachedSheet) {
        PendingSheet next = std::move(m_pendingSheets.front());
        m_pendingSheets.pop_front();
        // beginSheet() turns null away, so an empty entry is a sheet that has gone while waiting.
        // It is dropped without calling its handler.
        if (!next.sheet)
            continue;
        m_currentSheet = std::move(next);
        m_attachedSheet = m_currentSheet.sheet;
        // Linked before it is presented, so that isSheet() is already true and
        // canBecomeKeyWindow() accepts it.
        m_attachedSheet->m_sheetParent = this;
        Presenter::shared().presentSheet(*m_attachedSheet, *this);
    }
}

void Window::endSheet(Window* sheet, qint64 returnCode)
{
    // Only the attached sheet can be ended; a call for one still waiting, or a second call for the
    // same one, does nothing.
    if (!sheet || sheet != m_attachedSheet)
        return;
    // The state is moved out and cleared before the handler runs, because the handler may begin
    // another sheet. That sheet can then attach at once, and attachNextSheet() below finds the
    // place taken and leaves the queue alone.
    PendingSheet done = std::move(m_currentSheet);
    m_currentSheet = PendingSheet();
    m_attachedSheet = nullptr;
    sheet->m_sheetParent = nullptr;
    if (done.handler)
        done.handler(sheet, returnCode, done.contextInfo);
    attachNextSheet();
}

View* Window::contentView() const { return m_contentView; }

WindowController* Window::windowController() const { return m_windowController; }

Toolbar* Window::toolbar() const { return m_toolbar; }

Window* Window::attachedSheet() const { return m_attachedSheet; }

Window* Window::sheetParent() const { return m_sheetParent; }

bool Window::isSheet() const { return !m_sheetParent.isNull(); }

} // namespace platform
