#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace platform {

class View;
class Window;

// The animating stand-in of a view or window (view->animator()): what is set through it moves there over
// the current animation group's duration (AnimationContext). A view's origin and size animate apart, as
// "frameOrigin" and "frameSize"; a window's frame as "frame"; both have "alphaValue". The target's
// animation delegate hears each animation start and stop.
class Animator {
public:
    explicit Animator(View* view);
    explicit Animator(Window* window);

    void setFrame(const QRectF& frame);
    void setFrameOrigin(const QPointF& origin);
    void setFrameSize(const QSizeF& size);
    void setAlphaValue(double alpha);
    // Through keyframes: pairs of a time between 0 and 1 and the alpha then, ending at alpha. From 0 to 1
    // with {0.8, 0}, the target shows only in the last fifth of the time.
    void setAlphaValue(double alpha, const QList<QPair<double, double>>& keyframes);

private:
    void run(const QString& key, const QVariant& from, const QVariant& to,
             const QList<QPair<double, QVariant>>& keyframes = {});

    QPointer<QWidget> m_target;
    View* m_view = nullptr;
    Window* m_window = nullptr;
};

} // namespace platform
