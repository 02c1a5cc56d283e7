/*
 * Lays out two views side by side, a list part on the left and an info column on the right, and
 * lets the user drag the edge between them or collapse the column. The column's width lives in the
 * user defaults: dragging writes it and each layout reads it back. Collapsing moves the column
 * past the right edge at its full width, so expanding can work out the split from its frame. The
 * collapsed flag steers layout, hit testing and cursors, and the end of an animation reads it to
 * decide whether to hide the column.
 */
#include "items/CVLandscapeView.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/animation/AnimationContext.h"
#include "platform/ui/animation/Animator.h"
#include "platform/ui/cell/Cell.h"
#include "platform/ui/window/Window.h"

#include <QPainter>
#include <QPixmap>

#include <algorithm>

using namespace platform;

namespace {

// An arrow pointing left, right or both ways beside a bar, for the column's edge.
QCursor drawnCursor(bool left, bool right)
{
    QPixmap pixmap(24, 24);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // direction is 1 for right and -1 for left. With tip 22 the head reaches back to x 17 and the
    // shaft covers 13 to 17; with tip 2 they mirror to 7 and 7 to 11.
    auto arrow = [&painter](double tipX, double direction) {
        QPolygonF head{{tipX, 12}, {tipX - 5 * direction, 7}, {tipX - 5 * direction, 17}};
        painter.drawPolygon(head);
        painter.drawRect(QRectF(direction > 0 ? tipX - 9 : tipX + 5, 11, 4, 2));
    };
    // White goes first with a pen of 3, then black with a pen of 1 on top, which leaves a white
    // outline that shows on dark backgrounds.
    for (const QColor& colour : {QColor(Qt::white), QColor(Qt::black)}) {
        painter.setPen(QPen(colour, colour == Qt::white ? 3 : 1));
        painter.setBrush(colour);
        painter.drawLine(QPointF(12, 4), QPointF(12, 20));
        if (left)
            arrow(2, -1);
        if (right)
            arrow(22, 1);
    }
    return QCursor(pixmap, 12, 12);
}

} // namespace

CVLandscapeView::CVLandscapeView(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

// The frame observer captures this, so it must be gone before the object is.
CVLandscapeView::~CVLandscapeView() { NotificationCenter::defaultCenter().removeObserver(this); }

void CVLandscapeView::setListAndPreviewView(View* view)
{
    m_listAndPreviewView = view;
    if (view) {
        if (view->superview() != this)
            addSubview(view);
        // As the view's animation delegate this object gets animationDidStop, which finishes an
        // animated collapse.
        view->setAnimationDelegate(this);
    }
    resizeSubviewsWithOldSize(bounds().size());
}

void CVLandscapeView::setTallInfoView(View* view)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    if (m_tallInfoView) {
        // The former column is let go before the new one is stored, so its frame changes no longer
        // reach the observer below.
        center.removeObserver(this);
        m_tallInfoView->setPostsFrameChangedNotifications(false);
    }
    m_tallInfoView = view;
    if (!view)
        return;
    if (view->superview() != this)
        addSubview(view);
    view->setAnimationDelegate(this);
    // Passes the column's frame changes on as this view's own notification, but only while the
    // column can be seen.
    center.addObserver(this, View::FrameDidChangeNotification, view, [this](const Notification&) {
        if (superview() && m_tallInfoView && !m_tallInfoView->isHiddenOrHasHiddenAncestor())
            NotificationCenter::defaultCenter().postNotificationName(CVTallInfoFrameDidChangeNotification, this);
    });
    updateFramePosting();
    resizeSubviewsWithOldSize(bounds().size());
}

void CVLandscapeView::updateFramePosting()
{
    // Frame changes are posted only while this view has a superview, so both hierarchy callbacks
    // below refresh the setting.
    if (m_tallInfoView)
        m_tallInfoView->setPostsFrameChangedNotifications(superview() != nullptr);
}

void CVLandscapeView::viewDidMoveToSuperview()
{
    View::viewDidMoveToSuperview();
    updateFramePosting();
}

void CVLandscapeView::viewDidMoveToWindow()
{
    View::viewDidMoveToWindow();
    updateFramePosting();
}

double CVLandscapeView::storedTallInfoWidth()
{
    const double stored = UserDefaults::standardUserDefaults().floatForKey(CVTallInfoWidthKey);
    // A stored 0 counts as no width chosen. Other values are raised to the minimum but not limited
    // at the top; only dragging applies the maximum.
    if (stored == 0)
        return CVDefaultTallInfoWidth;
    return std::max(stored, CVMinTallInfoWidth);
}

void CVLandscapeView::resizeSubviewsWithOldSize(const QSizeF&)
{
    // Nothing is laid out until both parts are set and visible; setting either part or showing the
    // view calls this again.
    if (isHiddenOrHasHiddenAncestor() || !m_listAndPreviewView || !m_tallInfoView)
        return;
    const QRectF all = bounds();
    if (all.width() < CVMinTallInfoWidth + CVMinListAndPreviewWidth)
        return;
    const double width = storedTallInfoWidth();
    QRectF left = all;
    // With bounds 1000 wide and a width of 250, the list gets 750 and the column starts at 750.
    // Collapsed, the list keeps all 1000 and the column starts at 1000, just outside.
    if (!m_isTallInfoCollapsed)
        left.setWidth(all.width() - width);
    m_listAndPreviewView->setFrame(left);
    m_tallInfoView->setFrame(QRectF(all.x() + left.width(), all.y(), width, all.height()));
}

void CVLandscapeView::showEvent(QShowEvent* event)
{
    View::showEvent(event);
    // A hidden view laid nothing out; it catches up with its current size.
    resizeSubviewsWithOldSize(bounds().size());
}

QRectF CVLandscapeView::splitRect() const
{
    if (!m_tallInfoView)
        return QRectF();
    const QRectF column = m_tallInfoView->frame();
    // The strip straddles the column's edge: an edge at 750 gives 747 to 753.
    return QRectF(column.x() - 3, column.y(), 6, column.height());
}

QRectF CVLandscapeView::dragViewRect() const
{
    if (!m_tallInfoDragView || m_tallInfoDragView->isHiddenOrHasHiddenAncestor() || !m_tallInfoDragView->superview())
        return QRectF();
    // The grip's frame is in its own superview's coordinates and must be converted before it is
    // compared with points here.
    return convertRectFromView(m_tallInfoDragView->frame(), m_tallInfoDragView->superview());
}

bool CVLandscapeView::isInResizeArea(const QPointF& point) const
{
    if (m_isTallInfoCollapsed)
        return false;
    return splitRect().contains(point) || dragViewRect().contains(point);
}

View* CVLandscapeView::hitTest(const QPointF& pointInSuperview)
{
    const QPointF point = superview() ? convertPointFromView(pointInSuperview, superview()) : pointInSuperview;
    // The resize strip lies over both subviews, which would otherwise take the click; claiming the
    // point here brings the drag to mouseDown.
    if (!isHidden() && isInResizeArea(point))
        return this;
    return View::hitTest(pointInSuperview);
}

void CVLandscapeView::mouseDown(const Event& event)
{
    const QPointF point = Cell::locationInView(event, this);
    if (isInResizeArea(point)) {
        m_lastMousePoint = point;
        m_resizing = true;
        return;
    }
    m_lastMousePoint = QPointF();
    m_resizing = false;
    View::mouseDown(event);
}

void CVLandscapeView::mouseDragged(const Event& event)
{
    if (!m_resizing || m_isTallInfoCollapsed || !m_tallInfoView || !m_listAndPreviewView) {
        View::mouseDragged(event);
        return;
    }
    const QPointF point = Cell::locationInView(event, this);
    // Moving left widens the column: from x 750 to 740 gives a delta of 10, so 250 becomes 260.
    const double delta = m_lastMousePoint.x() - point.x();
    const double proposed = m_tallInfoView->frame().width() + delta;
    const double width = std::clamp(proposed, CVMinTallInfoWidth, CVMaxTallInfoWidth);
    // After a limit the mouse first comes back over the overshoot.
    m_lastMousePoint = QPointF(point.x() + (proposed - width), point.y());
    QRectF left = m_listAndPreviewView->frame();
    left.setWidth(bounds().width() - width);
    m_listAndPreviewView->setFrame(left);
    QRectF column = m_tallInfoView->frame();
    column = QRectF(left.x() + left.width(), column.y(), width, column.height());
    m_tallInfoView->setFrame(column);
    // The cursor rectangles are rebuilt only on mouse up, so during the drag the cursor is set
    // directly.
    setCursor(cursorFor(resizeCursor()));
    // Saved at each step, so a layout in mid-drag reads the current width instead of the old one.
    UserDefaults::standardUserDefaults().setFloat(float(width), CVTallInfoWidthKey);
}

void CVLandscapeView::mouseUp(const Event& event)
{
    if (!m_resizing) {
        View::mouseUp(event);
        return;
    }
    m_resizing = false;
    discardCursorRects();
    resetCursorRects();
    if (m_tallInfoView)
        UserDefaults::standardUserDefaults().setFloat(float(m_tallInfoView->frame().width()), CVTallInfoWidthKey);
}

CVLandscapeView::ResizeCursor CVLandscapeView::resizeCursor() const
{
    if (m_isTallInfoCollapsed || !m_tallInfoView)
        return ResizeCursor::None;
    const double width = m_tallInfoView->frame().width();
    // At the minimum the edge can only go left, which widens the column; at the maximum only
    // right.
    if (width <= CVMinTallInfoWidth)
        return ResizeCursor::ResizeLeft;
    if (width >= CVMaxTallInfoWidth)
        return ResizeCursor::ResizeRight;
    return ResizeCursor::ResizeLeftRight;
}

QCursor CVLandscapeView::cursorFor(ResizeCursor cursor)
{
    switch (cursor) {
    case ResizeCursor::ResizeLeft:
        return drawnCursor(true, false);
    case ResizeCursor::ResizeRight:
        return drawnCursor(false, true);
    case ResizeCursor::ResizeLeftRight:
        return QCursor(Qt::SplitHCursor);
    case ResizeCursor::None:
        break;
    }
    return QCursor();
}

void CVLandscapeView::resetCursorRects()
{
    const ResizeCursor kind = resizeCursor();
    if (kind == ResizeCursor::None)
        return;
    const QCursor cursor = cursorFor(kind);
    addCursorRect(splitRect(), cursor);
    const QRectF grip = dragViewRect();
    if (!grip.isEmpty())
        addCursorRect(grip, cursor);
}

// Without a window or while hidden, the change is made at once.
bool CVLandscapeView::canAnimate() const { return window() && !isHiddenOrHasHiddenAncestor(); }

void CVLandscapeView::collapseTallInfo() { collapseTallInfoWithAnimation(canAnimate()); }

void CVLandscapeView::expandTallInfo() { expandTallInfoWithAnimation(canAnimate()); }

// The flag changes and the "did" notification goes out without waiting for an animation to end, so
// observers may hear it while the column still slides.
void CVLandscapeView::collapseTallInfoWithAnimation(bool animate)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.postNotificationName(CVTallInfoWillCollapseNotification, this, {{AnimateKey, animate}});
    if (m_listAndPreviewView && m_tallInfoView) {
        const QRectF all = bounds();
        const QSizeF leftSize(all.width(), m_listAndPreviewView->frame().height());
        const QPointF columnOrigin(all.x() + all.width(), m_tallInfoView->frame().y());
        if (animate) {
            AnimationContext::runAnimationGroup(AnimationContext::DefaultDuration, [&] {
                m_listAndPreviewView->animator().setFrameSize(leftSize);
                m_tallInfoView->animator().setFrameOrigin(columnOrigin);
            });
        } else {
            m_listAndPreviewView->setFrameSize(leftSize);
            m_tallInfoView->setFrameOrigin(columnOrigin);
            // No animation will end here to trigger the cleanup, so the column is hidden directly.
            m_tallInfoView->setHidden(true);
        }
    }
    m_isTallInfoCollapsed = true;
    center.postNotificationName(CVTallInfoDidCollapseNotification, this);
}

void CVLandscapeView::expandTallInfoWithAnimation(bool animate)
{
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.postNotificationName(CVTallInfoWillExpandNotification, this, {{AnimateKey, animate}});
    if (m_listAndPreviewView && m_tallInfoView) {
        const QRectF all = bounds();
        const double width = all.width() - m_tallInfoView->frame().width();
        const QSizeF leftSize(width, m_listAndPreviewView->frame().height());
        const QPointF columnOrigin(m_listAndPreviewView->frame().x() + width, m_tallInfoView->frame().y());
        // Shown before it moves, so that the slide back in is visible.
        m_tallInfoView->setHidden(false);
        if (animate) {
            AnimationContext::runAnimationGroup(AnimationContext::DefaultDuration, [&] {
                m_listAndPreviewView->animator().setFrameSize(leftSize);
                m_tallInfoView->animator().setFrameOrigin(columnOrigin);
            });
        } else {
            m_listAndPreviewView->setFrameSize(leftSize);
            m_tallInfoView->setFrameOrigin(columnOrigin);
        }
    }
    // With the flag cleared, cleanupAfterAnimation leaves the column visible.
    m_isTallInfoCollapsed = false;
    center.postNotificationName(CVTallInfoDidExpandNotification, this);
}

void CVLandscapeView::animationDidStop(QObject* target, const QString& key, bool finished)
{
    // Only the left part's resizing ends a collapse or expand; an interrupted one leaves things be.
    if (finished && key == QLatin1String("frameSize") && target == m_listAndPreviewView.data())
        cleanupAfterAnimation();
}

void CVLandscapeView::cleanupAfterAnimation()
{
    discardCursorRects();
    resetCursorRects();
    // The flag is read now, not when the animation began, so a column expanded again in the
    // meantime is not hidden.
    if (m_isTallInfoCollapsed && m_tallInfoView)
        m_tallInfoView->setHidden(true);
    // The key view loop follows the widget tree and its visibility by itself.
}
