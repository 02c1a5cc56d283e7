#pragma once

#include "platform/ui/control/SegmentedControl.h"
#include "util/ui/CVResizingSegmentedCell.h"

// A segmented control whose segments always share its width equally (the last takes what is left over)
// and that selects a segment only when a click ends inside it.
//
// The width is shared out again at every frame change.
class CVResizingSegmentedControl : public platform::SegmentedControl {
    Q_OBJECT

public:
    explicit CVResizingSegmentedControl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~CVResizingSegmentedControl() override;

    CVResizingSegmentedCell* resizingCell() const { return static_cast<CVResizingSegmentedCell*>(cell()); }

    void awakeFromNib() override;
    // Shares the width out again.
    void viewGeometryDidChange();
    void drawRect(const QRectF& dirtyRect) override;
};
