#pragma once

#include "platform/ui/cell/SegmentedCell.h"

// The cell of a segmented control whose segments share its width: segment i covers its width and the
// control's height, from the left edge on, and a segment is chosen only when the mouse goes up inside the
// segment where it went down.
class CVResizingSegmentedCell : public platform::SegmentedCell {
public:
    CVResizingSegmentedCell() = default;
    std::unique_ptr<platform::Cell> copy() const override;

    int mouseDownSegment() const { return m_mouseDownSegment; }
    int originalMouseDownSegment() const { return m_originalMouseDownSegment; }

    // The segment's rectangle in the control, and the segment under a point (-1 for none).
    QRectF frameOfSegment(int segment, const platform::View* controlView) const;
    int segmentUnderPoint(const QPointF& point, const platform::View* controlView) const;

    bool startTrackingAt(const QPointF& startPoint, platform::View* controlView) override;
    bool continueTracking(const QPointF& lastPoint, const QPointF& currentPoint, platform::View* controlView) override;
    void stopTracking(const QPointF& lastPoint, const QPointF& stopPoint, platform::View* controlView,
                      bool mouseIsUp) override;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

protected:
    CVResizingSegmentedCell(const CVResizingSegmentedCell& other) = default;

private:
    int m_mouseDownSegment = -1;
    int m_originalMouseDownSegment = -1;
};
