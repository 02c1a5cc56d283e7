#pragma once

#include "platform/ui/cell/SegmentedCell.h"

#include <QList>
#include <QRectF>
#include <QString>

// The cell of the shelf's pane switcher: segments drawn side by side from the frame's left edge, each
// exactly as wide as its width, out of the HUD segment artwork (caps, stretched middle and dividers, with
// "H" appended to the names while a segment is selected or pressed), white labels on the dark glass.
// It tracks the mouse itself: the segment the mouse went down in is pressed while the mouse is over it,
// and releasing it there selects it and sends the action.
class CVHUDSegmentedCell : public platform::SegmentedCell {
public:
    CVHUDSegmentedCell();
    std::unique_ptr<platform::Cell> copy() const override;

    // The pressed segment, and the one the mouse went down in; -1 for none.
    int mouseDownSegment() const { return m_mouseDownSegment; }
    int originalMouseDownSegment() const { return m_originalMouseDownSegment; }

    // One image of a segment's bezel and the rectangle it is drawn into.
    struct Piece {
        QString imageName;
        QRectF rect;
    };
    // The bezel pieces of every segment, in drawing order, for a frame of the control view.
    QList<Piece> bezelPieces(const QRectF& frame, bool flipped) const;
    // The segment's rectangle in the switcher's own layout (from x = 0, the given height).
    QRectF hudRectForSegment(int segment, double height) const;
    int hudSegmentAtPoint(const QPointF& point, double height) const;
    // Where a segment's image goes, and the label's rectangle (empty when the image hides it).
    QRectF imageRectForSegment(int segment, const QRectF& frame) const;
    QRectF labelRectForSegment(int segment, const QRectF& frame) const;
    platform::TextAttributes labelAttributes(int segment) const;

    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    bool startTrackingAt(const QPointF& startPoint, platform::View* controlView) override;
    bool continueTracking(const QPointF& lastPoint, const QPointF& currentPoint, platform::View* controlView) override;
    void stopTracking(const QPointF& lastPoint, const QPointF& stopPoint, platform::View* controlView, bool mouseIsUp) override;

protected:
    CVHUDSegmentedCell(const CVHUDSegmentedCell& other) = default;

private:
    bool isShownHighlighted(int segment) const;

    int m_mouseDownSegment = -1;
    int m_originalMouseDownSegment = -1;
};
