/*
 * Runs one engine animation per target, from 0 to 1 under the key "frame", and derives both frame
 * and alpha from that progress. startAnimation counts the targets in m_pending; targetEnded counts
 * them down and reports at zero whether all finished. In blocking mode a local event loop spins
 * until then, so other events are handled meanwhile. The done callbacks reach this object through
 * a QPointer, as it may be gone by then.
 */
#include "platform/ui/animation/ViewAnimation.h"

#include "platform/ui/animation/AnimationEngine.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"

#include <QEventLoop>

namespace platform {

namespace {

QRectF frameOf(QWidget* widget)
{
    if (auto* view = qobject_cast<View*>(widget))
        return view->frame();
    if (auto* window = qobject_cast<Window*>(widget))
        return window->frame();
    return QRectF(widget->geometry());
}

void setFrameOf(QWidget* widget, const QRectF& frame)
{
    if (auto* view = qobject_cast<View*>(widget)) {
        const View::AnimationStep step(view);
        view->setFrame(frame);
    } else if (auto* window = qobject_cast<Window*>(widget)) {
        const Window::AnimationStep step(window);
        window->setFrame(frame, true);
    } else {
        widget->setGeometry(frame.toRect());
    }
}

void setAlphaOf(QWidget* widget, double alpha)
{
    if (auto* view = qobject_cast<View*>(widget)) {
        const View::AnimationStep step(view);
        view->setAlphaValue(alpha);
    } else if (auto* window = qobject_cast<Window*>(widget)) {
        const Window::AnimationStep step(window);
        window->setAlphaValue(alpha);
    } else {
        widget->setWindowOpacity(alpha);
    }
}

} // namespace

ViewAnimation::ViewAnimation(QList<Target> targets, QObject* parent)
    : QObject(parent)
    , m_targets(std::move(targets))
{
}

// Targets still running count down here, so their completion hears false before the object is
// gone.
ViewAnimation::~ViewAnimation() { stopAnimation(); }

void ViewAnimation::startAnimation()
{
    if (isAnimating())
        stopAnimation();
    m_allFinished = true;
    m_running.clear();
    QList<Target> targets;
    for (const Target& t : m_targets)
        if (t.target)
            targets.append(t);
    if (targets.isEmpty()) {
        // A copy is called, since the completion may replace itself or delete this object.
        if (auto completion = m_completion)
            completion(true);
        return;
    }
    // The full count stands before the first start, so an early end cannot complete the run. With
    // one widget listed twice, the second start ends the first: 2 falls to 1 and the result is
    // already false.
    m_pending = int(targets.size());
    QPointer<ViewAnimation> self(this);
    for (const Target& t : targets) {
        QWidget* widget = t.target;
        QPointer<QWidget> guard(widget);
        m_running.append(guard);
        const QRectF start = t.startFrame.value_or(frameOf(widget));
        const QRectF end = t.endFrame.value_or(start);
        const Effect effect = t.effect;
        if (auto* view = qobject_cast<View*>(widget)) {
            // The animator's keys would write the same origin, size and alpha; a window's "frame"
            // is replaced by animate below.
            AnimationEngine::stopAnimation(view, QStringLiteral("frameOrigin"));
            AnimationEngine::stopAnimation(view, QStringLiteral("frameSize"));
        }
        AnimationEngine::stopAnimation(widget, QStringLiteral("alphaValue"));
        if (t.startFrame)
            setFrameOf(widget, start);
        if (effect == Effect::FadeIn) {
            // Alpha goes to 0 before showing, or the target would flash at its old alpha.
            setAlphaOf(widget, 0);
            widget->setVisible(true);
        }
        auto apply = [guard, start, end, effect](const QVariant& value) {
            if (!guard)
                return;
            const double p = value.toDouble();
            // Linear in p: x from 100 to 300 at p 0.25 gives 150.
            if (start != end)
                setFrameOf(guard, QRectF(start.x() + (end.x() - start.x()) * p, start.y() + (end.y() - start.y()) * p,
                                         start.width() + (end.width() - start.width()) * p,
                                         start.height() + (end.height() - start.height()) * p));
            if (effect == Effect::FadeIn)
                setAlphaOf(guard, p);
            else if (effect == Effect::FadeOut)
                setAlphaOf(guard, 1 - p);
        };
        auto done = [self, guard, effect](bool finished) {
            if (finished && guard && effect == Effect::FadeOut) {
                // Hidden before alpha returns to 1, so it does not flash; cut short, the target
                // stays visible at the alpha reached.
                guard->setVisible(false);
                setAlphaOf(guard, 1);
            }
            if (self)
                self->targetEnded(finished);
        };
        AnimationEngine::animate(widget, QStringLiteral("frame"), 0.0, 1.0, m_duration, apply, done);
    }
    if (m_mode == BlockingMode::Blocking && self && isAnimating()) {
        QEventLoop loop;
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        // Refers to the loop on this stack frame, so it is cleared as soon as the loop has
        // returned.
        m_blockingQuit = [&loop] { loop.quit(); };
        loop.exec();
        if (self)
            m_blockingQuit = nullptr;
    }
}

void ViewAnimation::stopAnimation()
{
    // Worked from a copy, because each stop reaches targetEnded, which can clear m_running, and a
    // completion may start a new run.
    const QList<QPointer<QWidget>> running = m_running;
    m_running.clear();
    for (const QPointer<QWidget>& widget : running)
        if (widget)
            AnimationEngine::stopAnimation(widget, QStringLiteral("frame"));
}

void ViewAnimation::targetEnded(bool finished)
{
    if (m_pending <= 0)
        return;
    m_allFinished = m_allFinished && finished;
    if (--m_pending > 0)
        return;
    m_running.clear();
    if (m_blockingQuit)
        m_blockingQuit();
    if (auto completion = m_completion)
        completion(m_allFinished);
}

} // namespace platform
