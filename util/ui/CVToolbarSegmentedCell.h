#pragma once

#include "platform/ui/cell/SegmentedCell.h"

// The cell of a toolbar button with a menu: any click shows segment 0 pressed and pops the cell's menu up
// below the control; the segment comes up again when the menu closes.
class CVToolbarSegmentedCell : public platform::SegmentedCell {
public:
    CVToolbarSegmentedCell() = default;
    ~CVToolbarSegmentedCell() override;
    std::unique_ptr<platform::Cell> copy() const override;

    bool trackMouse(const platform::Event& event, const QRectF& cellFrame, platform::View* controlView,
                    bool untilMouseUp) override;
    void menuDidEnd();

    // Where the menu opens: 3 points below the frame's visual bottom-left corner, in the control view.
    static QPointF menuLocation(const QRectF& cellFrame, bool flipped);

protected:
    CVToolbarSegmentedCell(const CVToolbarSegmentedCell& other);

private:
    void stopObservingMenu();

    QPointer<platform::Menu> m_observedMenu;
};
