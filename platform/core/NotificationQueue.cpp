/*
 * Collects notifications and posts them to the centre in one batch from a queued call to the
 * dispatcher. Enqueuing coalesces against what is waiting and schedules at most one pass at a
 * time; flush then takes the whole list. There is no locking, so a queue must be used on its own
 * thread.
 */
#include "platform/core/NotificationQueue.h"

#include "platform/core/NotificationCenter.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

#include <memory>

namespace platform {

// Lives on the queue's thread; a queued call to it is one pass of that thread's event loop.
class NotificationQueue::Dispatcher : public QObject {
public:
    explicit Dispatcher(NotificationQueue* queue)
        : m_queue(queue)
    {
    }
    NotificationQueue* m_queue;
};

NotificationQueue::NotificationQueue(NotificationCenter& center)
    : m_center(center)
    , m_dispatcher(new Dispatcher(this))
{
}

NotificationQueue::~NotificationQueue()
{
    // Qt discards calls still queued for a destroyed object, so a scheduled flush cannot reach a
    // queue that is gone; notifications still waiting are dropped unposted.
    delete m_dispatcher;
}

NotificationQueue& NotificationQueue::defaultQueue()
{
    thread_local std::unique_ptr<NotificationQueue> queue;
    if (!queue)
        queue = std::make_unique<NotificationQueue>(NotificationCenter::defaultCenter());
    return *queue;
}

// With two notifications of the same name but different objects, CoalescingOnName matches, while
// both flags together do not.
bool NotificationQueue::matches(const Notification& a, const Notification& b, int coalesceMask)
{
    if (coalesceMask == NoCoalescing)
        return false;
    if ((coalesceMask & CoalescingOnName) && a.name != b.name)
        return false;
    if ((coalesceMask & CoalescingOnSender) && a.object != b.object)
        return false;
    return true;
}

void NotificationQueue::enqueueNotification(const Notification& notification, PostingStyle style, int coalesceMask)
{
    if (coalesceMask != NoCoalescing) {
        for (const Notification& waiting : std::as_const(m_pending))
            if (matches(waiting, notification, coalesceMask)) {
                // The waiting notification keeps its place and its userInfo, and the new one is
                // dropped. With Now, the waiting matches go instead and the new one is posted at
                // once. The return is needed because the removal invalidates the loop over
                // m_pending.
                if (style == PostingStyle::Now) {
                    dequeueNotificationsMatching(notification, coalesceMask);
                    m_center.postNotification(notification);
                }
                return;
            }
    }
    if (style == PostingStyle::Now) {
        m_center.postNotification(notification);
        return;
    }
    m_pending.append(notification);
    schedule();
}

void NotificationQueue::dequeueNotificationsMatching(const Notification& notification, int coalesceMask)
{
    m_pending.removeIf([&](const Notification& waiting) {
        // matches answers false without coalescing, so that case compares both name and object
        // here.
        return coalesceMask == NoCoalescing ? waiting.name == notification.name && waiting.object == notification.object
                                            : matches(waiting, notification, coalesceMask);
    });
}

void NotificationQueue::schedule()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        m_dispatcher, [this] { flush(); }, Qt::QueuedConnection);
}

void NotificationQueue::flush()
{
    // Cleared before posting, so a notification queued by a handler schedules a further pass
    // instead of being left waiting.
    m_scheduled = false;
    QList<Notification> batch;
    batch.swap(m_pending);
    for (const Notification& notification : std::as_const(batch))
        m_center.postNotification(notification);
}

} // namespace platform
