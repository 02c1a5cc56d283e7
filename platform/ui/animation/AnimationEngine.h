#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform {

// Runs the kit's property animations on the main thread: one per target and key. A new animation of a
// key, or stopAnimation, ends the running one unfinished; a target that goes away ends all of its own
// unfinished, applying nothing more. Whatever happens, each animation's done runs exactly once.
//
// The keys are "frameOrigin", "frameSize", "frame" and "alphaValue"; a direct change of a key also ends its
// running animation. A view's or window's animator() animates what is set through it over the current
// AnimationContext group's duration (0.25 s outside a group); ViewAnimation moves and fades several targets
// (blocking or not); Window::setFrame(frame, display, true) returns when the window has arrived.
class AnimationEngine {
public:
    using Apply = std::function<void(const QVariant& value)>;
    using Done = std::function<void(bool finished)>;

    // Moves from from to to over duration seconds (ease in, ease out), applying each step; a duration of
    // zero or less applies to at once and ends finished on the next pass of the event loop.
    // Keyframes (times from 0 to 1 with their values) between from and to replace the straight path.
    static void animate(QObject* target, const QString& key, const QVariant& from, const QVariant& to, double duration,
                        Apply apply, Done done, const QList<QPair<double, QVariant>>& keyframes = {});
    static void stopAnimation(QObject* target, const QString& key);
    static bool isAnimating(const QObject* target, const QString& key);
    // The value an animation of the key is heading for, or null when none runs.
    static QVariant targetValue(const QObject* target, const QString& key);
    // The number of animations running now, of every target.
    static int runningCount();
};

} // namespace platform
