/*
 * Draws the shelf's tab title along a vertical strip and turns a press and release into the stored
 * action. The owner first measures the title through cellWidthForBounds(), computes a layout from
 * that length and hands it back through setTabGeometry(); drawRect() then relies on the stored
 * rotation, edge and position. Measuring and drawing share one font, so a tab sized from the
 * measured width fits its title. Drags are not judged here but passed to the delegate.
 */
#include "shelf/CVShelfTabControl.h"

#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/pasteboard/DragOperation.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace {

QFont titleFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

} // namespace

CVShelfTabControl::CVShelfTabControl(const QRectF& frame, QWidget* parent) : platform::View(frame, parent) {}

void CVShelfTabControl::setTitle(const QString& title)
{
    m_title = title;
    setNeedsDisplay();
}

double CVShelfTabControl::titleWidth() const { return QFontMetricsF(titleFont()).horizontalAdvance(m_title); }

// The 20 points are the title's margins, the same 20 that drawRect() takes off the cell. A title
// 61.3 wide asks for ceil(81.3) = 82; with bounds of only 60 the result is 60 and the title is
// elided when drawn.
double CVShelfTabControl::cellWidthForBounds(double width) const { return std::min(width, std::ceil(titleWidth() + 20.0)); }

void CVShelfTabControl::setTabGeometry(const QRectF& tabFrame, double rotation, const QRectF& turnedRect, int edge, qint64 tabPosition)
{
    m_tabFrame = tabFrame;
    m_rotation = rotation;
    m_edge = edge;
    m_tabPosition = tabPosition;
    // The widget covers the turned rectangle, while m_tabFrame keeps the unturned one for callers
    // of tabFrame().
    setFrame(turnedRect);
    setNeedsDisplay();
}

void CVShelfTabControl::performClick()
{
    if (m_action)
        m_action();
}

unsigned CVShelfTabControl::draggingEntered(const platform::DraggingInfo& info)
{
    if (isHidden() || !m_delegate)
        return platform::DragOperation::None;
    return m_delegate->shelfTabControlOperationForDraggingInfo(this, info).value_or(platform::DragOperation::None);
}

void CVShelfTabControl::mouseDown(const platform::Event&)
{
    m_highlighted = true;
    setNeedsDisplay();
}

void CVShelfTabControl::mouseUp(const platform::Event&)
{
    // The highlight is cleared before the action runs, so the action already finds the tab
    // released. A release without a press before it does nothing.
    const bool was = std::exchange(m_highlighted, false);
    setNeedsDisplay();
    if (was)
        performClick();
}

void CVShelfTabControl::drawRect(const QRectF&)
{
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context)
        return;
    QPainter* painter = context->painter();
    painter->save();
    // Drawn in the widget's own coordinates (y down), turned so the title runs along the strip: read
    // from the top down at the left screen edge, from the bottom up at the right one.
    painter->resetTransform();
    const double w = width();
    const double h = height();
    // A negative rotation maps a cell point (x, y) to (w - y, x), so text runs downwards;
    // otherwise it maps to (y, h - x) and text runs upwards.
    if (m_rotation < 0) {
        painter->translate(w, 0);
        painter->rotate(90);
    } else {
        painter->translate(0, h);
        painter->rotate(-90);
    }
    // The cell frame F along the strip: length h, thickness w.
    const QRectF cell(0, 0, h, w);
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    // A strip shorter than the 20 points of margin would give a negative width, hence the lower
    // bound of 0.
    const QString shown = metrics.elidedText(m_title, Qt::ElideMiddle, std::max(0.0, cell.width() - 20.0));
    const double textWidth = metrics.horizontalAdvance(shown);
    double x = cell.x() + 10;
    const bool left = m_edge == 1;
    // x counts from where reading starts: the top at the left edge, the bottom at the right. For a
    // cell of 100 and a title of 80, position 0 thus leaves 12 points free at the top and 8 at the
    // bottom on both edges, and position 2 the reverse.
    if (left && m_tabPosition == 0)
        x = 12;
    else if (left && m_tabPosition == 2)
        x = 8;
    else if (!left && m_tabPosition == 0)
        x = 8;
    else if (!left && m_tabPosition == 2)
        x = 12;
    else if (!left)
        x = std::floor(cell.x() + cell.width() / 2 - textWidth / 2);
    // The middle position at the left edge keeps the inset rectangle and centres the title in it.
    const QRectF titleRect(x, 0, cell.width() - 20, cell.height());
    painter->setFont(font);
    painter->setPen(QColor::fromRgbF(1, 1, 1, m_highlighted ? 1.0 : 0.9));
    const Qt::Alignment alignment = (left && m_tabPosition == 1) ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter);
    painter->drawText(titleRect, alignment, shown);
    painter->restore();
}
