#pragma once

#include "platform/ui/control/SegmentedControl.h"
#include "util/ui/CVToolbarSegmentedCell.h"

// A segmented control used as a toolbar button with a menu (CVToolbarSegmentedCell).
//
// It pops its cell's menu under the control and holds segment 0 down until the menu closes.
class CVToolbarSegmentedControl : public platform::SegmentedControl {
    Q_OBJECT

public:
    explicit CVToolbarSegmentedControl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    CVToolbarSegmentedCell* toolbarCell() const { return static_cast<CVToolbarSegmentedCell*>(cell()); }
    void setMenu(platform::Menu* menu) override;
};
