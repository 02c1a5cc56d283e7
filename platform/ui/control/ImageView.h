#pragma once

#include "platform/ui/cell/ImageCell.h"
#include "platform/ui/control/Control.h"

namespace platform {

// A control that shows an image through an image cell. An editable one takes images from the general
// pasteboard (paste:) and gives them up (cut:, delete:), sending its action after each change; any one
// copies its image (copy:).
class ImageView : public Control {
    Q_OBJECT

public:
    explicit ImageView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    ImageCell* imageCell() const { return static_cast<ImageCell*>(cell()); }
    Image image() const { return cell()->image(); }
    void setImage(const Image& image);
    ImageCell::ImageScaling imageScaling() const { return imageCell()->imageScaling(); }
    void setImageScaling(ImageCell::ImageScaling scaling);
    ImageCell::ImageAlignment imageAlignment() const { return imageCell()->imageAlignment(); }
    void setImageAlignment(ImageCell::ImageAlignment alignment);
    ImageCell::FrameStyle imageFrameStyle() const { return imageCell()->imageFrameStyle(); }
    void setImageFrameStyle(ImageCell::FrameStyle style);
    bool isEditable() const { return cell()->isEditable(); }
    void setEditable(bool editable) { cell()->setEditable(editable); }

    Q_INVOKABLE void copy(QObject* sender);
    Q_INVOKABLE void cut(QObject* sender);
    Q_INVOKABLE void paste(QObject* sender);
    Q_INVOKABLE void delete_(QObject* sender);
    void keyDown(const Event& event) override;

protected:
    ImageView(std::unique_ptr<ImageCell> cell, const QRectF& frame, QWidget* parent);
    const KeyValueAccessors* accessors() const override;
};

} // namespace platform
