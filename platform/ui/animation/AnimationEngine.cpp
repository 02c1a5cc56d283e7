/*
 * Holds one table of running animations, keyed by target and property name, and drives each entry
 * with a QVariantAnimation. Every ending goes through end, which removes the entry, stops its
 * animation and then calls done; whether it arrives by completion, replacement, stopAnimation or
 * the target's destruction decides the finished flag. The table has no lock, so calls belong on
 * one thread.
 */
#include "platform/ui/animation/AnimationEngine.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <map>
#include <memory>
#include <utility>

namespace platform {

namespace {

struct Running {
    QPointer<QVariantAnimation> animation;
    QVariant to;
    AnimationEngine::Done done;
    // Cut when the animation ends, so a long-lived target does not gather one connection per past
    // animation.
    QMetaObject::Connection destroyed;
};

using Key = std::pair<const QObject*, QString>;

std::map<Key, Running>& running()
{
    static std::map<Key, Running> table;
    return table;
}

// Takes the entry out of the table before anything runs, so done can start a new animation of its key.
void end(const Key& key, bool finished)
{
    auto it = running().find(key);
    if (it == running().end())
        return;
    Running entry = std::move(it->second);
    running().erase(it);
    QObject::disconnect(entry.destroyed);
    if (entry.animation) {
        entry.animation->disconnect();
        entry.animation->stop();
        // Deleted later because end can be running inside this animation's own finished signal.
        entry.animation->deleteLater();
    }
    if (entry.done)
        entry.done(finished);
}

void endAllOf(const QObject* target)
{
    // Keys are collected first: end erases from the table and done may add to it, either of which
    // would upset the loop.
    std::vector<Key> keys;
    for (const auto& [key, entry] : running())
        if (key.first == target)
            keys.push_back(key);
    for (const Key& key : keys)
        end(key, false);
}

} // namespace

void AnimationEngine::animate(QObject* target, const QString& key, const QVariant& from, const QVariant& to,
                              double duration, Apply apply, Done done, const QList<QPair<double, QVariant>>& keyframes)
{
    const Key id(target, key);
    end(id, false);
    Running entry;
    entry.to = to;
    entry.done = std::move(done);
    entry.destroyed = QObject::connect(target, &QObject::destroyed, [target] { endAllOf(target); });
    auto* animation = new QVariantAnimation();
    animation->setStartValue(from);
    animation->setEndValue(to);
    // Times 0 and 1 are taken by from and to, so a keyframe on or beyond either is dropped.
    for (const auto& [time, value] : keyframes)
        if (time > 0.0 && time < 1.0)
            animation->setKeyValueAt(time, value);
    // Whole milliseconds: 0.25 seconds gives 250, a negative duration 0.
    animation->setDuration(std::max(0, int(duration * 1000)));
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    entry.animation = animation;
    end(id, false); // a done above may have started another
    running()[id] = std::move(entry);
    QObject::connect(animation, &QVariantAnimation::valueChanged, animation,
                     [apply](const QVariant& value) { apply(value); });
    QObject::connect(animation, &QVariantAnimation::finished, animation, [id, apply, to] {
        apply(to);
        end(id, true);
    });
    if (duration <= 0) {
        apply(to);
        // Deferred so that the caller has returned from animate before done runs.
        QTimer::singleShot(0, animation, [id] { end(id, true); });
        return;
    }
    animation->start();
}

void AnimationEngine::stopAnimation(QObject* target, const QString& key) { end(Key(target, key), false); }

bool AnimationEngine::isAnimating(const QObject* target, const QString& key)
{
    return running().count(Key(target, key)) != 0;
}

QVariant AnimationEngine::targetValue(const QObject* target, const QString& key)
{
    auto it = running().find(Key(target, key));
    return it == running().end() ? QVariant() : it->second.to;
}

int AnimationEngine::runningCount() { return int(running().size()); }

} // namespace platform
