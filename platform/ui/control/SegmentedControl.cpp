/*
 * Passes segment settings on to the SegmentedCell, which holds them, and adds what the control
 * itself owes: repaints, geometry updates and change notices for selectedSegment. Setters for the
 * count, width, label and image also call updateGeometry, as these can alter the size needed,
 * while enabling and selecting only repaint. A finished click arrives in didTrackMouseUpInside.
 */
#include "platform/ui/control/SegmentedControl.h"

#include "platform/core/Accessors.h"

namespace platform {

SegmentedControl::SegmentedControl(const QRectF& frame, QWidget* parent)
    : SegmentedControl(std::make_unique<SegmentedCell>(), frame, parent)
{
}

SegmentedControl::SegmentedControl(std::unique_ptr<SegmentedCell> cell, const QRectF& frame, QWidget* parent)
    : Control(std::move(cell), frame, parent)
{
}

const KeyValueAccessors* SegmentedControl::accessors() const
{
    // Created once and shared by all instances, so the returned pointer remains valid.
    static const Accessors<SegmentedControl> table = Accessors<SegmentedControl>(Control::accessors())
                                                         .property("selectedSegment", &SegmentedControl::selectedSegment,
                                                                   &SegmentedControl::setSelectedSegment);
    return &table;
}

void SegmentedControl::setSegmentCount(int count)
{
    segmentedCell()->setSegmentCount(count);
    updateGeometry();
    update();
}

void SegmentedControl::setSelectedSegment(int segment)
{
    // The notice must come before the cell changes, so that observers can still read the old
    // value.
    willChangeValueForKey(QStringLiteral("selectedSegment"));
    segmentedCell()->setSelectedSegment(segment);
    didChangeValueForKey(QStringLiteral("selectedSegment"));
    update();
}

bool SegmentedControl::selectSegmentWithTag(int tag)
{
    const bool found = segmentedCell()->selectSegmentWithTag(tag);
    update();
    return found;
}

void SegmentedControl::setWidth(double width, int segment)
{
    segmentedCell()->setWidth(width, segment);
    updateGeometry();
    update();
}

void SegmentedControl::setLabel(const QString& label, int segment)
{
    segmentedCell()->setLabel(label, segment);
    updateGeometry();
    update();
}

void SegmentedControl::setImage(const Image& image, int segment)
{
    segmentedCell()->setImage(image, segment);
    updateGeometry();
    update();
}

void SegmentedControl::setEnabled(bool enabled, int segment)
{
    segmentedCell()->setEnabled(enabled, segment);
    update();
}

void SegmentedControl::setSelected(bool selected, int segment)
{
    segmentedCell()->setSelected(selected, segment);
    update();
}

void SegmentedControl::didTrackMouseUpInside()
{
    // Released outside the segment where it went down: nothing is selected or sent.
    if (segmentedCell()->trackedSegment() < 0)
        return;
    // Nothing changes between these two calls; they tell observers of selectedSegment about the
    // click before the base method runs.
    willChangeValueForKey(QStringLiteral("selectedSegment"));
    didChangeValueForKey(QStringLiteral("selectedSegment"));
    Control::didTrackMouseUpInside();
    // Cleared last, so the tracked segment can still be read while the base method runs, and a
    // later release does not find this one.
    segmentedCell()->clearTrackedSegment();
}

} // namespace platform
