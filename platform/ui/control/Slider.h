/*
 * Declares a control that keeps no state of its own here: range and tick settings are read from
 * and written to its SliderCell.
 */
#pragma once

#include "platform/ui/cell/SliderCell.h"
#include "platform/ui/control/Control.h"

namespace platform {

// A slider control; continuous, so its action goes out while the knob moves.
class Slider : public Control {
    Q_OBJECT

public:
    explicit Slider(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    // The cast is unchecked and relies on the cell being the SliderCell that the constructor
    // installs.
    SliderCell* sliderCell() const { return static_cast<SliderCell*>(cell()); }
    double minValue() const { return sliderCell()->minValue(); }
    void setMinValue(double value);
    double maxValue() const { return sliderCell()->maxValue(); }
    void setMaxValue(double value);
    void setNumberOfTickMarks(int count);
    void setAllowsTickMarkValuesOnly(bool flag) { sliderCell()->setAllowsTickMarkValuesOnly(flag); }
    bool isVertical() const { return frame().height() > frame().width(); }
};

} // namespace platform
