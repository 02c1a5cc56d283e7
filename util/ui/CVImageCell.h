#pragma once

#include "platform/ui/cell/ImageCell.h"

// An image cell without a frame that shows its image fitted into the frame (aspect kept, never enlarged)
// and centred, interpolating at high quality except while its view is resized live.
class CVImageCell : public platform::ImageCell {
public:
    explicit CVImageCell(const platform::Image& image = platform::Image());
    std::unique_ptr<platform::Cell> copy() const override;

    QRectF imageFrameInRect(const QRectF& rect) const;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

    // A size fitted into a maximum size, aspect kept, never enlarged.
    static QSizeF sizeFittedInSize(const QSizeF& size, const QSizeF& maxSize);

protected:
    CVImageCell(const CVImageCell& other) = default;
};
