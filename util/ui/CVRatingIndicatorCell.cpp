/*
 * Tracks the mouse over a star rating and draws its border, stars and dots. Each tracking step
 * turns the pointer's x into a whole rating through ratingAtPoint, stores it and asks the view to
 * redraw. In a table the start of tracking records the point that later steps use to find the
 * cell. A process-wide flag can mute one tracking from press to release.
 */
#include "util/ui/CVRatingIndicatorCell.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/table/TableView.h"

#include <cmath>

using namespace platform;

namespace {
bool s_ignoreNextMouseDown = false;
}

CVRatingIndicatorCell::CVRatingIndicatorCell() : LevelIndicatorCell(Style::Rating) {}

std::unique_ptr<Cell> CVRatingIndicatorCell::copy() const
{
    return std::unique_ptr<Cell>(new CVRatingIndicatorCell(*this));
}

void CVRatingIndicatorCell::awakeFromNib()
{
    // A cell inside a table is made continuous here.
    if (TableView::tableViewForControlView(controlView()))
        setContinuous(true);
}

bool CVRatingIndicatorCell::ignoreNextMouseDown() { return s_ignoreNextMouseDown; }

void CVRatingIndicatorCell::setIgnoreNextMouseDown(bool flag) { s_ignoreNextMouseDown = flag; }

double CVRatingIndicatorCell::ratingAtPoint(const QPointF& point, View* controlView) const
{
    QRectF rect = controlView ? controlView->bounds() : QRectF();
    if (TableView* table = TableView::tableViewForControlView(controlView)) {
        // The row and column where tracking began, so a drag that leaves the row keeps rating it.
        rect = table->frameOfCell(table->columnAtPoint(m_firstPoint), table->rowAtPoint(m_firstPoint)).adjusted(5, 0, -5, 0);
    }
    // The border is taken off just as in drawWithFrame, so the pointer is measured against the
    // area the stars are drawn in.
    if (isBordered())
        rect.adjust(CVRatingCellBorderWidth, CVRatingCellBorderWidth, -CVRatingCellBorderWidth, -CVRatingCellBorderWidth);
    const double lowest = std::trunc(minValue());
    const double highest = std::trunc(maxValue());
    // Returning early also avoids dividing by zero below.
    if (maxValue() <= 0 || rect.width() <= 0)
        return lowest;
    // std::round rounds halves away from zero.
    const double rating = std::round((point.x() - rect.x()) / (rect.width() / maxValue()));
    if (rating < minValue())
        return lowest;
    if (rating > maxValue())
        return highest;
    return rating;
}

bool CVRatingIndicatorCell::startTrackingAt(const QPointF& startPoint, View* controlView)
{
    if (!s_ignoreNextMouseDown) {
        // Must be stored before ratingAtPoint runs, as that looks up the table cell from it.
        m_firstPoint = startPoint;
        setDoubleValue(ratingAtPoint(startPoint, controlView));
        if (controlView)
            controlView->update();
    }
    // Tracking goes on even when muted, so that the release reaches stopTracking, where the flag
    // is cleared.
    return true;
}

bool CVRatingIndicatorCell::continueTracking(const QPointF&, const QPointF& currentPoint, View* controlView)
{
    if (!s_ignoreNextMouseDown) {
        setDoubleValue(ratingAtPoint(currentPoint, controlView));
        if (controlView)
            controlView->update();
    }
    return true;
}

void CVRatingIndicatorCell::stopTracking(const QPointF&, const QPointF& stopPoint, View* controlView, bool)
{
    if (s_ignoreNextMouseDown) {
        // Cleared on release and not on press, so the drag steps in between are muted too.
        s_ignoreNextMouseDown = false;
        return;
    }
    setDoubleValue(ratingAtPoint(stopPoint, controlView));
    if (controlView)
        controlView->update();
}

QSizeF CVRatingIndicatorCell::cellSizeForBounds(const QRectF&) const { return QSizeF(65, 13); }

void CVRatingIndicatorCell::drawBorder(const QRectF& frame, bool flipped) const
{
    GraphicsContext* context = GraphicsContext::current();
    // The strips are painted in order, later ones over earlier ones. For a flipped frame 17 high
    // at y = 0 the top row is 0, the outline covers 1 to 17, and the bottom row at 16 replaces the
    // outline's lower edge.
    const double x = frame.x(), y = frame.y(), w = frame.width(), h = frame.height();
    // "Top" and "bottom" are the visual edges in either orientation.
    const double topRow = flipped ? y : y + h - 1;
    const double bottomRow = flipped ? y + h - 1 : y;
    context->fillRect(frame, Color::calibratedWhite(1.0));
    context->fillRect(QRectF(x, topRow, w, 1), Color::calibratedWhite(0.5));
    const QRectF outline(x, flipped ? y + 1 : y, w, h - 1);
    context->setFillColor(Color::calibratedWhite(0.75));
    context->frameRect(outline);
    const QRectF between(outline.x(), outline.y() + 1, outline.width(), outline.height() - 2);
    context->fillRect(QRectF(between.x() + 1, between.y(), 1, between.height()), Color::calibratedWhite(0.95));
    context->fillRect(QRectF(between.right() - 2, between.y(), 1, between.height()), Color::calibratedWhite(0.95));
    context->fillRect(QRectF(x, bottomRow, w, 1), Color::calibratedWhite(0.87));
}

void CVRatingIndicatorCell::drawDots(const QRectF& content, bool flipped) const
{
    const int count = int(std::floor(maxValue()));
    if (count <= 0)
        return;
    GraphicsContext* context = GraphicsContext::current();
    // Slots are whole units wide, so dots are evenly spaced; any remainder stays at the right.
    const double slot = std::floor(content.width() / count);
    const bool dark = backgroundStyle() == BackgroundStyle::Dark || backgroundStyle() == BackgroundStyle::Lowered;
    context->setFillColor(dark ? Color::whiteColor() : Color::calibratedWhite(0.68));
    const double y = flipped ? content.y() + 0.5 + std::ceil((content.height() - 2) * 0.5)
                             : content.y() - 0.5 + std::floor((content.height() - 2) * 0.5);
    // Dots start after the rated positions: a rating of 3 out of 5 draws those at indexes 3 and 4.
    // With slots of 13, index 3 lies at 0.5 + 39 + 5 = 44.5 from the left.
    for (int i = std::max(0, intValue()); i < count; ++i) {
        const double x = content.x() + 0.5 + i * slot + std::floor((slot - 2) * 0.5);
        context->fillPath(BezierPath::bezierPathWithOvalInRect(QRectF(x, y, 2, 2)));
    }
}

void CVRatingIndicatorCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const bool flipped = controlView ? controlView->isFlipped() : context->isFlipped();
    QRectF content = cellFrame;
    if (isBordered()) {
        drawBorder(cellFrame, flipped);
        content = cellFrame.adjusted(CVRatingCellBorderWidth, CVRatingCellBorderWidth, -CVRatingCellBorderWidth,
                                     -CVRatingCellBorderWidth);
        // The white field keeps dark stars, selected row or not.
        const bool highlighted = isHighlighted();
        setHighlighted(false);
        LevelIndicatorCell::drawInteriorWithFrame(content, controlView);
        // Restored before the test below, which needs the real highlight to decide on the dots.
        setHighlighted(highlighted);
    } else {
        LevelIndicatorCell::drawWithFrame(content, controlView);
    }
    if ((isHighlighted() || m_alwaysDrawDots) && maxValue() > 0)
        drawDots(content, flipped);
}
