/*
 * Puts a view tree with its own coordinates, upward or downward y, scaling and a movable bounds
 * origin on top of QWidget. m_frame, in the superview's coordinates, is the master and the
 * widget's geometry is derived from it by rounding; a geometry change from outside flows back
 * through the move and resize events. Subviews are the child widgets in stacking order, which hit
 * testing and z positions rely on. Qt input events are converted and dispatched to overridable
 * handlers, and one that a handler passes on is left unaccepted for the parent widget.
 */
#include "platform/ui/view/View.h"

#include "platform/core/Accessors.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/animation/AnimationEngine.h"
#include "platform/ui/animation/Animator.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Image.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/pasteboard/DragOperation.h"
#include "platform/ui/pasteboard/DragSession.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/table/DragImageSlideBack.h"
#include "platform/ui/view/ClipView.h"
#include "platform/ui/view/ScrollView.h"
#include "platform/ui/view/TrackingArea.h"
#include "platform/ui/window/Window.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Rounds the edges, not the size, so that neighbours sharing an edge still touch. Views from 0 to
// 10.4 and from 10.4 to 20.8 become 0 to 10 and 10 to 21; rounding the second width by itself
// would give 10 and end at 20.
QRect roundedRect(const QRectF& rect)
{
    const int left = qRound(rect.left());
    const int top = qRound(rect.top());
    const int right = qRound(rect.left() + rect.width());
    const int bottom = qRound(rect.top() + rect.height());
    return QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

// Distributes a change of the superview's length over the flexible parts of one axis, in proportion to
// their lengths (evenly when they are all zero).
void resizeAxis(double& origin, double& length, double oldSuperLength, double delta, bool flexibleMin,
                bool flexibleSize, bool flexibleMax)
{
    // With no flexible part the origin and length stay as they are, and the margin at the larger
    // coordinate takes the whole change.
    if (delta == 0.0 || !(flexibleMin || flexibleSize || flexibleMax))
        return;
    const double minMargin = origin;
    // This margin is only weighed, never written back: what the origin and length do not take is
    // left to it.
    const double maxMargin = oldSuperLength - (origin + length);
    double total = 0.0;
    int count = 0;
    if (flexibleMin) total += std::max(0.0, minMargin), ++count;
    if (flexibleSize) total += std::max(0.0, length), ++count;
    if (flexibleMax) total += std::max(0.0, maxMargin), ++count;
    // Example with all three flexible: origin 10, length 60 and far margin 30 in a superview of
    // 100 that grows by 50. The shares are 5, 30 and 15, giving origin 15 and length 90. A
    // negative margin weighs nothing, and count is at least 1 because of the check above.
    auto share = [&](double part) { return total > 0.0 ? delta * std::max(0.0, part) / total : delta / count; };
    const double minShare = flexibleMin ? share(minMargin) : 0.0;
    const double sizeShare = flexibleSize ? share(length) : 0.0;
    origin += minShare;
    length = std::max(0.0, length + sizeShare);
}

} // namespace

View::View(const QRectF& frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    // A mouse event left unaccepted has to reach the parent widget, as that is how it gets from a
    // view to its superview.
    setAttribute(Qt::WA_NoMousePropagation, false);
    // Without a parent there are no superview coordinates to place the view in, so only the size
    // is taken over.
    if (parent)
        applyGeometry();
    else
        resize(roundedRect(frame).size());
}

View::~View() = default;

const KeyValueAccessors* View::accessors() const
{
    static const Accessors<View> table = Accessors<View>(Object::accessors())
                                             .property("hidden", &View::isHidden, &View::setHidden)
                                             .property("alphaValue", &View::alphaValue, &View::setAlphaValue);
    return &table;
}

// Null for a view without a parent and also for one placed directly in a widget that is not a
// View, so callers that need the parent in that case ask parentWidget.
View* View::superview() const { return qobject_cast<View*>(parentWidget()); }

// The order is back to front, because raise and stackUnder reorder a widget's children. Child
// windows are left out, as they are not laid out inside this view.
QList<View*> View::subviews() const
{
    QList<View*> views;
    for (QObject* child : children())
        if (auto* view = qobject_cast<View*>(child); view && !view->isWindow())
            views.append(view);
    return views;
}

// Under a plain widget, or with no parent, the answer is true, since widget coordinates grow
// downwards.
bool View::superviewIsFlipped() const
{
    if (const View* parent = superview())
        return parent->isFlipped();
    // A window's content area stands for the window, whose coordinates grow upwards.
    const QWidget* parent = parentWidget();
    return !(parent && parent->property("platformWindowCoordinates").toBool());
}

// Maps bounds coordinates to widget pixels: subtract the bounds origin, scale, then mirror if
// unflipped. With a frame 100 high, a scale of 2 and a zero bounds origin, y 10 becomes 20 and
// then 80 from the top.
QPointF View::toWidget(const QPointF& point) const
{
    const double x = (point.x() - m_boundsOrigin.x()) * m_scale.width();
    const double y = (point.y() - m_boundsOrigin.y()) * m_scale.height();
    return isFlipped() ? QPointF(x, y) : QPointF(x, m_frame.height() - y);
}

// Undoes toWidget in the opposite order, so the mirroring comes before the division by the scale.
// The scale is never zero, because scaleUnitSquareToSize takes positive factors only.
QPointF View::fromWidget(const QPointF& point) const
{
    const double y = isFlipped() ? point.y() : m_frame.height() - point.y();
    return QPointF(point.x() / m_scale.width() + m_boundsOrigin.x(), y / m_scale.height() + m_boundsOrigin.y());
}

// The bounds size is not stored but follows from the frame and the scale, so resizing the frame
// resizes the bounds too.
QRectF View::bounds() const
{
    return QRectF(m_boundsOrigin, QSizeF(m_frame.width() / m_scale.width(), m_frame.height() / m_scale.height()));
}

void View::setBoundsSize(const QSizeF& size)
{
    if (size.width() <= 0 || size.height() <= 0 || m_frame.width() <= 0 || m_frame.height() <= 0)
        return;
    // scaleUnitSquareToSize multiplies the present scale, so that scale is divided out first. A
    // frame 200 wide with a bounds width of 100 needs a scale of 2: from 1 the factor is 2, and
    // from 2 it is 1, which changes nothing.
    scaleUnitSquareToSize(QSizeF(m_frame.width() / size.width() / m_scale.width(),
                                 m_frame.height() / size.height() / m_scale.height()));
}

void View::scaleUnitSquareToSize(const QSizeF& factor)
{
    if (factor.width() <= 0 || factor.height() <= 0 || factor == QSizeF(1, 1))
        return;
    m_scale = QSizeF(m_scale.width() * factor.width(), m_scale.height() * factor.height());
    // The subviews' frames are in these bounds coordinates and keep their numbers, but their
    // widgets have to move and change size.
    for (View* subview : subviews())
        subview->applyGeometry();
    update();
    if (m_postsBoundsChanged)
        NotificationCenter::defaultCenter().postNotificationName(BoundsDidChangeNotification, this);
}

QRectF View::toWidget(const QRectF& rect) const
{
    // Mirroring swaps top and bottom, so the two corners may come out with a negative height;
    // normalized puts them in order.
    return QRectF(toWidget(rect.topLeft()), toWidget(rect.bottomRight())).normalized();
}

QRectF View::fromWidget(const QRectF& rect) const
{
    return QRectF(fromWidget(rect.topLeft()), fromWidget(rect.bottomRight())).normalized();
}

// The geometry m_frame calls for. Under a View it goes through the superview's transform, under a
// plain widget the frame is used directly, and a view without a parent keeps its position and
// takes only the size.
QRect View::expectedGeometry() const
{
    if (const View* parent = superview())
        return roundedRect(parent->toWidget(m_frame));
    if (parentWidget())
        return roundedRect(m_frame);
    return QRect(geometry().topLeft(), roundedRect(m_frame).size());
}

void View::applyGeometry()
{
    const QRect target = expectedGeometry();
    if (geometry() == target)
        return;
    // setGeometry can send move and resize events at once. The flag keeps syncFrameFromGeometry
    // from reading them as an outside change and overwriting m_frame.
    m_applyingGeometry = true;
    setGeometry(target);
    m_applyingGeometry = false;
}

// Takes over a geometry set from outside, by a layout for example. A geometry equal to the
// expected one is skipped, which keeps fractions in the frame: a width of 10.4 shown as 10 pixels
// stays 10.4. It also covers the events of a hidden widget, which Qt delivers when the widget is
// shown and the flag is already down.
void View::syncFrameFromGeometry()
{
    if (m_applyingGeometry || !parentWidget() || geometry() == expectedGeometry())
        return;
    const QRectF old = m_frame;
    if (const View* parent = superview())
        m_frame = parent->fromWidget(QRectF(geometry()));
    else
        m_frame = QRectF(geometry());
    frameDidChange(old.size(), old.topLeft() != m_frame.topLeft());
}

// While one of these lives, the setters do not stop animations. The former state is kept and put
// back, so steps can be nested; the view must outlive the step, as the pointer is a plain one.
View::AnimationStep::AnimationStep(View* view)
    : m_view(view)
    , m_was(view->m_inAnimationStep)
{
    view->m_inAnimationStep = true;
}

View::AnimationStep::~AnimationStep() { m_view->m_inAnimationStep = m_was; }

Animator View::animator() { return Animator(this); }

// Lets a value set directly win over a running animation of the same key. Inside an AnimationStep
// it does nothing.
void View::stopAnimations(std::initializer_list<const char*> keys)
{
    if (m_inAnimationStep || AnimationEngine::runningCount() == 0)
        return;
    for (const char* key : keys)
        AnimationEngine::stopAnimation(this, QString::fromLatin1(key));
}

void View::setAlphaValue(double alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    // Comes before the comparison, so setting the value the view already has still ends the
    // animation.
    stopAnimations({ "alphaValue" });
    if (alpha == m_alphaValue)
        return;
    m_alphaValue = alpha;
    if (alpha >= 1.0) {
        // Qt deletes the effect that is replaced, so a fully opaque view carries none and paints
        // directly.
        setGraphicsEffect(nullptr);
    } else {
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
        // Any other kind of effect on the view fails the cast and is replaced here, since a widget
        // has only one.
        if (!effect) {
            effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(effect);
        }
        effect->setOpacity(alpha);
    }
    update();
}

void View::setZPosition(double z)
{
    if (z == m_zPosition)
        return;
    m_zPosition = z;
    if (View* parent = superview())
        parent->restackSubviews();
}

// Raising the views in ascending order leaves the last one in front, and the stable sort keeps the
// order among equals: A, B, C with z 0, 1, 0 become A, C, B. It runs over a copy, because raise
// reorders the children.
void View::restackSubviews()
{
    QList<View*> views = subviews();
    std::stable_sort(views.begin(), views.end(), [](View* a, View* b) { return a->zPosition() < b->zPosition(); });
    for (View* view : views)
        view->raise();
}

void View::setFrame(const QRectF& frame)
{
    stopAnimations({ "frame", "frameOrigin", "frameSize" });
    if (frame == m_frame) {
        // An equal frame can still need a new geometry, because the superview's height, scale or
        // bounds origin may have changed. Unflipped superviews rely on this when they are resized.
        applyGeometry();
        return;
    }
    const QRectF old = m_frame;
    // Must precede applyGeometry, which derives the geometry from m_frame.
    m_frame = frame;
    applyGeometry();
    frameDidChange(old.size(), old.topLeft() != frame.topLeft());
}

void View::setFrameOrigin(const QPointF& origin)
{
    stopAnimations({ "frame", "frameOrigin" });
    // setFrame would also stop the frameSize animation; the step turns that call into nothing,
    // after the two keys that do conflict were stopped above.
    const AnimationStep step(this); // the size animation, if any, goes on
    setFrame(QRectF(origin, m_frame.size()));
}

void View::setFrameSize(const QSizeF& size)
{
    stopAnimations({ "frame", "frameSize" });
    // Keeps a running frameOrigin animation alive through setFrame.
    const AnimationStep step(this);
    setFrame(QRectF(m_frame.topLeft(), size));
}

// Runs after m_frame has its new value. The subviews are laid out first and the notification is
// posted last, so observers see the finished layout. A mere move leaves subviews, cursor
// rectangles and tracking areas alone.
void View::frameDidChange(const QSizeF& oldSize, bool moved)
{
    if (oldSize != m_frame.size()) {
        resizeSubviewsWithOldSize(oldSize);
        discardCursorRects();
        updateTrackingAreas();
    }
    if (m_postsFrameChanged && (moved || oldSize != m_frame.size()))
        NotificationCenter::defaultCenter().postNotificationName(FrameDidChangeNotification, this);
}

void View::setBoundsOrigin(const QPointF& origin)
{
    if (origin == m_boundsOrigin)
        return;
    m_boundsOrigin = origin;
    // This is how scrolling moves content: the subviews' frames stay the same while their widgets
    // shift by the new origin.
    for (View* subview : subviews())
        subview->applyGeometry();
    update();
    if (m_postsBoundsChanged)
        NotificationCenter::defaultCenter().postNotificationName(BoundsDidChangeNotification, this);
}

// Cuts the view's widget rectangle down by each ancestor up to the window. The offset is the
// view's position in the ancestor at hand: a view at y -300 in a parent 100 high sees that parent
// as 300 to 400 in its own pixels.
QRectF View::visibleRect() const
{
    QRectF visible(0, 0, width(), height());
    QPointF offset;
    const QWidget* widget = this;
    while (!widget->isWindow() && widget->parentWidget()) {
        offset += QPointF(widget->pos());
        const QWidget* parent = widget->parentWidget();
        visible = visible.intersected(QRectF(parent->rect()).translated(-offset));
        widget = parent;
    }
    return fromWidget(visible);
}

void View::resizeSubviewsWithOldSize(const QSizeF& oldSize)
{
    for (View* subview : subviews()) {
        if (m_autoresizesSubviews)
            subview->resizeWithOldSuperviewSize(oldSize);
        else
            subview->applyGeometry();
    }
}

void View::resizeWithOldSuperviewSize(const QSizeF& oldSize)
{
    const View* parent = superview();
    // The superview's m_frame already holds the new size here. With no parent at all the old size
    // is used, so the change is zero.
    const QSizeF newSize = parent ? parent->m_frame.size() : QSizeF(parentWidget() ? parentWidget()->size() : oldSize);
    double x = m_frame.x(), y = m_frame.y(), w = m_frame.width(), h = m_frame.height();
    const unsigned mask = m_autoresizingMask;
    resizeAxis(x, w, oldSize.width(), newSize.width() - oldSize.width(), mask & MinXMargin, mask & WidthSizable,
               mask & MaxXMargin);
    resizeAxis(y, h, oldSize.height(), newSize.height() - oldSize.height(), mask & MinYMargin, mask & HeightSizable,
               mask & MaxYMargin);
    // Called even if nothing changed: in an unflipped superview growing from 100 to 150, a view at
    // y 10 and 20 high keeps its frame, but its widget's top goes from 70 to 120.
    setFrame(QRectF(x, y, w, h));
}

// Moves the view here from wherever it was. The will hooks run while it is still in its old place
// and the did hooks once it is in the new one; the window hooks run only if the window differs. A
// view already here just comes to the front, with no hooks.
void View::addSubview(View* view)
{
    if (!view || view == this)
        return;
    if (view->parentWidget() == this) {
        view->raise();
        return;
    }
    Window* newWindow = window();
    Window* oldWindow = view->window();
    if (View* old = view->superview())
        old->willRemoveSubview(view);
    view->viewWillMoveToSuperview(this);
    if (newWindow != oldWindow)
        view->sendWillMoveToWindow(newWindow);
    // setParent hides the widget, which can pass through setVisible and set m_hidden. The flag is
    // saved and put back so that the view's own choice survives the move.
    const bool hidden = view->m_hidden;
    view->setParent(this);
    view->m_hidden = hidden;
    view->applyGeometry();
    // Calls QWidget's version, as View's would treat this as a change of the hidden property.
    view->QWidget::setVisible(!hidden);
    view->raise();
    // A view in front by its z position stays in front of one added after it.
    for (View* sibling : subviews())
        if (sibling->zPosition() != 0.0) {
            // One restack puts all the siblings in order, so the first z position other than zero
            // ends the search.
            restackSubviews();
            break;
        }
    view->viewDidMoveToSuperview();
    if (newWindow != oldWindow)
        view->sendDidMoveToWindow();
    didAddSubview(view);
}

void View::addSubview(View* view, Ordering ordering, View* relativeTo)
{
    addSubview(view);
    // With no usable sibling to relate to, the view stays where addSubview put it.
    if (!view || !relativeTo || relativeTo->parentWidget() != this)
        return;
    if (ordering == Ordering::Below) {
        view->stackUnder(relativeTo);
    } else {
        // Two steps place the view directly above the sibling. With A, B, C and a new V above A: V
        // goes under A, giving V, A, B, C, then A goes under V, giving A, V, B, C. As this follows
        // addSubview, it overrides the z order until the next restack.
        view->stackUnder(relativeTo);
        relativeTo->stackUnder(view);
    }
}

// Detaches the view without deleting it, so from here on the caller has to keep or delete it. The
// hooks run in the same order as in addSubview.
void View::removeFromSuperview()
{
    if (!parentWidget())
        return;
    Window* oldWindow = window();
    if (View* parent = superview())
        parent->willRemoveSubview(this);
    viewWillMoveToSuperview(nullptr);
    if (oldWindow)
        sendWillMoveToWindow(nullptr);
    // As in addSubview, the flag outlives the hiding done by setParent, so a view that was not
    // hidden shows again when it is next added.
    const bool hidden = m_hidden;
    setParent(nullptr);
    m_hidden = hidden;
    viewDidMoveToSuperview();
    if (oldWindow)
        sendDidMoveToWindow();
}

void View::replaceSubview(View* oldView, View* newView)
{
    if (!oldView || !newView || oldView->parentWidget() != this)
        return;
    // The new view takes the old one's place in the stacking order. Its frame is not changed, and
    // the old view is detached, not deleted.
    addSubview(newView, Ordering::Below, oldView);
    oldView->removeFromSuperview();
}

// A view counts as its own descendant, and a null view gives false.
bool View::isDescendantOf(const View* view) const
{
    for (const QWidget* widget = this; widget; widget = widget->parentWidget())
        if (widget == view)
            return true;
    return false;
}

// Null while the view is outside any Window, which the move hooks and the tracking code test for.
Window* View::window() const { return qobject_cast<Window*>(QWidget::window()); }

void View::sendWillMoveToWindow(Window* window)
{
    viewWillMoveToWindow(window);
    for (View* subview : subviews())
        subview->sendWillMoveToWindow(window);
}

void View::sendDidMoveToWindow()
{
    viewDidMoveToWindow();
    // The areas are brought up to date after the view's own hook and before its subviews are told.
    updateTrackingAreas();
    for (View* subview : subviews())
        subview->sendDidMoveToWindow();
}

void View::setHidden(bool hidden) { setVisible(!hidden); }

// As the override of a virtual function, this also receives Qt's show and hide, which keeps
// m_hidden in step with them.
void View::setVisible(bool visible)
{
    // The two flags are opposites, so equal values mean a change: a hidden view (true) being made
    // visible (true).
    const bool changes = m_hidden == visible;
    if (changes)
        willChangeValueForKey(QStringLiteral("hidden"));
    m_hidden = !visible;
    // A view outside any tree never turns into a top-level window of its own.
    if (parentWidget() || !visible)
        QWidget::setVisible(visible);
    if (changes)
        didChangeValueForKey(QStringLiteral("hidden"));
}

// Views are judged by m_hidden, the state asked for, and other widgets by Qt's own flag. The walk
// stops at the window, whose visibility does not count.
bool View::isHiddenOrHasHiddenAncestor() const
{
    for (const QWidget* widget = this; widget && !widget->isWindow(); widget = widget->parentWidget()) {
        if (const auto* view = qobject_cast<const View*>(widget)) {
            if (view->m_hidden)
                return true;
        } else if (widget->isHidden()) {
            return true;
        }
    }
    return false;
}

void View::drawRect(const QRectF&) {}

// Passing false does not withdraw an update that was already requested.
void View::setNeedsDisplay(bool needsDisplay)
{
    if (needsDisplay)
        update();
}

// toAlignedRect grows the rectangle to whole pixels, so partly covered ones are repainted too.
void View::setNeedsDisplayInRect(const QRectF& rect) { update(toWidget(rect).toAlignedRect()); }

void View::display() { repaint(); }

Image View::cacheDisplayInRect(const QRectF& rect) { return Image(grab(toWidget(rect).toAlignedRect()).toImage()); }

// The painter applies the last transform first: a point has the bounds origin subtracted, is
// scaled and is then mirrored, exactly as in toWidget. drawRect can therefore draw in bounds
// coordinates.
void View::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    if (!isFlipped()) {
        painter.translate(0, m_frame.height());
        painter.scale(1.0, -1.0);
    }
    painter.scale(m_scale.width(), m_scale.height());
    painter.translate(-m_boundsOrigin.x(), -m_boundsOrigin.y());
    GraphicsContext context(&painter, isFlipped());
    GraphicsContext::Scope scope(&context);
    // The area to redraw is cut to the bounds, so drawRect is not asked for anything outside the
    // view.
    drawRect(fromWidget(QRectF(event->rect())).intersected(bounds()));
}

void View::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    syncFrameFromGeometry();
}

void View::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    syncFrameFromGeometry();
}

void View::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyGeometry();
}

// Takes a point in the superview's coordinates and returns the deepest, frontmost view under it. A
// hidden view rules out its whole subtree, and so does a point outside the bounds, even where a
// subview reaches beyond them.
View* View::hitTest(const QPointF& pointInSuperview)
{
    if (m_hidden)
        return nullptr;
    const QPointF point = fromSuperview(pointInSuperview);
    if (!mouseInRect(point, bounds()))
        return nullptr;
    const QList<View*> views = subviews();
    // Backwards, since subviews are listed back to front. The point is now in this view's
    // coordinates, which are the superview coordinates each subview expects.
    for (auto it = views.crbegin(); it != views.crend(); ++it)
        if (View* hit = (*it)->hitTest(point))
            return hit;
    return this;
}

// Works from m_frame rather than the rounded widget geometry, so fractions are kept. If the two y
// directions differ, the distance is taken from the opposite edge: for a frame at y 20 and 50
// high, y 30 becomes 20 + 50 - 30 = 40.
QPointF View::fromSuperview(const QPointF& point) const
{
    const double x = (point.x() - m_frame.x()) / m_scale.width() + m_boundsOrigin.x();
    const double y = superviewIsFlipped() == isFlipped() ? point.y() - m_frame.y()
                                                         : m_frame.y() + m_frame.height() - point.y();
    return QPointF(x, y / m_scale.height() + m_boundsOrigin.y());
}

bool View::mouseInRect(const QPointF& point, const QRectF& rect) const
{
    // The edge at the larger x is outside, and so is the visual bottom edge.
    if (point.x() < rect.left() || point.x() >= rect.right())
        return false;
    // One edge in, the other out, so a point on a shared edge belongs to one view only. With
    // unflipped rectangles from 0 to 10 and 10 to 20, y 10 lies in the first alone.
    return isFlipped() ? point.y() >= rect.top() && point.y() < rect.bottom()
                       : point.y() > rect.top() && point.y() <= rect.bottom();
}

QPointF View::convertPointToView(const QPointF& point, const View* view) const
{
    const QPointF inWidget = toWidget(point);
    const QWidget* top = QWidget::window();
    const QPointF inTop = mapTo(top, inWidget);
    // No view means window coordinates, which grow upwards from the bottom of the top-level
    // widget.
    if (!view)
        return QPointF(inTop.x(), top->height() - inTop.y());
    if (view->QWidget::window() == top)
        return view->fromWidget(view->mapFrom(top, inTop));
    // Widgets in different windows share no ancestor to map through, so the way leads over screen
    // coordinates.
    return view->fromWidget(view->mapFromGlobal(mapToGlobal(inWidget)));
}

QPointF View::convertPointFromView(const QPointF& point, const View* view) const
{
    if (view)
        return view->convertPointToView(point, this);
    const QWidget* top = QWidget::window();
    return fromWidget(mapFrom(top, QPointF(point.x(), top->height() - point.y())));
}

QRectF View::convertRectToView(const QRectF& rect, const View* view) const
{
    return QRectF(convertPointToView(rect.topLeft(), view), convertPointToView(rect.bottomRight(), view)).normalized();
}

QRectF View::convertRectFromView(const QRectF& rect, const View* view) const
{
    return QRectF(convertPointFromView(rect.topLeft(), view), convertPointFromView(rect.bottomRight(), view)).normalized();
}

TrackingArea* View::addTrackingArea(std::unique_ptr<TrackingArea> area)
{
    // Without mouse tracking Qt sends move events only while a button is down, and the areas would
    // miss plain movement.
    setMouseTracking(true);
    m_trackingAreas.push_back(std::move(area));
    // The area is held by pointer, so the address returned stays valid when the list grows, until
    // removeTrackingArea destroys the area.
    return m_trackingAreas.back().get();
}

void View::removeTrackingArea(TrackingArea* area)
{
    std::erase_if(m_trackingAreas, [area](const std::unique_ptr<TrackingArea>& held) { return held.get() == area; });
}

QList<TrackingArea*> View::trackingAreas() const
{
    QList<TrackingArea*> areas;
    for (const auto& area : m_trackingAreas)
        areas.append(area.get());
    return areas;
}

// Called after a size change and after a move to another window, for views whose areas depend on
// either.
void View::updateTrackingAreas() {}

void View::addCursorRect(const QRectF& rect, const QCursor& cursor)
{
    setMouseTracking(true);
    m_cursorRects.emplace_back(rect, cursor);
}

void View::resetCursorRects() {}

// Only drops the rectangles. updateTracking calls resetCursorRects at the next mouse event, so
// several resizes in a row cost one rebuild.
void View::discardCursorRects()
{
    m_cursorRects.clear();
    m_cursorRectsValid = false;
}

void View::updateTracking(const QPointF& widgetPoint, bool inside, const Event& event)
{
    const QPointF point = fromWidget(widgetPoint);
    if (!m_cursorRectsValid) {
        m_cursorRects.clear();
        // Set before the hook runs, so that a discardCursorRects during it still leads to another
        // rebuild.
        m_cursorRectsValid = true;
        resetCursorRects();
    }
    // A view without cursor rectangles keeps whatever cursor it was given. Where rectangles
    // overlap, the one added first wins.
    if (!m_cursorRects.empty()) {
        auto found = std::find_if(m_cursorRects.begin(), m_cursorRects.end(),
                                  [&](const auto& entry) { return inside && entry.first.contains(point); });
        if (found != m_cursorRects.end())
            setCursor(found->second);
        else
            unsetCursor();
    }
    if (m_trackingAreas.empty())
        return;
    Window* win = window();
    const bool appActive = Application::sharedApplication().isActive();
    // Copy: an owner may change the areas while being told.
    QList<TrackingArea*> areas = trackingAreas();
    for (TrackingArea* area : areas) {
        const unsigned options = area->options();
        // One matching condition is enough. An area that is not active keeps its inside state, so
        // a crossing made meanwhile is reported at the first mouse event after it becomes active
        // again.
        const bool active = (options & TrackingArea::ActiveAlways) ||
                            ((options & TrackingArea::ActiveInKeyWindow) && win && win->isKeyWindow()) ||
                            ((options & TrackingArea::ActiveInActiveApp) && appActive) ||
                            ((options & TrackingArea::ActiveWhenFirstResponder) && hasFocus());
        if (!active || !area->owner())
            continue;
        const QRectF rect = (options & TrackingArea::InVisibleRect) ? visibleRect() : area->rect();
        const bool now = inside && rect.contains(point);
        Event tracked = event;
        tracked.setTrackingArea(area);
        // Only a change is reported. An area made with AssumeInside starts as inside, so its first
        // report can be an exit but not an entry.
        if (now != area->isInside()) {
            area->setInside(now);
            if (options & TrackingArea::MouseEnteredAndExited) {
                Event entered = Event::mouseEvent(now ? Event::Type::MouseEntered : Event::Type::MouseExited,
                                                  event.locationInWindow(), event.modifierFlags(), event.timestamp(),
                                                  event.window());
                entered.setTrackingArea(area);
                if (now)
                    area->owner()->mouseEntered(entered);
                else
                    area->owner()->mouseExited(entered);
            }
            if ((options & TrackingArea::CursorUpdate) && now)
                area->owner()->cursorUpdate(tracked);
        }
        // Follows the entry report, so an owner that asked for both hears mouseEntered before the
        // first mouseMoved.
        if (now && (options & TrackingArea::MouseMoved) && event.type() == Event::Type::MouseMoved)
            area->owner()->mouseMoved(tracked);
    }
}

// Returns whether the handler dealt with the event. The flag is cleared first; the default
// handlers pass the event on, so an override counts as handling it unless it does the same.
bool View::dispatch(const Event& event, void (View::*handler)(const Event&))
{
    m_eventPassedOn = false;
    (this->*handler)(event);
    return !m_eventPassedOn;
}

void View::mousePressEvent(QMouseEvent* event)
{
    const Event converted = Event::fromQt(event, this);
    bool handled = false;
    if (event->button() == Qt::LeftButton)
        handled = dispatch(converted, &View::mouseDown);
    else if (event->button() == Qt::RightButton)
        handled = dispatch(converted, &View::rightMouseDown);
    // An unaccepted press goes to the parent widget. Buttons other than left and right always do.
    event->setAccepted(handled);
}

// The second press of a double click arrives as a further mouseDown.
void View::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void View::mouseReleaseEvent(QMouseEvent* event)
{
    const Event converted = Event::fromQt(event, this);
    bool handled = false;
    if (event->button() == Qt::LeftButton)
        handled = dispatch(converted, &View::mouseUp);
    else if (event->button() == Qt::RightButton)
        handled = dispatch(converted, &View::rightMouseUp);
    event->setAccepted(handled);
}

void View::mouseMoveEvent(QMouseEvent* event)
{
    const Event converted = Event::fromQt(event, this);
    // While a button is held Qt keeps sending moves from outside the widget, so being inside has
    // to be tested here.
    updateTracking(event->position(), rect().contains(event->position().toPoint()), converted);
    if (event->buttons() & Qt::LeftButton)
        event->setAccepted(dispatch(converted, &View::mouseDragged));
    else
        event->ignore();
}

void View::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    // Entering is treated as a move, so areas under the pointer are entered without waiting for
    // the next movement.
    const Event converted = Event::mouseEvent(Event::Type::MouseMoved, QPointF(), 0, Event::currentTimestamp(), window());
    updateTracking(event->position(), true, converted);
}

void View::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    const Event converted = Event::mouseEvent(Event::Type::MouseMoved, QPointF(), 0, Event::currentTimestamp(), window());
    // Passing false for inside is what makes every active area report an exit; the position plays
    // no part.
    updateTracking(QPointF(-1e6, -1e6), false, converted);
}

void View::keyPressEvent(QKeyEvent* event) { event->setAccepted(dispatch(Event::fromQt(event, this), &View::keyDown)); }

void View::keyReleaseEvent(QKeyEvent* event) { event->setAccepted(dispatch(Event::fromQt(event, this), &View::keyUp)); }

void View::wheelEvent(QWheelEvent* event) { event->setAccepted(dispatch(Event::fromQt(event, this), &View::scrollWheel)); }

void View::contextMenuEvent(QContextMenuEvent* event)
{
    const QPointF inTop = mapTo(QWidget::window(), QPointF(event->pos()));
    // The menu handlers get the position as window coordinates, with y counted from the bottom.
    const Event converted = Event::mouseEvent(Event::Type::RightMouseDown,
                                              QPointF(inTop.x(), QWidget::window()->height() - inTop.y()),
                                              Event::modifierFlagsFromQt(event->modifiers()), Event::currentTimestamp(),
                                              window());
    Menu* contextMenu = menuForEvent(converted);
    if (!contextMenu) {
        // Without a menu the request goes on to the parent widget, so a superview's menu can open
        // instead.
        event->ignore();
        return;
    }
    event->accept();
    Menu::popUpContextMenu(contextMenu, converted, this);
}

void View::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (!m_isFirstResponder)
        m_isFirstResponder = becomeFirstResponder();
}

void View::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    if (m_isFirstResponder) {
        // Cleared before the call, so that resignFirstResponder already finds the view no longer
        // marked as first responder.
        m_isFirstResponder = false;
        resignFirstResponder();
    }
}

void View::viewWillMoveToWindow(Window*) {}
void View::viewDidMoveToWindow() {}
void View::viewWillMoveToSuperview(View*) {}
void View::viewDidMoveToSuperview() {}
void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}
void View::awakeFromNib() {}

// Searches depth first, starting with this view and then the subviews from back to front; the
// first match wins where tags repeat.
View* View::viewWithTag(int tag)
{
    if (this->tag() == tag)
        return this;
    for (View* subview : subviews())
        if (View* found = subview->viewWithTag(tag))
            return found;
    return nullptr;
}

void View::mouseDown(const Event&) { passEventOn(); }
void View::mouseDragged(const Event&) { passEventOn(); }
void View::mouseUp(const Event&) { passEventOn(); }
void View::rightMouseDown(const Event&) { passEventOn(); }
void View::rightMouseUp(const Event&) { passEventOn(); }
void View::mouseMoved(const Event&) { passEventOn(); }
void View::mouseEntered(const Event&) { passEventOn(); }
void View::mouseExited(const Event&) { passEventOn(); }
void View::cursorUpdate(const Event&) { passEventOn(); }
void View::keyDown(const Event&) { passEventOn(); }
void View::keyUp(const Event&) { passEventOn(); }
void View::scrollWheel(const Event&) { passEventOn(); }
void View::magnifyWithEvent(const Event&) { passEventOn(); }
void View::swipeWithEvent(const Event&) { passEventOn(); }

bool View::event(QEvent* event)
{
    // Magnify and swipe have no QWidget handler of their own, so they are picked out here; other
    // gestures take Qt's usual path.
    if (event->type() == QEvent::NativeGesture) {
        const Event gesture = Event::fromQt(event, this);
        if (gesture.type() == Event::Type::Magnify) {
            event->setAccepted(dispatch(gesture, &View::magnifyWithEvent));
            return event->isAccepted();
        }
        if (gesture.type() == Event::Type::Swipe) {
            event->setAccepted(dispatch(gesture, &View::swipeWithEvent));
            return event->isAccepted();
        }
    }
    return QWidget::event(event);
}

// Scrolling

ScrollView* View::enclosingScrollView() const
{
    // Starts at the superview, so a scroll view asks for the one around it, not itself.
    for (View* view = superview(); view; view = view->superview())
        if (auto* scrollView = qobject_cast<ScrollView*>(view))
            return scrollView;
    return nullptr;
}

namespace {

// Finds the nearest clip view only, so in nested scroll views the outer ones do not move.
ClipView* enclosingClipView(const View* view)
{
    for (View* parent = view->superview(); parent; parent = parent->superview())
        if (auto* clip = qobject_cast<ClipView*>(parent))
            return clip;
    return nullptr;
}

} // namespace

void View::scrollPoint(const QPointF& point)
{
    // Brings the point to the clip view's bounds origin; outside a clip view nothing happens.
    if (ClipView* clip = enclosingClipView(this))
        clip->scrollToPoint(convertPointToView(point, clip));
}

bool View::scrollRectToVisible(const QRectF& rect)
{
    ClipView* clip = enclosingClipView(this);
    if (!clip)
        return false;
    const QRectF target = convertRectToView(rect, clip);
    const QRectF shown = clip->bounds();
    QPointF origin = shown.topLeft();
    // Finds the smallest shift on one axis. With 100 to 200 shown, a target of 120 to 150 stays at
    // 100, 50 to 80 gives 50, and 180 to 230 gives 230 - 100 = 130. A target longer than the shown
    // part, such as 150 to 300, is aligned at its low end, 150.
    auto axis = [](double low, double high, double shownLow, double shownSize) {
        if (high - low > shownSize || low < shownLow)
            return low;
        if (high > shownLow + shownSize)
            return high - shownSize;
        return shownLow;
    };
    origin.setX(axis(target.left(), target.right(), shown.left(), shown.width()));
    origin.setY(axis(target.top(), target.bottom(), shown.top(), shown.height()));
    // Compared after constraining, because the clip view may not allow the wanted origin; the
    // result then says whether a scroll was called for.
    if (clip->constrainScrollPoint(origin) == shown.topLeft())
        return false;
    clip->scrollToPoint(origin);
    return true;
}

// Dragging

void View::draggedTypesDidChange() { setAcceptDrops(!registeredDraggedTypes().isEmpty()); }

void View::dragEnterEvent(QDragEnterEvent* event)
{
    // The four drag events share one handler, and the function passed along turns widget positions
    // into this view's coordinates.
    handleDragEvent(this, event, [this](const QPointF& point) { return fromWidget(point); });
}

void View::dragMoveEvent(QDragMoveEvent* event)
{
    handleDragEvent(this, event, [this](const QPointF& point) { return fromWidget(point); });
}

void View::dragLeaveEvent(QDragLeaveEvent* event)
{
    handleDragEvent(this, event, [this](const QPointF& point) { return fromWidget(point); });
}

void View::dropEvent(QDropEvent* event)
{
    handleDragEvent(this, event, [this](const QPointF& point) { return fromWidget(point); });
}

// The window's answer comes first. Outside a window, a drag within the application allows every
// operation and one to elsewhere only a copy.
unsigned View::draggingSourceOperationMaskForLocal(bool local) const
{
    if (const Window* w = window())
        return w->draggingSourceOperationMaskForLocal(local);
    return local ? DragOperation::Every : DragOperation::Copy;
}

unsigned View::dragImage(const QImage& image, const QPointF& imageLocation, Pasteboard& pasteboard, bool slideBack)
{
    QMimeData* mime = pasteboard.createMimeData();
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    // The image hangs from the mouse where it was pressed; its top left at the start is where a refused
    // drag returns.
    const QPointF topLeftInView(imageLocation.x(), imageLocation.y() + (isFlipped() ? -image.height() : image.height()));
    const QPoint topLeft = mapToGlobal(toWidget(topLeftInView)).toPoint();
    // The pointer's offset within the image, needed again after the drag to find where the image
    // ended up.
    const QPoint hotSpot = QCursor::pos() - topLeft;
    if (!image.isNull()) {
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(hotSpot);
    }
    const unsigned operation = DragSession::run(drag, this, draggingSourceOperationMaskForLocal(true),
                                                draggingSourceOperationMaskForLocal(false));
    // With the pointer at (40, 30) and the image at (30, 20) the hot spot is (10, 10); a drag
    // ending at (140, 130) then leaves the image at (130, 120).
    draggedImageEndedAt(image, QCursor::pos() - hotSpot, topLeft, operation, slideBack);
    return operation;
}

void View::draggedImageEndedAt(const QImage& image, const QPoint& endPoint, const QPoint& startPoint, unsigned operation,
                               bool slideBack)
{
    // Only a drag that no target took slides back, from where the image ended to where it started.
    if (operation == DragOperation::None && slideBack && !image.isNull())
        DragImageSlideBack::start(image, endPoint, startPoint);
}

// Follows the Qt focus policy, so a view has to be given one before it accepts, unless it
// overrides this.
bool View::acceptsFirstResponder() const { return focusPolicy() != Qt::NoFocus; }

void View::setMenu(Menu* menu) { m_menu = menu; }

// Overridable to choose a menu by the event; by default each click gets the menu set on the view,
// and null means none.
Menu* View::menuForEvent(const Event&) { return m_menu; }

Menu* View::menu() const { return m_menu; }

} // namespace platform
