/*
 * Holds no state of its own: the style and the values are read from and written to the cell handed
 * to Control at construction. The range and threshold setters go straight to the cell, whereas
 * setLevelIndicatorStyle also refreshes the geometry and repaints.
 */
#pragma once

#include "platform/ui/cell/LevelIndicatorCell.h"
#include "platform/ui/control/Control.h"

namespace platform {

// A control showing a level indicator cell (capacity, relevancy or rating).
class LevelIndicator : public Control {
    Q_OBJECT

public:
    explicit LevelIndicator(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    // The static cast relies on the cell being a LevelIndicatorCell or derived from it, which the
    // parameter type of the protected constructor ensures.
    LevelIndicatorCell* levelIndicatorCell() const { return static_cast<LevelIndicatorCell*>(cell()); }
    LevelIndicatorCell::Style levelIndicatorStyle() const { return levelIndicatorCell()->levelIndicatorStyle(); }
    void setLevelIndicatorStyle(LevelIndicatorCell::Style style);
    double minValue() const { return levelIndicatorCell()->minValue(); }
    void setMinValue(double value) { levelIndicatorCell()->setMinValue(value); }
    double maxValue() const { return levelIndicatorCell()->maxValue(); }
    void setMaxValue(double value) { levelIndicatorCell()->setMaxValue(value); }
    void setWarningValue(double value) { levelIndicatorCell()->setWarningValue(value); }
    void setCriticalValue(double value) { levelIndicatorCell()->setCriticalValue(value); }

protected:
    // For subclasses whose cell derives from the level indicator cell.
    LevelIndicator(std::unique_ptr<LevelIndicatorCell> cell, const QRectF& frame, QWidget* parent);
};

} // namespace platform
