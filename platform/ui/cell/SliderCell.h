#pragma once

#include "platform/ui/cell/Cell.h"

namespace platform {

// A slider's cell: a value between minimum and maximum set by dragging the knob along the bar (vertical
// when the frame is taller than wide), optionally snapping to tick marks.
class SliderCell : public Cell {
public:
    SliderCell();
    std::unique_ptr<Cell> copy() const override;

    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    int numberOfTickMarks() const { return m_tickMarks; }
    void setNumberOfTickMarks(int count) { m_tickMarks = std::max(0, count); }
    bool allowsTickMarkValuesOnly() const { return m_tickValuesOnly; }
    void setAllowsTickMarkValuesOnly(bool flag) { m_tickValuesOnly = flag; }
    static constexpr double knobThickness = 16.0;

    double valueAtPoint(const QPointF& point, const QRectF& frame, bool flipped) const;
    double closestTickMarkValueToValue(double value) const;

    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, View* controlView) override;
    bool startTrackingAt(const QPointF& startPoint, View* controlView) override;
    bool continueTracking(const QPointF& lastPoint, const QPointF& currentPoint, View* controlView) override;
    void stopTracking(const QPointF& lastPoint, const QPointF& stopPoint, View* controlView, bool mouseIsUp) override;
    bool prefersTrackingUntilMouseUp() const override { return true; }

protected:
    SliderCell(const SliderCell& other) = default;

private:
    double m_minValue = 0.0;
    double m_maxValue = 1.0;
    int m_tickMarks = 0;
    bool m_tickValuesOnly = false;
};

} // namespace platform
