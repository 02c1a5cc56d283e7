/*
 * Posts notices to the desktop's notification service over D-Bus and passes its signals on as Qt
 * signals. A post goes through the name filter, the availability check and the capability query
 * before the blocking Notify call; the identifier in the reply is then kept in a set. That set
 * ties the rest together: closing and both incoming signals act only on identifiers in it, and the
 * service's closed signal takes them out.
 */
#include "platform/desktop/DesktopNotifications.h"

#include "platform/core/LocalizedString.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

namespace platform {

namespace {

// Applies to each call separately, so post(), which makes two, can wait about four seconds on a
// service that does not answer.
constexpr int CallTimeoutMs = 2000;
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

QDBusMessage method(const QString& name)
{
    return QDBusMessage::createMethodCall(
        DesktopNotifications::ServiceName, DesktopNotifications::ObjectPath, Interface, name);
}

// Maps the five priorities onto the three urgency levels of the protocol: -2 and -1 give 0 (low),
// 0 and 1 give 1 (normal), 2 gives 2 (critical).
uchar urgency(int priority)
{
    if (priority < 0)
        return 0;
    return priority >= 2 ? 2 : 1;
}

} // namespace

DesktopNotifications::DesktopNotifications(const QDBusConnection& bus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
{
    // Signals are taken from any sender and the sender checked against the name's owner when one
    // arrives: the connection's own record of who owns a name lags behind a service that restarts,
    // and would drop the new owner's signals until it caught up.
    m_bus.connect(QString(), ObjectPath, Interface, QStringLiteral("ActionInvoked"), this,
        SLOT(serviceActionInvoked(uint, QString)));
    m_bus.connect(QString(), ObjectPath, Interface, QStringLiteral("NotificationClosed"), this,
        SLOT(serviceNotificationClosed(uint, uint)));
}

// An empty enabledNames turns on all names, not none.
void DesktopNotifications::setRegistration(const QStringList& allNames, const QStringList& enabledNames)
{
    m_names = allNames;
    const QStringList& on = enabledNames.isEmpty() ? allNames : enabledNames;
    m_enabled = QSet<QString>(on.cbegin(), on.cend());
}

bool DesktopNotifications::isNameEnabled(const QString& name) const
{
    // Without registered names there is no filter, and every name passes.
    return m_names.isEmpty() || m_enabled.contains(name);
}

bool DesktopNotifications::isAvailable() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    const QDBusReply<bool> owned = m_bus.interface()->isServiceRegistered(ServiceName);
    return owned.isValid() && owned.value();
}

// An empty list stands for no service, a failed call or a service that offers nothing; post()
// therefore checks availability separately.
QStringList DesktopNotifications::capabilities() const
{
    if (!isAvailable())
        return {};
    const QDBusMessage reply
        = m_bus.call(method(QStringLiteral("GetCapabilities")), QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().toStringList();
}

std::optional<uint> DesktopNotifications::post(const DesktopNotification& notification, Error* error)
{
    if (!isNameEnabled(notification.name)) {
        setError(error,
            Error::make(ErrorDomain, NameNotEnabled,
                localizedString(QStringLiteral("Notifications of this kind are turned off."))));
        return std::nullopt;
    }
    const QStringList offered = capabilities();
    if (!isAvailable()) {
        setError(error,
            Error::make(ErrorDomain, ServiceUnavailable,
                localizedString(QStringLiteral("No notification service is running."))));
        return std::nullopt;
    }
    QStringList actions;
    if (offered.contains(QStringLiteral("actions"))) {
        // The protocol takes actions as one flat list in which keys and labels alternate.
        for (const auto& action : notification.actions)
            actions << action.first << action.second;
    }
    QVariantMap hints;
    // The hint has to travel as a D-Bus byte, which is why urgency() returns uchar; an int would
    // be sent as another type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgency(notification.priority)));
    if (!notification.name.isEmpty())
        hints.insert(QStringLiteral("category"), QString(QStringLiteral("x-corvale.") + notification.name));
    if (notification.sticky)
        hints.insert(QStringLiteral("resident"), true);

    QDBusMessage call = method(QStringLiteral("Notify"));
    // The zero after the application name asks for a new notice instead of replacing one. The last
    // argument is the expiry: 0 means it does not expire, -1 leaves the time to the service.
    call << m_applicationName << uint(0) << notification.iconName << notification.title
         << notification.description << actions << hints << int(notification.sticky ? 0 : -1);
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, CallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        setError(error,
            Error::make(ErrorDomain, ServiceUnavailable,
                localizedString(QStringLiteral("The notification could not be shown.")),
                reply.errorMessage()));
        return std::nullopt;
    }
    const uint identifier = reply.arguments().constFirst().toUInt();
    // Must be recorded before signals for this notice are handled, since the slots ignore unknown
    // identifiers.
    m_posted.insert(identifier);
    return identifier;
}

// The identifier stays in the set here; it is removed when the service reports the notice closed.
bool DesktopNotifications::close(uint identifier)
{
    if (!m_posted.contains(identifier))
        return false;
    QDBusMessage call = method(QStringLiteral("CloseNotification"));
    call << identifier;
    return m_bus.call(call, QDBus::Block, CallTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

bool DesktopNotifications::signalComesFromService() const
{
    if (!calledFromDBus() || !m_bus.interface())
        return false;
    const QDBusReply<QString> owner = m_bus.interface()->serviceOwner(ServiceName);
    // Both sides are unique connection names: the sender's, and that of the current owner of the
    // service name.
    return owner.isValid() && !owner.value().isEmpty() && owner.value() == message().service();
}

void DesktopNotifications::serviceActionInvoked(uint identifier, const QString& actionKey)
{
    if (signalComesFromService() && m_posted.contains(identifier))
        Q_EMIT actionInvoked(identifier, actionKey);
}

void DesktopNotifications::serviceNotificationClosed(uint identifier, uint reason)
{
    // remove() is true only while the identifier is known, so a repeated signal for the same
    // notice emits nothing. The sender check must come first, or a foreign signal would drop the
    // identifier.
    if (signalComesFromService() && m_posted.remove(identifier))
        Q_EMIT closed(identifier, reason);
}

} // namespace platform
