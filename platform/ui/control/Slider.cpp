/*
 * Passes range and tick-mark changes on to the slider's cell, which holds them, then calls
 * update() so the control is repainted with them.
 */
#include "platform/ui/control/Slider.h"

namespace platform {

Slider::Slider(const QRectF& frame, QWidget* parent) : Control(std::make_unique<SliderCell>(), frame, parent) {}

void Slider::setMinValue(double value)
{
    sliderCell()->setMinValue(value);
    update();
}

void Slider::setMaxValue(double value)
{
    sliderCell()->setMaxValue(value);
    update();
}

void Slider::setNumberOfTickMarks(int count)
{
    sliderCell()->setNumberOfTickMarks(count);
    update();
}

} // namespace platform
