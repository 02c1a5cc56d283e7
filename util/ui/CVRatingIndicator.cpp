/*
 * Sets up a rating control around its own cell and turns single key presses into ratings. A key's
 * new value is limited to the whole numbers of the range, stored and then sent as the action;
 * other keys go to the base class.
 */
#include "util/ui/CVRatingIndicator.h"

#include <cmath>

using namespace platform;

CVRatingIndicator::CVRatingIndicator(const QRectF& frame, QWidget* parent)
    : LevelIndicator(std::make_unique<CVRatingIndicatorCell>(), frame, parent)
{
    setLevelIndicatorStyle(LevelIndicatorCell::Style::Rating);
    cell()->setFocusRingType(Cell::FocusRingType::None);
    setContinuous(true);
    setFocusPolicy(Qt::TabFocus);
}

void CVRatingIndicator::setBordered(bool bordered)
{
    cell()->setBordered(bordered);
    update();
}

void CVRatingIndicator::setAlwaysDrawDots(bool flag)
{
    ratingCell()->setAlwaysDrawDots(flag);
    update();
}

void CVRatingIndicator::keyDown(const Event& event)
{
    const QString keys = event.charactersIgnoringModifiers();
    if (!isEnabled() || keys.size() != 1) {
        LevelIndicator::keyDown(event);
        return;
    }
    const double lowest = std::trunc(minValue());
    const double highest = std::trunc(maxValue());
    const char16_t key = keys.at(0).unicode();
    double rating = std::round(doubleValue());
    if (key == Event::RightArrowFunctionKey || key == Event::UpArrowFunctionKey)
        rating += 1;
    else if (key == Event::LeftArrowFunctionKey || key == Event::DownArrowFunctionKey)
        rating -= 1;
    else if (key >= u'0' && key <= u'9')
        rating = key - u'0';
    else {
        LevelIndicator::keyDown(event);
        return;
    }
    // In a range of 0 to 5, the 9 key gives 5. The inner max keeps the bounds in order, which
    // clamp requires.
    rating = std::clamp(rating, lowest, std::max(lowest, highest));
    // An arrow at the end of the range changes nothing, so no action is sent.
    if (rating == doubleValue())
        return;
    setDoubleValue(rating);
    sendAction(action(), target());
}
