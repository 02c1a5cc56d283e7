#pragma once

#include "platform/ui/cell/ButtonCell.h"

// The cell of the shelf's push buttons: a pill-shaped bezel filled with a translucent white gradient and
// stroked in the HUD border colour, half faded while disabled; white titles.
class CVHUDButtonCell : public platform::ButtonCell {
public:
    explicit CVHUDButtonCell(const QString& title = QString());
    std::unique_ptr<platform::Cell> copy() const override;

    // The gradient's two colours and the stroke colour for the cell's state now.
    QColor bezelStartColor() const;
    QColor bezelEndColor() const;
    QColor bezelStrokeColor() const;

    void drawBezelWithFrame(const QRectF& frame, platform::View* controlView) override;

protected:
    CVHUDButtonCell(const CVHUDButtonCell& other) = default;
};
