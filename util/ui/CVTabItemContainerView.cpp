/*
 * Keeps the views of a tab view's tabs in step with the tab order, in a row that scrolls sideways,
 * and moves a border line along with the info panel. The superview supplies the order; layout
 * matches its tabs to views by identifier, places them from left to right, then fits the row and
 * limits the scroll offset. Activating a tab and ending a drag both lead back through that layout.
 * The border line runs apart from it, driven by user defaults, notifications and
 * setAdditionalBorderWidth.
 */
#include "util/ui/CVTabItemContainerView.h"

#include "platform/core/Notification.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/animation/AnimationContext.h"
#include "platform/ui/animation/AnimationDelegate.h"
#include "platform/ui/animation/Animator.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Gradient.h"
#include "platform/ui/view/Event.h"
#include "util/ui/CVTabItem.h"
#include "util/ui/CVTabItemView.h"
#include "util/ui/CVTabView.h"

#include <algorithm>

using namespace platform;

namespace {

// The settings and notices of the items pane the border line follows.
const QString TallInfoWidthKey = QStringLiteral("TallInfoWidth");
const QString InfoViewVisibleKey = QStringLiteral("InfoViewVisible");
const QString PreviewOrientationKey = QStringLiteral("PreviewOrientation");
const QString TallInfoWillCollapseNotification = QStringLiteral("CVTallInfoWillCollapseNotification");
const QString TallInfoWillExpandNotification = QStringLiteral("CVTallInfoWillExpandNotification");
const QString PreviewOrientationDidChangeNotification = QStringLiteral("CVPreviewOrientationDidChangeNotification");
const QString AnimateKey = QStringLiteral("animate");
constexpr double MinTallInfoWidth = 180.0;
constexpr double DefaultTallInfoWidth = 220.0;

// The border line's moves: it is not resized by the items pane while one runs.
class BorderAnimationFlag : public AnimationDelegate {
public:
    // The flag belongs to the bar, so this delegate must not outlive it; the bar's destructor
    // deletes it.
    explicit BorderAnimationFlag(bool* flag) : m_flag(flag) {}
    void animationDidStart(QObject*, const QString&) override { *m_flag = true; }
    // Cleared whether or not the move finished, so an interrupted slide does not block later width
    // changes.
    void animationDidStop(QObject*, const QString&, bool) override { *m_flag = false; }

private:
    bool* m_flag;
};

// A notice of a view that does not show (hidden, or in no window) leaves the line alone.
bool isShowingView(Object* object)
{
    auto* view = dynamic_cast<View*>(object);
    return view && view->window() && !view->isHiddenOrHasHiddenAncestor();
}

} // namespace

// -- The scrolling row

CVTabResizingDocumentView::CVTabResizingDocumentView(CVTabItemContainerView* container)
    : View(QRectF(QPointF(), container->bounds().size())), m_containerView(container)
{
}

void CVTabResizingDocumentView::scrollWheel(const Event& event)
{
    // Only a sideways scroll moves the row.
    if (event.deltaX() != 0)
        m_containerView->setScrollOffset(m_containerView->scrollOffset() - event.deltaX());
}

// -- The border line

void CVTabViewAdditionalBorderView::drawRect(const QRectF&)
{
    if (GraphicsContext* context = GraphicsContext::current())
        context->fillRect(bounds(), Color::calibratedWhite(0.4));
}

// -- The bar

CVTabItemContainerView::CVTabItemContainerView(const QRectF& frame, QWidget* parent) : View(frame, parent)
{
    m_row = new CVTabResizingDocumentView(this);
    addSubview(m_row);
    m_row->show();

    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // A stored width below the minimum is replaced by the default, not raised to the minimum: 150
    // becomes 220, while 180 stays.
    double width = defaults.doubleForKey(TallInfoWidthKey);
    if (width < MinTallInfoWidth)
        width = DefaultTallInfoWidth;
    const QRectF box = bounds();
    // With the panel hidden the line keeps its full width but starts at the bar's right edge, out
    // of sight. In a bar 800 wide with a 220 panel, x is 580 when the panel shows and 800 when it
    // does not.
    const double x = defaults.boolForKey(InfoViewVisibleKey) ? box.right() - width : box.right();
    m_borderView = new CVTabViewAdditionalBorderView(QRectF(x, box.y(), width, 1));
    // The left margin is the flexible one, so the line keeps its distance from the right edge when
    // the bar is resized.
    m_borderView->setAutoresizingMask(MinXMargin);
    m_borderView->setAnimationDelegate(new BorderAnimationFlag(&m_borderAnimating));
    addSubview(m_borderView);
    m_borderView->show();
    m_borderView->raise();
    updateBorderVisibility();

    NotificationCenter& center = NotificationCenter::defaultCenter();
    // No sender is named here, so notices from other windows arrive too; isShowingView filters out
    // those whose view is not on show.
    center.addObserver(this, TallInfoWillCollapseNotification, nullptr, [this](const Notification& notification) {
        if (isShowingView(notification.object))
            moveBorderView(bounds().right(), notification.userInfo.value(AnimateKey).toBool());
    });
    center.addObserver(this, TallInfoWillExpandNotification, nullptr, [this](const Notification& notification) {
        if (isShowingView(notification.object))
            moveBorderView(bounds().right() - m_borderView->frame().width(), notification.userInfo.value(AnimateKey).toBool());
    });
    center.addObserver(this, PreviewOrientationDidChangeNotification, nullptr,
                       [this](const Notification&) { updateBorderVisibility(); });
}

CVTabItemContainerView::~CVTabItemContainerView()
{
    // The observers capture this, so they have to go before the bar does.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_borderView) {
        // The bar owns the delegate it created. It is detached before it is deleted, so that the
        // line view is not left with a dangling pointer.
        AnimationDelegate* flag = m_borderView->animationDelegate();
        m_borderView->setAnimationDelegate(nullptr);
        delete flag;
    }
}

// Null unless the bar sits directly inside a CVTabView; callers check for that.
CVTabView* CVTabItemContainerView::tabView() const { return qobject_cast<CVTabView*>(superview()); }

QList<CVTabItemView*> CVTabItemContainerView::itemViews() const
{
    QList<CVTabItemView*> views;
    for (View* view : m_row->subviews())
        if (auto* item = qobject_cast<CVTabItemView*>(view))
            views << item;
    return views;
}

CVTabItemView* CVTabItemContainerView::itemViewWithIdentifier(const QString& identifier) const
{
    for (CVTabItemView* item : itemViews())
        if (item->tabItem() && item->tabItem()->identifier() == identifier)
            return item;
    return nullptr;
}

CVTabItemView* CVTabItemContainerView::itemViewAtPoint(const QPointF& point, const CVTabItemView* ignored) const
{
    for (CVTabItemView* item : itemViews())
        if (item != ignored && item->frame().contains(point))
            return item;
    return nullptr;
}

void CVTabItemContainerView::addItemViewForTabItem(CVTabItem* tab)
{
    double x = HorizontalBorder;
    // The views are listed in the order they were added, which need not be their order on screen,
    // so the rightmost edge is searched for. The new tab starts there and the layout below moves
    // it to its proper place.
    for (CVTabItemView* view : itemViews())
        x = std::max(x, view->frame().x() + view->frame().width() - 1);
    auto* item = new CVTabItemView(QRectF(x, m_row->bounds().height() - CVTabItemView::Height,
                                          CVTabItemView::widthForTabItem(tab), CVTabItemView::Height));
    item->setTabItem(tab);
    item->setContainerView(this);
    if (CVTabView* tabs = tabView(); tabs && !tabs->itemDragTypes().isEmpty())
        item->registerForDraggedTypes(tabs->itemDragTypes());
    item->setAutoresizingMask(MinYMargin);
    m_row->addSubview(item);
    item->show();
    updateItemsLayout();
    resizeToFit();
}

void CVTabItemContainerView::removeItemViewForTabItem(CVTabItem* tab)
{
    if (CVTabItemView* item = itemViewWithIdentifier(tab->identifier())) {
        // Leaving the row at once takes the view out of itemViews, so the layout below no longer
        // finds it. Deletion waits for the event loop because a close may have been asked for by
        // the view's own mouseUp, which is then still running.
        item->removeFromSuperview();
        item->deleteLater();
    }
    updateItemsLayout();
    resizeToFit();
}

void CVTabItemContainerView::updateItemsLayout()
{
    CVTabView* tabs = tabView();
    // Sliding is skipped when nobody would see it, and during a close-all, where successive
    // removals would each start a slide.
    updateItemsLayoutWithAnimation(window() && !isHiddenOrHasHiddenAncestor() && isVisible() && !(tabs && tabs->isClosingAll()));
}

void CVTabItemContainerView::updateItemsLayoutWithAnimation(bool animate)
{
    CVTabView* tabs = tabView();
    if (!tabs)
        return;
    // Both the animated and the immediate path run this placement. Tabs 100 and 80 wide land at x
    // 3 and 102, and a third would start at 181, because each step is the width less the shared
    // point.
    const auto place = [&] {
        double x = HorizontalBorder;
        for (CVTabItem* tab : tabs->tabItems()) {
            CVTabItemView* item = itemViewWithIdentifier(tab->identifier());
            if (!item)
                continue;
            const double width = CVTabItemView::widthForTabItem(tab);
            // A dragged tab keeps the position the mouse gave it, yet its width is still added to
            // x below, so its neighbours leave a gap where it will settle.
            if (!item->isBeingDragged()) {
                const QRectF frame(x, m_row->bounds().height() - CVTabItemView::Height, width, CVTabItemView::Height);
                if (item->frame().size() != frame.size())
                    item->setFrameSize(frame.size());
                if (animate && item->frame().topLeft() != frame.topLeft())
                    item->animator().setFrameOrigin(frame.topLeft());
                else if (item->frame().topLeft() != frame.topLeft())
                    item->setFrameOrigin(frame.topLeft());
            }
            x += width - 1;
            // The active tab is drawn above its neighbours, which matters where their edges
            // overlap.
            item->setZPosition(tab->isActiveTab() ? 100 : 0);
            item->setNeedsDisplay();
        }
    };
    if (animate)
        AnimationContext::runAnimationGroup(LayoutAnimationDuration, place);
    else
        place();
    resizeToFit();
    setNeedsDisplay();
}

void CVTabItemContainerView::tabViewDidActivateTab(CVTabItem* tab)
{
    updateItemsLayout();
    // Scrolling comes after the layout, which has by then fitted the row and so set how far it can
    // scroll.
    if (tab)
        scrollItemViewToVisible(itemViewWithIdentifier(tab->identifier()));
}

void CVTabItemContainerView::updateForDraggedItemView(CVTabItemView* view)
{
    CVTabView* tabs = tabView();
    if (!tabs || !view->tabItem())
        return;
    const QRectF f = view->frame();
    // Moving left, the left edge is tested. A neighbour at 3 that is 100 wide has its middle at
    // 53, so the dragged tab passes it at x 52 but not at 60.
    if (CVTabItemView* q = itemViewAtPoint(f.topLeft(), view);
        q && view->draggedLeft() && q->tabItem()->canReorderTab() && f.x() < q->frame().x() + q->frame().width() / 2) {
        tabs->moveTabItemBeforeItem(view->tabItem(), q->tabItem());
        // One move per call: the order has just changed, so the next neighbour is left for the
        // next mouse event.
        return;
    }
    // Moving right, the right edge is tested instead. A neighbour at 102 that is 80 wide is passed
    // once that edge goes beyond 142.
    if (CVTabItemView* r = itemViewAtPoint(QPointF(f.x() + f.width(), f.y()), view);
        r && !view->draggedLeft() && r->tabItem()->canReorderTab() && f.x() + f.width() > r->frame().x() + r->frame().width() / 2)
        tabs->moveTabItemAfterItem(view->tabItem(), r->tabItem());
}

// -- Scrolling

double CVTabItemContainerView::maximumScrollOffset() const
{
    return std::max(0.0, m_row->frame().width() - bounds().width());
}

void CVTabItemContainerView::setScrollOffset(double offset)
{
    const double clamped = std::clamp(offset, 0.0, maximumScrollOffset());
    if (clamped == m_scrollOffset)
        return;
    m_scrollOffset = clamped;
    placeRow();
}

void CVTabItemContainerView::placeRow()
{
    m_row->setFrameOrigin(QPointF(-m_scrollOffset, 0));
    // Keeps the border line above the row, which would otherwise cover it.
    m_borderView->raise();
    setNeedsDisplay();
}

QRectF CVTabItemContainerView::layoutFrameForTab(const CVTabItem* tab) const
{
    // Repeats the arithmetic of updateItemsLayoutWithAnimation without touching the views; the two
    // must change together, or scrolling would aim at the wrong place.
    double x = HorizontalBorder;
    if (CVTabView* tabs = tabView())
        for (CVTabItem* each : tabs->tabItems()) {
            if (!itemViewWithIdentifier(each->identifier()))
                continue;
            const double width = CVTabItemView::widthForTabItem(each);
            if (each == tab)
                return QRectF(x, m_row->bounds().height() - CVTabItemView::Height, width, CVTabItemView::Height);
            x += width - 1;
        }
    return QRectF();
}

void CVTabItemContainerView::scrollItemViewToVisible(CVTabItemView* view)
{
    if (!view || !view->tabItem())
        return;
    // Where the tab stands once laid out (it may still be sliding there), with room on either side.
    const QRectF frame = view->isBeingDragged() ? view->frame() : layoutFrameForTab(view->tabItem());
    if (frame.isNull())
        return;
    const QRectF wanted = frame.adjusted(-ScrollMargin, 0, ScrollMargin, 0);
    const double visible = bounds().width();
    double offset = m_scrollOffset;
    // The right side is handled first and the left second, so the left wins when tab and margins
    // are wider than the bar. With a bar of 300 at offset 0, a tab at 280 that is 100 wide wants
    // 230 to 430, which gives offset 130.
    if (wanted.right() > offset + visible)
        offset = wanted.right() - visible;
    if (wanted.left() < offset)
        offset = wanted.left();
    setScrollOffset(offset);
}

void CVTabItemContainerView::resizeToFit()
{
    // Tabs of 100 and 80 give 6 + 99 + 79 = 184, and lastRight is 182, which is where the second
    // tab, placed at 102, ends.
    double width = 2 * HorizontalBorder;
    if (CVTabView* tabs = tabView()) {
        for (CVTabItem* tab : tabs->tabItems())
            if (itemViewWithIdentifier(tab->identifier()))
                width += CVTabItemView::widthForTabItem(tab) - 1;
    }
    // The last tab's right edge once laid out.
    const double lastRight = width - HorizontalBorder + 1;
    width = std::max(width, bounds().width());
    if (m_row->frame().width() != width || m_row->frame().height() != bounds().height())
        m_row->setFrameSize(QSizeF(width, bounds().height()));
    // The last tab ends at the bar's right edge rather than short of it.
    if (m_scrollOffset > 0 && lastRight < m_scrollOffset + bounds().width())
        m_scrollOffset = std::max(0.0, lastRight + HorizontalBorder - bounds().width());
    m_scrollOffset = std::clamp(m_scrollOffset, 0.0, maximumScrollOffset());
    placeRow();
}

void CVTabItemContainerView::resizeSubviewsWithOldSize(const QSizeF& oldSize)
{
    View::resizeSubviewsWithOldSize(oldSize);
    // The bar's width limits both the row's least width and the scroll offset, so both are worked
    // out again after a resize.
    resizeToFit();
}

// -- The border line

void CVTabItemContainerView::updateBorderVisibility()
{
    m_borderView->setHidden(UserDefaults::standardUserDefaults().integerForKey(PreviewOrientationKey) != 0);
}

void CVTabItemContainerView::moveBorderView(double x, bool animate)
{
    const QPointF origin(x, m_borderView->frame().y());
    if (animate)
        m_borderView->animator().setFrameOrigin(origin);
    else
        m_borderView->setFrameOrigin(origin);
}

void CVTabItemContainerView::setAdditionalBorderWidth(double width)
{
    // Setting the frame during a slide would fight the animation over the line's position.
    if (m_borderAnimating)
        return;
    const QRectF box = bounds();
    // The right edge stays fixed and the left one moves: in a bar 800 wide, a width of 250 starts
    // the line at 550.
    m_borderView->setFrame(QRectF(box.right() - width, box.y(), width, 1));
    m_borderView->raise();
}

void CVTabItemContainerView::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const QRectF box = bounds();
    Gradient(Color::calibratedWhite(0.82), Color::calibratedWhite(0.70)).drawInRect(box, 270);
    context->fillRect(QRectF(box.x(), box.y(), box.width(), 1), Color::calibratedWhite(0.4));
}
