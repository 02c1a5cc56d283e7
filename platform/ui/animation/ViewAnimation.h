#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

namespace platform {

// Moves, resizes and fades views and windows together over one duration. Each target goes from its start
// frame (its current frame when none is given) to its end frame; a fade-in shows the target from alpha 0,
// a fade-out takes it to 0 and then hides it (its alpha back at 1). A blocking animation returns from
// startAnimation when it has ended; a non-blocking one runs on the main event loop. A newer animation of a
// target (another view animation, or its animator) takes that target over; the completion runs once, with
// finished false when a target was taken over, went away or the animation was stopped.
class ViewAnimation : public QObject {
    Q_OBJECT

public:
    enum class Effect { None, FadeIn, FadeOut };
    enum class BlockingMode { Blocking, Nonblocking };
    struct Target {
        QWidget* target = nullptr; // a View or a Window
        std::optional<QRectF> startFrame;
        std::optional<QRectF> endFrame;
        Effect effect = Effect::None;
    };

    explicit ViewAnimation(QList<Target> targets = {}, QObject* parent = nullptr);
    ~ViewAnimation() override;

    void setTargets(QList<Target> targets) { m_targets = std::move(targets); }
    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    BlockingMode animationBlockingMode() const { return m_mode; }
    void setAnimationBlockingMode(BlockingMode mode) { m_mode = mode; }
    void setCompletion(std::function<void(bool finished)> completion) { m_completion = std::move(completion); }

    void startAnimation();
    // Ends it where it is now; the completion runs unfinished.
    void stopAnimation();
    bool isAnimating() const { return m_pending > 0; }

private:
    void targetEnded(bool finished);

    QList<Target> m_targets;
    QList<QPointer<QWidget>> m_running;
    double m_duration = 0.5;
    BlockingMode m_mode = BlockingMode::Blocking;
    std::function<void(bool)> m_completion;
    std::function<void()> m_blockingQuit;
    int m_pending = 0;
    bool m_allFinished = true;
};

} // namespace platform
