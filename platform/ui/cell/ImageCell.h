#pragma once

#include "platform/ui/cell/Cell.h"

namespace platform {

// A cell that shows an image, scaled and aligned in its frame, with an optional frame style.
class ImageCell : public Cell {
public:
    enum class ImageScaling { ProportionallyDown = 0, AxesIndependently = 1, None = 2, ProportionallyUpOrDown = 3 };
    enum class ImageAlignment { Center = 0, Top = 1, TopLeft = 2, TopRight = 3, Left = 4, Bottom = 5, BottomLeft = 6, BottomRight = 7, Right = 8 };
    enum class FrameStyle { None = 0, Photo = 1, GrayBezel = 2, Groove = 3, Button = 4 };

    explicit ImageCell(const Image& image = Image());
    std::unique_ptr<Cell> copy() const override;

    ImageScaling imageScaling() const { return m_scaling; }
    void setImageScaling(ImageScaling scaling) { m_scaling = scaling; }
    ImageAlignment imageAlignment() const { return m_alignment; }
    void setImageAlignment(ImageAlignment alignment) { m_alignment = alignment; }
    FrameStyle imageFrameStyle() const { return m_frameStyle; }
    void setImageFrameStyle(FrameStyle style) { m_frameStyle = style; }

    // Where the image is drawn in a frame (in a flipped or unflipped view).
    QRectF imageFrameInRect(const QRectF& rect, bool flipped) const;
    QRectF drawingRectForBounds(const QRectF& bounds) const override;
    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, View* controlView) override;
    void drawInteriorWithFrame(const QRectF& cellFrame, View* controlView) override;

protected:
    ImageCell(const ImageCell& other) = default;

private:
    ImageScaling m_scaling = ImageScaling::ProportionallyDown;
    ImageAlignment m_alignment = ImageAlignment::Center;
    FrameStyle m_frameStyle = FrameStyle::None;
};

} // namespace platform
