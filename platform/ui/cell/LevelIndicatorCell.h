#pragma once

#include "platform/ui/cell/Cell.h"

namespace platform {

// A level indicator: a capacity bar, relevancy bar or, in the rating style, a row of stars (one per whole
// unit of the maximum, as wide as the frame allows; at most 13 points each). An editable rating takes its
// value from where the mouse is.
class LevelIndicatorCell : public Cell {
public:
    enum class Style { Relevancy = 0, ContinuousCapacity = 1, DiscreteCapacity = 2, Rating = 3 };

    explicit LevelIndicatorCell(Style style = Style::ContinuousCapacity);
    std::unique_ptr<Cell> copy() const override;

    Style levelIndicatorStyle() const { return m_style; }
    void setLevelIndicatorStyle(Style style) { m_style = style; }
    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    double warningValue() const { return m_warningValue; }
    void setWarningValue(double value) { m_warningValue = value; }
    double criticalValue() const { return m_criticalValue; }
    void setCriticalValue(double value) { m_criticalValue = value; }

    // The width of one star of a rating cell in a frame.
    double starWidthInFrame(const QRectF& frame) const;
    // The rating an editable rating cell takes at a point of its frame.
    double ratingAtPoint(const QPointF& point, const QRectF& frame) const;

    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, View* controlView) override;
    void drawInteriorWithFrame(const QRectF& cellFrame, View* controlView) override;
    bool startTrackingAt(const QPointF& startPoint, View* controlView) override;
    bool continueTracking(const QPointF& lastPoint, const QPointF& currentPoint, View* controlView) override;
    void stopTracking(const QPointF& lastPoint, const QPointF& stopPoint, View* controlView, bool mouseIsUp) override;

protected:
    LevelIndicatorCell(const LevelIndicatorCell& other) = default;

private:
    void drawStar(const QRectF& box, const QColor& color) const;

    Style m_style;
    double m_minValue = 0.0;
    double m_maxValue = 5.0;
    double m_warningValue = 0.0;
    double m_criticalValue = 0.0;
};

} // namespace platform
