#pragma once

#include "platform/ui/control/SegmentedControl.h"
#include "shelf/CVHUDSegmentedCell.h"

// The shelf's pane switcher: a segmented control drawn by CVHUDSegmentedCell whose segments share its
// width equally (the last one takes the rest), shared out again whenever its frame or bounds change. Its
// selection is also published as "selectedIndex", which a binding may follow both ways.
class CVHUDSegmentedControl : public platform::SegmentedControl {
    Q_OBJECT

public:
    explicit CVHUDSegmentedControl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVHUDSegmentedControl() override;

    CVHUDSegmentedCell* hudCell() const { return static_cast<CVHUDSegmentedCell*>(cell()); }

    void awakeFromNib() override;
    // Shares the width out: floor(width / count) each, the rest to the last segment.
    void updateSegmentWidths();
    // The user chose a segment: it becomes the selection, and a binding of "selectedIndex" hears of it.
    void userDidSelectSegment(int segment);

    int selectedIndex() const { return selectedSegment(); }
    void setSelectedIndex(int index);

protected:
    const platform::KeyValueAccessors* accessors() const override;
    // The cell sends the action itself when a click ends on the segment it began in.
    void didTrackMouseUpInside() override {}
};
