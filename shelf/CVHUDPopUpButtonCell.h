#pragma once

#include "platform/ui/cell/PopUpButtonCell.h"

namespace platform {
class PopUpButton;
}

// The cell of the shelf's pop-up menus: a rounded bezel (radius 3) filled with a translucent white
// gradient and stroked in the HUD border colour, white arrows at its right end and a white title.
class CVHUDPopUpButtonCell : public platform::PopUpButtonCell {
public:
    explicit CVHUDPopUpButtonCell(bool pullsDown = false);
    std::unique_ptr<platform::Cell> copy() const override;

    // Gives a pop-up button this cell in place of its own, keeping its menu and selection.
    static void installIn(platform::PopUpButton* button);

    // The arrows tinted white, made on first use and kept.
    const platform::Image& whiteArrows() const;
    // Where the arrows go for a frame.
    QRectF arrowsRectForFrame(const QRectF& frame) const;
    QColor bezelStartColor() const;
    QColor bezelEndColor() const;

    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

protected:
    CVHUDPopUpButtonCell(const CVHUDPopUpButtonCell& other) = default;

private:
    mutable platform::Image m_whiteArrows;
};
