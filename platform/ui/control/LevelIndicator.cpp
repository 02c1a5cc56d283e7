/*
 * Builds the control around its cell and switches the style, which lives in the cell and also
 * decides whether the cell can be edited.
 */
#include "platform/ui/control/LevelIndicator.h"

namespace platform {

LevelIndicator::LevelIndicator(const QRectF& frame, QWidget* parent)
    : LevelIndicator(std::make_unique<LevelIndicatorCell>(), frame, parent)
{
}

LevelIndicator::LevelIndicator(std::unique_ptr<LevelIndicatorCell> cell, const QRectF& frame, QWidget* parent)
    : Control(std::move(cell), frame, parent)
{
}

void LevelIndicator::setLevelIndicatorStyle(LevelIndicatorCell::Style style)
{
    levelIndicatorCell()->setLevelIndicatorStyle(style);
    // Only Rating is editable, so switching from Rating to another style turns editing off again.
    levelIndicatorCell()->setEditable(style == LevelIndicatorCell::Style::Rating);
    updateGeometry();
    update();
}

} // namespace platform
