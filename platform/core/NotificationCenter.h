#pragma once

#include "platform/core/Notification.h"

#include <QHash>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Observers register by name and optional object; posting is synchronous on the posting thread, in
// order of registration. Registration and removal are safe from any thread. An observer removed while a
// notification is being delivered (by an earlier observer, say) is not called for it.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    // An empty name matches every name; a null object every object. Answers the registration's id.
    quint64 addObserver(const void* observer, const QString& name, const Object* object, Handler handler);
    void removeObserver(const void* observer);
    void removeObserver(const void* observer, const QString& name, const Object* object = nullptr);
    void removeObserverWithId(quint64 id);

    void postNotification(const Notification& notification);
    void postNotificationName(const QString& name, Object* object = nullptr, const QVariantMap& userInfo = {});

private:
    struct Registration;
    std::mutex m_mutex;
    std::vector<std::shared_ptr<Registration>> m_registrations;
    quint64 m_nextId = 1;
};

} // namespace platform
