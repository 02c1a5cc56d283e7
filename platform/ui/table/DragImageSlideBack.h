#pragma once

#include <QImage>
#include <QLabel>
#include <QPoint>

namespace platform {

// The image of a refused drag gliding back from where it was let go to where the drag began (screen
// coordinates of the image's top left). It shows above everything, ignores the mouse, and deletes
// itself when it arrives.
class DragImageSlideBack final : public QLabel {
    Q_OBJECT

public:
    static constexpr int DurationMsecs = 150;
    static DragImageSlideBack* start(const QImage& image, const QPoint& from, const QPoint& to);

private:
    explicit DragImageSlideBack(const QImage& image);
};

} // namespace platform
