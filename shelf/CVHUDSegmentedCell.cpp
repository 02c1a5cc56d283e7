/*
 * Draws a row of segments from image pieces and follows the mouse over them. hudRectForSegment()
 * gives the rectangles that hit testing, tracking, images and labels share.
 * m_originalMouseDownSegment is the segment first pressed and m_mouseDownSegment the same one
 * while the mouse is over it, with -1 for none; the latter also picks highlighted artwork.
 * Tracking runs from startTrackingAt() through continueTracking() to stopTracking(), where the
 * choice is made and the action sent.
 */
#include "shelf/CVHUDSegmentedCell.h"

#include "platform/ui/control/Control.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "shelf/CVHUDImages.h"
#include "shelf/CVHUDSegmentedControl.h"

#include <cmath>

using namespace platform;

CVHUDSegmentedCell::CVHUDSegmentedCell() = default;

std::unique_ptr<Cell> CVHUDSegmentedCell::copy() const { return std::unique_ptr<Cell>(new CVHUDSegmentedCell(*this)); }

bool CVHUDSegmentedCell::isShownHighlighted(int segment) const
{
    return isSelectedForSegment(segment) || segment == m_mouseDownSegment;
}

// Adds up the widths to the left: with 40, 50 and 60, segment 2 starts at 90. x counts from 0, so
// the cell's frame is expected to start there too. An index out of range, such as -1, gives a null
// rectangle, which contains no point.
QRectF CVHUDSegmentedCell::hudRectForSegment(int segment, double height) const
{
    if (segment < 0 || segment >= segmentCount())
        return QRectF();
    double x = 0;
    for (int i = 0; i < segment; ++i)
        x += widthForSegment(i);
    return QRectF(x, 0, widthForSegment(segment), height);
}

int CVHUDSegmentedCell::hudSegmentAtPoint(const QPointF& point, double height) const
{
    // QRectF counts its edges as inside, so a point on a shared edge goes to the left segment:
    // with widths 40 and 50, x 40 hits segment 0.
    for (int i = 0; i < segmentCount(); ++i)
        if (hudRectForSegment(i, height).contains(point))
            return i;
    return -1;
}

QList<CVHUDSegmentedCell::Piece> CVHUDSegmentedCell::bezelPieces(const QRectF& frame, bool flipped) const
{
    QList<Piece> pieces;
    const int count = segmentCount();
    // Each image stands on the frame's bottom edge as the view shows it.
    const auto place = [&](const QString& name, double x, double width) {
        const Image image = CVHUDImages::imageNamed(name);
        // A width below 0 asks for the image's own width, as caps and dividers do with -1, so the
        // widths computed for middles must not fall below 0.
        const double w = width >= 0 ? width : image.size().width();
        const double h = image.size().height();
        pieces.append({ name, QRectF(x, flipped ? frame.y() + frame.height() - h : frame.y(), w, h) });
    };
    const auto imageWidth = [](const QString& name) { return CVHUDImages::imageNamed(name).size().width(); };
    double x = 0;
    // Three segments give left, middle, divider; middle, divider; middle, right. A divider takes
    // its room from the segment on its left and has no highlighted form. With widths of 50, caps
    // of 5 and a divider of 1, the middles run 5 to 49, 50 to 99 and 100 to 145.
    for (int i = 0; i < count; ++i) {
        const QString suffix = isShownHighlighted(i) ? QStringLiteral("H") : QString();
        const QString left = QStringLiteral("HUDSegmentLeft") + suffix;
        const QString right = QStringLiteral("HUDSegmentRight") + suffix;
        const QString middle = QStringLiteral("HUDSegmentMiddle") + suffix;
        const QString divider = QStringLiteral("HUDSegmentDivider");
        const double width = widthForSegment(i);
        if (i == 0) {
            const double leftWidth = imageWidth(left);
            place(left, x, -1);
            // A lone segment is first and last at once, so it gets both caps and no divider.
            if (count == 1) {
                place(middle, x + leftWidth, width - leftWidth - imageWidth(right));
                place(right, x + width - imageWidth(right), -1);
            } else {
                place(middle, x + leftWidth, width - leftWidth - imageWidth(divider));
                place(divider, x + width - imageWidth(divider), -1);
            }
        } else if (i < count - 1) {
            place(middle, x, width - imageWidth(divider));
            place(divider, x + width - imageWidth(divider), -1);
        } else {
            place(middle, x, width - imageWidth(right));
            place(right, x + width - imageWidth(right), -1);
        }
        x += width;
    }
    return pieces;
}

TextAttributes CVHUDSegmentedCell::labelAttributes(int segment) const
{
    TextAttributes attributes;
    attributes.alignment = TextAlignment::Center;
    attributes.lineBreakMode = LineBreakMode::TruncatingTail;
    // Only selection changes the label; a segment that is merely pressed shows it in the bezel
    // alone.
    if (isSelectedForSegment(segment)) {
        attributes.font = TextAttributes::boldSystemFont(12);
        attributes.foregroundColor = Color::calibratedWhite(1.0);
        attributes.shadow = Shadow(QSizeF(0, 0), 3, Color::calibratedWhite(1.0, 0.5));
    } else {
        attributes.font = TextAttributes::systemFont(12);
        // A segment that cannot be chosen is drawn faded.
        attributes.foregroundColor = Color::calibratedWhite(0.8, isEnabledForSegment(segment) ? 1.0 : 0.35);
    }
    return attributes;
}

QRectF CVHUDSegmentedCell::imageRectForSegment(int segment, const QRectF& frame) const
{
    const Image image = imageForSegment(segment);
    if (image.isNull())
        return QRectF();
    const QRectF rect = hudRectForSegment(segment, frame.height());
    const QSizeF size = image.size();
    // Rounding down keeps the image on whole points in a frame that starts on one: 16 high in a
    // frame of 25 leaves 4 above, not 4.5.
    const double y = frame.y() + std::floor((frame.height() - size.height()) / 2);
    // Beside a label the image keeps to the segment's left; alone it is centred.
    const double x = labelForSegment(segment).isEmpty() ? rect.x() + std::floor((rect.width() - size.width()) / 2) : rect.x() + 3;
    return QRectF(QPointF(x, y), size);
}

QRectF CVHUDSegmentedCell::labelRectForSegment(int segment, const QRectF& frame) const
{
    const QString label = labelForSegment(segment);
    // An image rules the label out, so drawWithFrame() draws one or the other for a segment.
    if (label.isEmpty() || !imageForSegment(segment).isNull())
        return QRectF();
    const QRectF rect = hudRectForSegment(segment, frame.height());
    const double textHeight = GraphicsContext::sizeOfString(label, labelAttributes(segment)).height();
    return QRectF(rect.x() + 3, std::floor((frame.height() - textHeight) / 2), rect.width() - 6, textHeight);
}

void CVHUDSegmentedCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    // The view's own orientation counts before the context's, since it decides which edge the
    // artwork stands on.
    const bool flipped = controlView ? controlView->isFlipped() : context->isFlipped();
    for (const Piece& piece : bezelPieces(cellFrame, flipped))
        context->drawImage(CVHUDImages::imageNamed(piece.imageName), piece.rect);
    for (int i = 0; i < segmentCount(); ++i) {
        if (const QRectF imageRect = imageRectForSegment(i, cellFrame); !imageRect.isNull()) {
            context->drawImage(imageForSegment(i), imageRect);
            continue;
        }
        if (const QRectF labelRect = labelRectForSegment(i, cellFrame); !labelRect.isNull())
            context->drawString(labelForSegment(i), labelRect, labelAttributes(i));
    }
}

bool CVHUDSegmentedCell::startTrackingAt(const QPointF& startPoint, View* controlView)
{
    // Without a view the height is 0, so no segment is hit.
    const double height = controlView ? controlView->bounds().height() : 0;
    m_mouseDownSegment = hudSegmentAtPoint(startPoint, height);
    // A press on a disabled segment counts as a press on none. Tracking still goes on, but
    // continueTracking() then has no segment to return to.
    if (!isEnabledForSegment(m_mouseDownSegment))
        m_mouseDownSegment = -1;
    m_originalMouseDownSegment = m_mouseDownSegment;
    if (controlView)
        controlView->update();
    return true;
}

bool CVHUDSegmentedCell::continueTracking(const QPointF&, const QPointF& currentPoint, View* controlView)
{
    const double height = controlView ? controlView->bounds().height() : 0;
    // Leaving the pressed segment drops its highlight and coming back restores it; sliding onto a
    // neighbour never picks the neighbour.
    m_mouseDownSegment = hudRectForSegment(m_originalMouseDownSegment, height).contains(currentPoint) ? m_originalMouseDownSegment : -1;
    if (controlView)
        controlView->update();
    return true;
}

void CVHUDSegmentedCell::stopTracking(const QPointF&, const QPointF&, View* controlView, bool mouseIsUp)
{
    // The choice is saved and both fields are reset before the action goes out, so whatever the
    // action runs finds no segment pressed.
    const int chosen = m_mouseDownSegment;
    m_mouseDownSegment = -1;
    m_originalMouseDownSegment = -1;
    // A release away from the pressed segment leaves -1 here, so nothing is selected or sent.
    if (chosen >= 0 && mouseIsUp) {
        if (auto* control = dynamic_cast<CVHUDSegmentedControl*>(controlView))
            control->userDidSelectSegment(chosen);
        else
            setSelectedSegment(chosen);
        // The selection is dealt with before this point, so that the action's receiver can read
        // the new one.
        if (auto* control = qobject_cast<Control*>(controlView))
            control->sendAction(action(), target());
        else
            sendActionFromControlView();
    }
    if (controlView)
        controlView->update();
}
