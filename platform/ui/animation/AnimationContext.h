#pragma once

#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Groups the changes made through animators: every animation started inside a group takes the group's
// duration, and the group's completion runs once, after the last of them has ended (finished or not), or on
// the next pass of the event loop when the group started none. Groups nest; outside any group an animator
// uses the default duration of 0.25 seconds.
class AnimationContext {
public:
    static constexpr double DefaultDuration = 0.25;

    static void beginGrouping();
    static void endGrouping();
    static AnimationContext& currentContext();
    // One group around changes, with duration and completion.
    static void runAnimationGroup(double duration, const std::function<void()>& changes,
                                  std::function<void()> completion = {});

    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    void setCompletionHandler(std::function<void()> completion);

    // Used by animators: a new animation of the current group starts, and hands back what to call at its end.
    std::function<void()> joinGroup();

private:
    struct Group;
    double m_duration = DefaultDuration;
    std::shared_ptr<Group> m_group;
};

} // namespace platform
