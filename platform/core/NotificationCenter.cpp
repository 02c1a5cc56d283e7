/*
 * Keeps the registrations in one mutex-guarded list and delivers from a snapshot of it. A post
 * collects the matching registrations under the lock, then calls their handlers without it, so a
 * handler may add, remove or post without deadlocking. Removal both erases a registration and
 * clears its alive flag, which is how a post already under way learns of it.
 */
#include "platform/core/NotificationCenter.h"

#include <atomic>

namespace platform {

struct NotificationCenter::Registration {
    quint64 id = 0;
    const void* observer = nullptr;
    QString name;
    const Object* object = nullptr;
    Handler handler;
    // Cleared under the lock but read by postNotification outside it, hence atomic.
    std::atomic<bool> alive { true };
};

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

quint64 NotificationCenter::addObserver(const void* observer, const QString& name, const Object* object,
                                        Handler handler)
{
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->name = name;
    registration->object = object;
    registration->handler = std::move(handler);
    std::lock_guard lock(m_mutex);
    // Numbering and appending under one lock keeps the list, and so the delivery order, in id
    // order.
    registration->id = m_nextId++;
    m_registrations.push_back(registration);
    return registration->id;
}

void NotificationCenter::removeObserver(const void* observer)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_registrations, [&](const std::shared_ptr<Registration>& registration) {
        if (registration->observer != observer)
            return false;
        registration->alive = false;
        return true;
    });
}

void NotificationCenter::removeObserver(const void* observer, const QString& name, const Object* object)
{
    // Removing name "A" with a null object drops the observer's "A" registrations for every
    // object, but keeps one it made with an empty name.
    std::lock_guard lock(m_mutex);
    std::erase_if(m_registrations, [&](const std::shared_ptr<Registration>& registration) {
        if (registration->observer != observer)
            return false;
        if (!name.isEmpty() && registration->name != name)
            return false;
        if (object && registration->object != object)
            return false;
        registration->alive = false;
        return true;
    });
}

void NotificationCenter::removeObserverWithId(quint64 id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_registrations, [&](const std::shared_ptr<Registration>& registration) {
        if (registration->id != id)
            return false;
        registration->alive = false;
        return true;
    });
}

void NotificationCenter::postNotification(const Notification& notification)
{
    // Shared ownership keeps a handler alive while it runs, even if it removes its own
    // registration.
    std::vector<std::shared_ptr<Registration>> matching;
    {
        std::lock_guard lock(m_mutex);
        for (const auto& registration : m_registrations) {
            if (!registration->name.isEmpty() && registration->name != notification.name)
                continue;
            // A registration for a particular object does not match a post whose object is null.
            if (registration->object && registration->object != notification.object)
                continue;
            matching.push_back(registration);
        }
    }
    for (const auto& registration : matching)
        if (registration->alive)
            registration->handler(notification);
}

void NotificationCenter::postNotificationName(const QString& name, Object* object, const QVariantMap& userInfo)
{
    postNotification(Notification { name, object, userInfo });
}

} // namespace platform
