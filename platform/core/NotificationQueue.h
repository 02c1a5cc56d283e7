#pragma once

#include "platform/core/Notification.h"

#include <QList>

namespace platform {

class NotificationCenter;

// Notifications to be posted later on the thread that queued them. Queued ones are delivered together at
// the next pass of that thread's event loop; those queued while a delivery runs wait for the pass after.
// A notification that matches one already waiting (by name, by object, or both, as the coalescing mask
// says) is dropped, so each event is posted once per pass.
class NotificationQueue {
public:
    enum class PostingStyle { WhenIdle = 1, ASAP = 2, Now = 3 };
    enum Coalescing { NoCoalescing = 0, CoalescingOnName = 1, CoalescingOnSender = 2 };

    explicit NotificationQueue(NotificationCenter& center);
    ~NotificationQueue();
    NotificationQueue(const NotificationQueue&) = delete;
    NotificationQueue& operator=(const NotificationQueue&) = delete;

    // The queue of the calling thread, posting to the default centre.
    static NotificationQueue& defaultQueue();

    void enqueueNotification(const Notification& notification, PostingStyle style,
                             int coalesceMask = CoalescingOnName | CoalescingOnSender);
    void dequeueNotificationsMatching(const Notification& notification, int coalesceMask);

    // Posts whatever is waiting now (the event-loop pass calls this).
    void flush();
    qsizetype pendingCount() const { return m_pending.size(); }

private:
    static bool matches(const Notification& a, const Notification& b, int coalesceMask);
    void schedule();

    NotificationCenter& m_center;
    QList<Notification> m_pending;
    bool m_scheduled = false;
    class Dispatcher;
    Dispatcher* m_dispatcher;
};

} // namespace platform
