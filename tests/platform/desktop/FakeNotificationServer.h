/*
 * Plays the desktop's notification service for tests. Notify stores its arguments as a Notice, and
 * notices() hands back a copy of the list; both hold the same mutex, so a test may read while
 * calls arrive on another thread. The signals let a test play the user's part by emitting them
 * itself.
 */
#pragma once

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace test {

// A notification service that records what it is asked to show.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notice {
        QString application;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    explicit FakeNotificationServer(const QStringList& capabilities)
        : m_capabilities(capabilities)
    {
    }

    QList<Notice> notices() const
    {
        QMutexLocker lock(&m_mutex);
        return m_notices;
    }

public Q_SLOTS:
    QStringList GetCapabilities() { return m_capabilities; }
    uint Notify(const QString& application, uint replaces, const QString& icon, const QString& summary,
        const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        QMutexLocker lock(&m_mutex);
        m_notices.append({ application, icon, summary, body, actions, hints, timeout });
        // The size is read after the append, so the first notice gets 101 and the second 102,
        // never 0.
        return uint(100 + m_notices.size());
    }
    // In the notification specification, reason 3 means closed by a CloseNotification call.
    void CloseNotification(uint identifier) { Q_EMIT NotificationClosed(identifier, 3); }

Q_SIGNALS:
    void ActionInvoked(uint identifier, const QString& actionKey);
    void NotificationClosed(uint identifier, uint reason);

private:
    mutable QMutex m_mutex;
    QStringList m_capabilities;
    QList<Notice> m_notices;
};

} // namespace test
