#pragma once

#include "platform/ui/cell/ButtonCell.h"

// The cell of a rollover button: a menu-item-like highlight band while the mouse is over it in the key
// window (or while asked to), with the image at the left and the title beside it.
class CVRolloverButtonCell : public platform::ButtonCell {
public:
    explicit CVRolloverButtonCell(const QString& title = QString());
    std::unique_ptr<platform::Cell> copy() const override;

    bool drawHighlight() const { return m_drawHighlight; }
    void setDrawHighlight(bool flag) { m_drawHighlight = flag; }

    // Whether the band is drawn in a frame now.
    bool showsBand(const QRectF& frame, platform::View* controlView) const;
    void drawInteriorWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

protected:
    CVRolloverButtonCell(const CVRolloverButtonCell& other) = default;

private:
    bool m_drawHighlight = false;
};
