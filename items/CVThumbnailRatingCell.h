#pragma once

#include "util/ui/CVRatingIndicatorCell.h"

#include <functional>

// The rating dots of a thumbnail row: the star rating cell placed, drawn and hit-tested inside one
// rectangle of the row (boundsFrameForCellFrame), which a subclass may move.
class CVThumbnailRatingCell : public CVRatingIndicatorCell {
public:
    CVThumbnailRatingCell();
    std::unique_ptr<platform::Cell> copy() const override;

    // The dots' rectangle in a thumbnail row of frame cellFrame: beside the thumbnail, vertically centred,
    // at the cell's natural size.
    virtual QRectF boundsFrameForCellFrame(const QRectF& cellFrame, platform::View* controlView) const;

    // The whole rating under point: measured over the control view's bounds, or, in a table, over the
    // dots of the row under the point; within the minimum and maximum.
    double ratingAtPoint(const QPointF& point, platform::View* controlView) const;

    // Called whenever tracking changes the value (the cell is continuous).
    void setValueChangeHandler(std::function<void()> handler) { m_valueChanged = std::move(handler); }

    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    bool startTrackingAt(const QPointF& startPoint, platform::View* controlView) override;
    bool continueTracking(const QPointF& lastPoint, const QPointF& currentPoint, platform::View* controlView) override;
    void stopTracking(const QPointF& lastPoint, const QPointF& stopPoint, platform::View* controlView,
                      bool mouseIsUp) override;

protected:
    CVThumbnailRatingCell(const CVThumbnailRatingCell& other) = default;

private:
    void takeRatingAt(const QPointF& point, platform::View* controlView);

    std::function<void()> m_valueChanged;
};
