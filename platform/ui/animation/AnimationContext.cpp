/*
 * Keeps a stack of animation groups and counts each group's unfinished animations, so that its
 * completion runs when the last one has ended. Animators join the group on top of the stack, and
 * the closure they get back shares ownership of the Group, which therefore outlives its stack
 * entry. Every beginGrouping needs its own endGrouping.
 */
#include "platform/ui/animation/AnimationContext.h"

#include <QCoreApplication>
#include <QTimer>

namespace platform {

// What a group waits for: the animations still running and whether the group is still open.
struct AnimationContext::Group {
    int pending = 0;
    bool open = true;
    std::function<void()> completion;

    static void finishIfDone(const std::shared_ptr<Group>& group)
    {
        // A count of zero means nothing while the group is open: one animation may end before the
        // next has joined.
        if (group->open || group->pending > 0 || !group->completion)
            return;
        // Emptied before the call, so a completion that leads back here cannot run twice.
        auto completion = std::move(group->completion);
        group->completion = nullptr;
        completion();
    }
};

namespace {

std::vector<AnimationContext>& stack()
{
    // The bottom entry has no Group and is not popped, so back() is valid outside any group.
    static std::vector<AnimationContext> contexts(1);
    return contexts;
}

} // namespace

void AnimationContext::beginGrouping()
{
    AnimationContext context;
    context.m_duration = currentContext().m_duration;
    context.m_group = std::make_shared<Group>();
    stack().push_back(std::move(context));
}

void AnimationContext::endGrouping()
{
    if (stack().size() <= 1)
        return;
    std::shared_ptr<Group> group = stack().back().m_group;
    stack().pop_back();
    group->open = false;
    if (group->pending == 0) {
        // Nothing animated: the completion still comes, as it would after an animation, not inside the call.
        QTimer::singleShot(0, QCoreApplication::instance(), [group] { Group::finishIfDone(group); });
        return;
    }
    Group::finishIfDone(group);
}

// beginGrouping may reallocate the stack, so the reference must not be held across it.
AnimationContext& AnimationContext::currentContext() { return stack().back(); }

void AnimationContext::runAnimationGroup(double duration, const std::function<void()>& changes,
                                         std::function<void()> completion)
{
    beginGrouping();
    currentContext().setDuration(duration);
    currentContext().setCompletionHandler(std::move(completion));
    if (changes)
        changes();
    endGrouping();
}

void AnimationContext::setCompletionHandler(std::function<void()> completion)
{
    if (m_group)
        m_group->completion = std::move(completion);
}

std::function<void()> AnimationContext::joinGroup()
{
    if (!m_group)
        return [] {};
    std::shared_ptr<Group> group = m_group;
    ++group->pending;
    return [group] {
        --group->pending;
        Group::finishIfDone(group);
    };
}

} // namespace platform
