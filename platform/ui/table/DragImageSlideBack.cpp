/*
 * Slides an overlay label holding an image from one point to another with a property animation,
 * then closes it.
 */
#include "platform/ui/table/DragImageSlideBack.h"

#include "platform/ui/view/ScreenOverlay.h"

#include <QPixmap>
#include <QPropertyAnimation>

namespace platform {

DragImageSlideBack::DragImageSlideBack(const QImage& image)
    : QLabel(nullptr, ScreenOverlayFlags)
{
    makeScreenOverlay(*this);
    setPixmap(QPixmap::fromImage(image));
    resize(image.size());
}

DragImageSlideBack* DragImageSlideBack::start(const QImage& image, const QPoint& from, const QPoint& to)
{
    // No image means no label and a null result, which callers must allow for.
    if (image.isNull())
        return nullptr;
    auto* slide = new DragImageSlideBack(image);
    slide->move(from);
    slide->show();
    // The label is the animation's parent, so the animation cannot outlive the widget it moves.
    auto* animation = new QPropertyAnimation(slide, "pos", slide);
    animation->setDuration(DurationMsecs);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation, &QPropertyAnimation::finished, slide, &QWidget::close);
    animation->start();
    return slide;
}

} // namespace platform
