#pragma once

#include "platform/ui/cell/SegmentedCell.h"
#include "platform/ui/control/Control.h"

namespace platform {

// A row of segments acting as one control; a click released in the segment where it went down selects
// that segment (by the tracking mode) and sends the action. A segment with a menu pops the menu up
// instead.
class SegmentedControl : public Control {
    Q_OBJECT

public:
    explicit SegmentedControl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    SegmentedCell* segmentedCell() const { return static_cast<SegmentedCell*>(cell()); }
    int segmentCount() const { return segmentedCell()->segmentCount(); }
    void setSegmentCount(int count);
    int selectedSegment() const { return segmentedCell()->selectedSegment(); }
    void setSelectedSegment(int segment);
    bool selectSegmentWithTag(int tag);
    void setTrackingMode(SegmentedCell::TrackingMode mode) { segmentedCell()->setTrackingMode(mode); }
    double widthForSegment(int segment) const { return segmentedCell()->widthForSegment(segment); }
    void setWidth(double width, int segment);
    QString labelForSegment(int segment) const { return segmentedCell()->labelForSegment(segment); }
    void setLabel(const QString& label, int segment);
    Image imageForSegment(int segment) const { return segmentedCell()->imageForSegment(segment); }
    void setImage(const Image& image, int segment);
    bool isEnabledForSegment(int segment) const { return segmentedCell()->isEnabledForSegment(segment); }
    void setEnabled(bool enabled, int segment);
    bool isSelectedForSegment(int segment) const { return segmentedCell()->isSelectedForSegment(segment); }
    void setSelected(bool selected, int segment);
    Menu* menuForSegment(int segment) const { return segmentedCell()->menuForSegment(segment); }
    void setMenu(Menu* menu, int segment) { segmentedCell()->setMenu(menu, segment); }
    using Control::setEnabled;

protected:
    // For subclasses whose cell derives from the segmented cell.
    SegmentedControl(std::unique_ptr<SegmentedCell> cell, const QRectF& frame, QWidget* parent);
    const KeyValueAccessors* accessors() const override;
    void didTrackMouseUpInside() override;
};

} // namespace platform
