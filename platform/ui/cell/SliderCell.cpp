/*
 * Turns mouse positions into a value between minimum and maximum and paints that value with the
 * application's Qt style. The tracking methods pass their point through valueAtPoint, which snaps
 * to a tick mark when only tick values are allowed, and store the result at once, so the value
 * follows the mouse during the drag. Drawing goes the other way, from the stored value to a
 * fraction of the range.
 */
#include "platform/ui/cell/SliderCell.h"

#include "platform/ui/drawing/GraphicsContext.h"

#include <QApplication>
#include <QStyle>
#include <QStyleOptionSlider>

#include <cmath>

namespace platform {

namespace {
// Qt's slider option takes integer positions, so the fraction is scaled to 0 to 10000: 0.25 is
// drawn at 2500.
constexpr int styleRange = 10000;
}

SliderCell::SliderCell()
{
    setContinuous(true);
    Cell::setObjectValue(0.0);
}

std::unique_ptr<Cell> SliderCell::copy() const { return std::unique_ptr<Cell>(new SliderCell(*this)); }

// With 5 marks from 0 to 10 the step is 2.5; 6 lies 2.4 steps up, which rounds to 2 and gives 5. A
// single mark stands at the middle of the range, and without marks the value comes back unchanged.
double SliderCell::closestTickMarkValueToValue(double value) const
{
    if (m_tickMarks < 2)
        return m_tickMarks == 1 ? (m_minValue + m_maxValue) / 2 : value;
    const double step = (m_maxValue - m_minValue) / (m_tickMarks - 1);
    return m_minValue + std::round((value - m_minValue) / step) * step;
}

double SliderCell::valueAtPoint(const QPointF& point, const QRectF& frame, bool flipped) const
{
    const bool vertical = frame.height() > frame.width();
    // The knob's centre stays half a knob away from either end. In a frame 116 wide its path is
    // 100 long, so 33 points in gives (33 - 8) / 100 = 0.25. The lower limit of 1 on the length
    // keeps the divisor positive in a frame shorter than the knob.
    const double half = knobThickness / 2;
    double fraction;
    if (vertical) {
        const double length = std::max(1.0, frame.height() - knobThickness);
        fraction = (point.y() - frame.y() - half) / length;
        // The maximum is at the visual top.
        if (flipped)
            fraction = 1.0 - fraction;
    } else {
        fraction = (point.x() - frame.x() - half) / std::max(1.0, frame.width() - knobThickness);
    }
    double value = m_minValue + std::clamp(fraction, 0.0, 1.0) * (m_maxValue - m_minValue);
    if (m_tickValuesOnly)
        value = closestTickMarkValueToValue(value);
    return value;
}

QSizeF SliderCell::cellSizeForBounds(const QRectF&) const { return QSizeF(100, 21); }

void SliderCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    const double span = m_maxValue - m_minValue;
    // An empty range puts the knob at the start instead of dividing by zero.
    const double fraction = span > 0 ? std::clamp((doubleValue() - m_minValue) / span, 0.0, 1.0) : 0.0;
    context->drawFlipped(cellFrame, [&](QPainter& painter, const QRectF& local) {
        QStyleOptionSlider option;
        if (controlView)
            option.initFrom(controlView);
        option.rect = local.toRect();
        option.orientation = local.height() > local.width() ? Qt::Vertical : Qt::Horizontal;
        option.minimum = 0;
        option.maximum = styleRange;
        option.sliderPosition = int(std::round(fraction * styleRange));
        option.sliderValue = option.sliderPosition;
        option.tickPosition = m_tickMarks > 0 ? QSlider::TicksBelow : QSlider::NoTicks;
        option.tickInterval = m_tickMarks > 1 ? styleRange / (m_tickMarks - 1) : 0;
        option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle | (m_tickMarks > 0 ? QStyle::SC_SliderTickmarks : QStyle::SC_None);
        option.state = isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
        QApplication::style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, controlView);
    });
}

bool SliderCell::startTrackingAt(const QPointF& startPoint, View* controlView)
{
    if (controlView) {
        setDoubleValue(valueAtPoint(startPoint, controlView->bounds(), controlView->isFlipped()));
        controlView->update();
    }
    return true;
}

bool SliderCell::continueTracking(const QPointF&, const QPointF& currentPoint, View* controlView)
{
    if (controlView) {
        setDoubleValue(valueAtPoint(currentPoint, controlView->bounds(), controlView->isFlipped()));
        controlView->update();
    }
    return true;
}

void SliderCell::stopTracking(const QPointF&, const QPointF& stopPoint, View* controlView, bool mouseIsUp)
{
    // When tracking ends without a release, the value from the last drag step stays.
    if (mouseIsUp && controlView) {
        setDoubleValue(valueAtPoint(stopPoint, controlView->bounds(), controlView->isFlipped()));
        controlView->update();
    }
}

} // namespace platform
