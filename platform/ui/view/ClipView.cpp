/*
 * Shows a movable window onto a document view by shifting its own bounds origin. Scroll requests
 * are clamped first, and a change of the document's frame or of this view's size runs the same
 * clamp again through documentChanged(). The enclosing ScrollView is told of the result, either by
 * the bounds notification or directly.
 */
#include "platform/ui/view/ClipView.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/view/ScrollView.h"

#include <algorithm>

namespace platform {

ClipView::ClipView(const QRectF& frame, QWidget* parent)
    : View(frame, parent)
{
    NotificationCenter::defaultCenter().addObserver(this, BoundsDidChangeNotification, this, [this](const auto&) {
        if (auto* scrollView = qobject_cast<ScrollView*>(superview()))
            scrollView->reflectScrolledClipView(this);
    });
}

// The observers capture this, so they must be gone before the object is.
ClipView::~ClipView() { NotificationCenter::defaultCenter().removeObserver(this); }

bool ClipView::isFlipped() const { return m_documentView ? m_documentView->isFlipped() : true; }

void ClipView::setDocumentView(View* view)
{
    if (view == m_documentView)
        return;
    if (m_documentView) {
        NotificationCenter::defaultCenter().removeObserver(this, FrameDidChangeNotification, m_documentView);
        View* old = m_documentView;
        // Cleared before the old view is removed, so code that runs during the removal sees no
        // document. Deletion is deferred, as the old view may still be on the call stack.
        m_documentView = nullptr;
        old->removeFromSuperview();
        old->deleteLater();
    }
    m_documentView = view;
    if (view) {
        addSubview(view);
        NotificationCenter::defaultCenter().addObserver(this, FrameDidChangeNotification, view,
                                                        [this](const auto&) { documentChanged(); });
    }
    setBoundsOrigin(documentRect().topLeft());
    documentChanged();
}

QRectF ClipView::documentRect() const
{
    if (!m_documentView)
        return QRectF(QPointF(), bounds().size());
    // A document smaller than the clip view still fills it, so it can be shown without scrolling.
    const QRectF frame = m_documentView->frame();
    // With a clip view of 200 by 150, a document of 300 by 100 yields 300 by 150.
    return QRectF(frame.topLeft(), frame.size().expandedTo(bounds().size()));
}

QRectF ClipView::documentVisibleRect() const
{
    if (!m_documentView)
        return bounds();
    return convertRectToView(bounds(), m_documentView);
}

QPointF ClipView::constrainScrollPoint(const QPointF& point) const
{
    // For a document from 0 to 500 and a shown width of 200, x is kept between 0 and 300: 450
    // becomes 300 and -20 becomes 0. The max() keeps the upper limit from falling below the lower
    // one, which std::clamp requires.
    const QRectF document = documentRect();
    const QSizeF size = bounds().size();
    return QPointF(std::clamp(point.x(), document.left(), std::max(document.left(), document.right() - size.width())),
                   std::clamp(point.y(), document.top(), std::max(document.top(), document.bottom() - size.height())));
}

void ClipView::scrollToPoint(const QPointF& point) { setBoundsOrigin(constrainScrollPoint(point)); }

void ClipView::setDrawsBackground(bool flag)
{
    m_drawsBackground = flag;
    update();
}

void ClipView::setBackgroundColor(const QColor& colour)
{
    m_backgroundColor = colour;
    update();
}

void ClipView::drawRect(const QRectF& dirtyRect)
{
    if (m_drawsBackground)
        GraphicsContext::current()->painter()->fillRect(dirtyRect, m_backgroundColor);
}

void ClipView::resizeSubviewsWithOldSize(const QSizeF&)
{
    // The document keeps its own frame; only the shown part moves back inside it.
    documentChanged();
}

void ClipView::documentChanged()
{
    const QPointF constrained = constrainScrollPoint(bounds().topLeft());
    // Moving the origin relies on the observer set up in the constructor to reach the scroll view.
    // If the origin already fits, the scroll view is called directly, since the document's size
    // may still have changed.
    if (constrained != bounds().topLeft())
        setBoundsOrigin(constrained);
    else if (auto* scrollView = qobject_cast<ScrollView*>(superview()))
        scrollView->reflectScrolledClipView(this);
}

} // namespace platform
