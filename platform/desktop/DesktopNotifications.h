#pragma once

#include "platform/core/Error.h"
#include "platform/desktop/DesktopNotification.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

namespace platform {

// Desktop notifications through the org.freedesktop.Notifications service of the session bus.
//
// The program registers its application name and the names of its notices, with those on by default;
// a notice under a name that is not on is not posted. Buttons are sent only when the service says it
// shows actions. actionInvoked() and closed() report only notices this object posted, and only
// signals from the service's owner on the bus. Calls wait at most two seconds for the service, so a
// missing or hung service never stalls the program longer.
class DesktopNotifications : public QObject, protected QDBusContext {
    Q_OBJECT

public:
    static inline const QString ErrorDomain = QStringLiteral("NSCocoaErrorDomain");
    static inline const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString ObjectPath = QStringLiteral("/org/freedesktop/Notifications");
    enum ErrorCode { ServiceUnavailable = 1, NameNotEnabled = 2 };

    explicit DesktopNotifications(
        const QDBusConnection& bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    const QString& applicationName() const { return m_applicationName; }
    void setApplicationName(const QString& name) { m_applicationName = name; }

    // allNames in their order; enabledNames are posted (all of allNames when empty). Without a
    // registration every name is posted.
    void setRegistration(const QStringList& allNames, const QStringList& enabledNames = {});
    QStringList registeredNames() const { return m_names; }
    bool isNameEnabled(const QString& name) const;

    // Whether a notification service runs on the bus.
    bool isAvailable() const;
    // What the service offers ("actions", "body", ...); empty when there is none.
    QStringList capabilities() const;

    // The service's identifier of the notice; nullopt with an error when it was not shown.
    std::optional<uint> post(const DesktopNotification& notification, Error* error = nullptr);
    bool close(uint identifier);

Q_SIGNALS:
    void actionInvoked(uint identifier, const QString& actionKey);
    void closed(uint identifier, uint reason);

private Q_SLOTS:
    void serviceActionInvoked(uint identifier, const QString& actionKey);
    void serviceNotificationClosed(uint identifier, uint reason);

private:
    // Whether the signal being delivered comes from the service's present owner on the bus.
    bool signalComesFromService() const;

    QDBusConnection m_bus;
    QString m_applicationName;
    QStringList m_names;
    QSet<QString> m_enabled;
    QSet<uint> m_posted;
};

} // namespace platform
