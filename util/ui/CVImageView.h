#pragma once

#include "platform/ui/control/ImageView.h"
#include "util/ui/CVImageCell.h"

// An image view on a CVImageCell; never opaque, so what lies behind shows around the image.
class CVImageView : public platform::ImageView {
    Q_OBJECT

public:
    explicit CVImageView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    bool isOpaque() const override { return false; }
};
