#include "shelf/CVShelfResizeView.h"

#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/window/Window.h"
#include "shelf/CVShelfGeometry.h"

#include <QPainter>
#include <QPainterPath>

CVShelfResizeView::CVShelfResizeView(const QRectF& frame, QWidget* parent) : platform::View(frame, parent)
{
    setCursor(Qt::SizeAllCursor);
}

void CVShelfResizeView::setImageName(const QString& name)
{
    m_imageName = name;
    setNeedsDisplay();
}

void CVShelfResizeView::mouseDown(const platform::Event& event)
{
    platform::Window* shelfWindow = window();
    if (!shelfWindow || !m_provider)
        return;
    m_tracking = true;
    m_startFrame = shelfWindow->frame();
    m_width = m_startFrame.width();
    m_height = m_startFrame.height();
    m_start = convertPointFromView(event.locationInWindow(), nullptr);
}

void CVShelfResizeView::mouseDragged(const platform::Event& event)
{
    if (!m_tracking || !m_provider)
        return;
    const Context context = m_provider();
    const QPointF point = convertPointFromView(event.locationInWindow(), nullptr);
    const CVShelfGeometry::ResizeStep step =
        CVShelfGeometry::resizeStep(m_width, m_height, m_start, point, context.edge, context.tabPosition, context.visibleHeight);
    // The handle moves with the window, so the mouse-down point stays where it is in the handle's
    // coordinates; only what a limit took moves it.
    m_start = step.start;
    m_width = step.width;
    m_height = step.height;
    if (context.setWindowFrame)
        context.setWindowFrame(QRectF(m_startFrame.x(), m_startFrame.y(), m_width, m_height));
}

void CVShelfResizeView::mouseUp(const platform::Event& event)
{
    if (m_tracking)
        mouseDragged(event);
    m_tracking = false;
}

void CVShelfResizeView::drawRect(const QRectF&)
{
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context)
        return;
    // Three short diagonal grip lines pointing into the corner the handle sits in.
    QPainter* painter = context->painter();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.6), 1));
    const QRectF b = bounds();
    const bool left = m_imageName.endsWith(QLatin1String("Left"));
    const bool bottom = m_imageName.contains(QLatin1String("Bottom"));
    for (int line = 0; line < 3; ++line) {
        const double inset = 3.0 * line;
        // The corner away from the screen edge: lower right at the left edge, lower left at the right.
        const double cx = left ? b.right() : b.left();
        const double cy = bottom ? b.bottom() : b.top();
        const double dx = left ? -1.0 : 1.0;
        const double dy = bottom ? -1.0 : 1.0;
        const double length = b.width() - inset;
        painter->drawLine(QPointF(cx + dx * inset, cy + dy * length + dy * inset - dy * inset),
                          QPointF(cx + dx * (inset + length), cy + dy * inset));
    }
    painter->restore();
}
