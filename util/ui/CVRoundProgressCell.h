#pragma once

#include "platform/ui/cell/ButtonCell.h"

// The small round progress of a source-list row: a circle, a pie sector filled clockwise from 12 o'clock
// by the share done, and a dark hand that its owner steps round the dial (animate) to show activity. The
// cell never redraws or animates by itself; the row cell that owns it does both.
class CVRoundProgressCell : public platform::ButtonCell {
public:
    CVRoundProgressCell();
    std::unique_ptr<platform::Cell> copy() const override;

    double minValue() const { return m_minValue; }
    void setMinValue(double value) { m_minValue = value; }
    double maxValue() const { return m_maxValue; }
    void setMaxValue(double value) { m_maxValue = value; }
    double progressValue() const { return m_progressValue; }
    void setProgressValue(double value) { m_progressValue = value; }
    double animateValue() const { return m_animateValue; }

    // One step of the hand: 0.05 of a turn, back to 0 after the twentieth.
    void animate();
    // The share done: (progress - min) / max, 0 without a positive maximum. Anything at or above 1 is
    // shown as done.
    double progressFraction() const;

    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

protected:
    CVRoundProgressCell(const CVRoundProgressCell& other) = default;

private:
    double m_minValue = 0.0;
    double m_maxValue = 1.0;
    double m_progressValue = 0.0;
    double m_animateValue = 0.0;
};
