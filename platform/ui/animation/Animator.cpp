/*
 * Turns a property change into an animation from the present value to the requested one. Each
 * setter reads the current value and hands it to run, which joins the current AnimationContext
 * group, starts the AnimationEngine on the target and key, and tells the target's delegate. When
 * the engine reports the end, the delegate hears it first and the group's count falls after that.
 * Once the target is gone, the setters do nothing.
 */
#include "platform/ui/animation/Animator.h"

#include "platform/ui/animation/AnimationContext.h"
#include "platform/ui/animation/AnimationDelegate.h"
#include "platform/ui/animation/AnimationEngine.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"

namespace platform {

Animator::Animator(View* view)
    : m_target(view)
    , m_view(view)
{
}

Animator::Animator(Window* window)
    : m_target(window)
    , m_window(window)
{
}

void Animator::setFrame(const QRectF& frame)
{
    if (!m_target)
        return;
    // A window moves and resizes under one key, so both change in the same step; a view is split
    // into two animations.
    if (m_window) {
        run(QStringLiteral("frame"), m_window->frame(), frame);
        return;
    }
    setFrameOrigin(frame.topLeft());
    setFrameSize(frame.size());
}

void Animator::setFrameOrigin(const QPointF& origin)
{
    if (!m_target)
        return;
    if (m_window) {
        setFrame(QRectF(origin, m_window->frame().size()));
        return;
    }
    // ViewAnimation drives a view under "frame" and would go on overwriting the origin if left
    // running.
    AnimationEngine::stopAnimation(m_view, QStringLiteral("frame"));
    // An unchanged origin still counts while one is running: at x 40 on the way from 0 to 100,
    // asking for 40 must replace that animation, or the view would go on to 100.
    if (origin != m_view->frame().topLeft() || AnimationEngine::isAnimating(m_view, QStringLiteral("frameOrigin")))
        run(QStringLiteral("frameOrigin"), m_view->frame().topLeft(), origin);
}

void Animator::setFrameSize(const QSizeF& size)
{
    if (!m_target)
        return;
    if (m_window) {
        setFrame(QRectF(m_window->frame().topLeft(), size));
        return;
    }
    AnimationEngine::stopAnimation(m_view, QStringLiteral("frame"));
    if (size != m_view->frame().size() || AnimationEngine::isAnimating(m_view, QStringLiteral("frameSize")))
        run(QStringLiteral("frameSize"), m_view->frame().size(), size);
}

void Animator::setAlphaValue(double alpha)
{
    if (!m_target)
        return;
    run(QStringLiteral("alphaValue"), m_view ? m_view->alphaValue() : m_window->alphaValue(), alpha);
}

void Animator::setAlphaValue(double alpha, const QList<QPair<double, double>>& keyframes)
{
    if (!m_target)
        return;
    QList<QPair<double, QVariant>> frames;
    for (const auto& [time, value] : keyframes)
        frames.append({ time, value });
    run(QStringLiteral("alphaValue"), m_view ? m_view->alphaValue() : m_window->alphaValue(), alpha, frames);
}

void Animator::run(const QString& key, const QVariant& from, const QVariant& to,
                   const QList<QPair<double, QVariant>>& keyframes)
{
    QWidget* target = m_target;
    AnimationContext& context = AnimationContext::currentContext();
    auto left = context.joinGroup();
    QPointer<View> view(m_view);
    QPointer<Window> window(m_window);
    auto apply = [view, window, key](const QVariant& value) {
        if (view) {
            // A direct change of a key ends its animation, so the step object has to live across
            // the setter calls below.
            const View::AnimationStep step(view);
            if (key == QLatin1String("frameOrigin"))
                view->setFrameOrigin(value.toPointF());
            else if (key == QLatin1String("frameSize"))
                view->setFrameSize(value.toSizeF());
            else
                view->setAlphaValue(value.toDouble());
        } else if (window) {
            const Window::AnimationStep step(window);
            if (key == QLatin1String("frame"))
                window->setFrame(value.toRectF(), true);
            else
                window->setAlphaValue(value.toDouble());
        }
    };
    auto delegateOf = [view, window]() -> AnimationDelegate* {
        return view ? view->animationDelegate() : window ? window->animationDelegate() : nullptr;
    };
    // animate ends a running animation of the same key first, so its animationDidStop comes before
    // the animationDidStart below.
    AnimationEngine::animate(target, key, from, to, context.duration(), apply,
                             [target, key, delegateOf, left](bool finished) {
                                 if (AnimationDelegate* delegate = delegateOf())
                                     delegate->animationDidStop(target, key, finished);
                                 left();
                             },
                             keyframes);
    if (AnimationDelegate* delegate = delegateOf())
        delegate->animationDidStart(target, key);
}

} // namespace platform
