#pragma once

#include "platform/ui/cell/ImageCell.h"

// The image cell of the group inspector's icon view: the image fills the control view's bounds, drawn at
// high interpolation, with a focus ring around the bounds while the view is the first responder.
class CVGroupIconCell : public platform::ImageCell {
public:
    explicit CVGroupIconCell(const platform::Image& image = platform::Image());
    std::unique_ptr<platform::Cell> copy() const override;

    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

protected:
    CVGroupIconCell(const CVGroupIconCell& other) = default;
};
