/*
 * Stacks a content view above an info strip and slides the strip out below the bottom edge or back
 * in. Collapsing and expanding both go through moveTo(), which works out the two target frames and
 * sets them directly or through animators. The collapsed flag is what later layout passes and the
 * end of an animation go by. A collapsed strip is hidden at once without animation, otherwise in
 * cleanupAfterAnimation().
 */
#include "items/CVPortraitView.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/animation/AnimationContext.h"
#include "platform/ui/animation/Animator.h"

using namespace platform;

CVPortraitView::CVPortraitView(const QRectF& frame, QWidget* parent) : View(frame, parent) {}

void CVPortraitView::setContentView(View* view)
{
    m_contentView = view;
    if (view) {
        if (view->superview() != this)
            addSubview(view);
        // Makes this view hear the end of the content's frame animation, on which
        // animationDidStop() relies to hide the strip.
        view->setAnimationDelegate(this);
    }
    resizeSubviewsWithOldSize(bounds().size());
}

void CVPortraitView::setWideInfoView(View* view)
{
    m_wideInfoView = view;
    if (view) {
        if (view->superview() != this)
            addSubview(view);
        view->setAnimationDelegate(this);
    }
    resizeSubviewsWithOldSize(bounds().size());
}

// Unflipped: the strip lies at the bottom (y 0), the content above it.
void CVPortraitView::resizeSubviewsWithOldSize(const QSizeF&)
{
    // Nothing is laid out while hidden or before both views are set; showEvent() makes up for
    // passes skipped while hidden.
    if (isHiddenOrHasHiddenAncestor() || !m_contentView || !m_wideInfoView)
        return;
    const QRectF all = bounds();
    const double height = m_wideInfoView->frame().height();
    // With bounds 400 by 600 and a strip of 100, the shown strip is at 0 and the content runs from
    // 100 with height 500. Collapsed, the strip is at -100 and the content takes all 600.
    const double stripY = m_isWideInfoCollapsed ? all.y() - height : all.y();
    m_wideInfoView->setFrame(QRectF(m_wideInfoView->frame().x(), stripY, all.width(), height));
    m_contentView->setFrame(QRectF(all.x(), stripY + height, all.width(), all.height() - (stripY + height)));
}

void CVPortraitView::showEvent(QShowEvent* event)
{
    View::showEvent(event);
    resizeSubviewsWithOldSize(bounds().size());
}

bool CVPortraitView::canAnimate() const { return window() && !isHiddenOrHasHiddenAncestor(); }

void CVPortraitView::collapseWideInfo() { collapseWideInfoWithAnimation(canAnimate()); }

void CVPortraitView::expandWideInfo() { expandWideInfoWithAnimation(canAnimate()); }

void CVPortraitView::moveTo(bool collapsed, bool animate)
{
    if (!m_contentView || !m_wideInfoView)
        return;
    const QRectF all = bounds();
    const double height = m_wideInfoView->frame().height();
    QRectF strip = m_wideInfoView->frame();
    strip.moveTop(collapsed ? all.y() - height : all.y());
    QRectF content = m_contentView->frame();
    // QRectF::setY() keeps the far edge and so changes the height, which is why the height is set
    // after it.
    content.setY(collapsed ? all.y() : all.y() + height);
    content.setHeight(collapsed ? all.height() - all.y() : all.height() - (all.y() + height));
    // Must come before the move, or the strip would slide in unseen.
    if (!collapsed)
        m_wideInfoView->setHidden(false);
    if (animate) {
        AnimationContext::runAnimationGroup(AnimationContext::DefaultDuration, [&] {
            m_wideInfoView->animator().setFrame(strip);
            m_contentView->animator().setFrame(content);
        });
    } else {
        m_wideInfoView->setFrame(strip);
        m_contentView->setFrame(content);
        if (collapsed)
            m_wideInfoView->setHidden(true);
    }
}

// The notification goes out as soon as the move has been started; with animation the strip is
// still on its way then.
void CVPortraitView::collapseWideInfoWithAnimation(bool animate)
{
    moveTo(true, animate);
    m_isWideInfoCollapsed = true;
    NotificationCenter::defaultCenter().postNotificationName(CVWideInfoDidCollapseNotification, this);
}

void CVPortraitView::expandWideInfoWithAnimation(bool animate)
{
    moveTo(false, animate);
    m_isWideInfoCollapsed = false;
    NotificationCenter::defaultCenter().postNotificationName(CVWideInfoDidExpandNotification, this);
}

// Both views animate, but only the content's end counts, so a move is cleaned up once.
void CVPortraitView::animationDidStop(QObject* target, const QString& key, bool finished)
{
    if (finished && target == m_contentView.data() && (key == QLatin1String("frame") || key == QLatin1String("frameSize")))
        cleanupAfterAnimation();
}

// Goes by the current flag, so a strip expanded again before an earlier collapse finished stays
// visible.
void CVPortraitView::cleanupAfterAnimation()
{
    discardCursorRects();
    if (m_isWideInfoCollapsed && m_wideInfoView)
        m_wideInfoView->setHidden(true);
}
