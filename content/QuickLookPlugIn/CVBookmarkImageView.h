#pragma once

#include "platform/ui/control/ImageView.h"

// An image view that sends its action when it is double-clicked: the mouse goes down and up inside it
// with a click count of 2. A single click does nothing, nor does a double click whose mouse-up lands
// outside, and the image cannot be dragged out. Other buttons go to the image view.
class CVBookmarkImageView : public platform::ImageView {
    Q_OBJECT

public:
    explicit CVBookmarkImageView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    void mouseDown(const platform::Event& event) override;
};
