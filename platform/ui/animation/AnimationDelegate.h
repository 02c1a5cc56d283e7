#pragma once

#include <QString>

class QObject;

namespace platform {

// Hears the animations of a view or window by key ("frameOrigin", "frameSize", "frame", "alphaValue"):
// each that starts, and each that stops, finished or not (taken over by a newer change of the same key,
// or its target went away).
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(QObject* target, const QString& key) {}
    virtual void animationDidStop(QObject* target, const QString& key, bool finished) {}
};

} // namespace platform
