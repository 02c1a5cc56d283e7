/*
 * Posts desktop notices over a private bus to a fake notification server, then checks what the
 * server received and which of its signals come back to the client. The host puts the server on
 * the bus under the service's name, and the object under test talks to it through a connection of
 * its own. Signals arrive some time after they are sent, so the tests poll for what they expect
 * and then wait a little longer to catch what should not arrive.
 */
#include "platform/desktop/DesktopNotifications.h"

#include "tests/platform/desktop/FakeNotificationServer.h"
#include "tests/platform/desktop/PrivateDesktopSession.h"
#include "tests/support/TestHelpers.h"

#include <QDBusMessage>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

using platform::DesktopNotification;
using platform::DesktopNotifications;
using platform::Error;
using test::FakeNotificationServer;

namespace {

// Import Item and Import Items differ by one letter, so a loose comparison of names would show up
// in the last test, which enables just the former.
const QStringList Names { QStringLiteral("Import Item"), QStringLiteral("Import Items"),
    QStringLiteral("Automatic Import"), QStringLiteral("Export Item"), QStringLiteral("Export Items") };

// The first test compares the server's copy with these same texts, so both must be changed
// together.
DesktopNotification importNotice()
{
    DesktopNotification notice;
    notice.title = QStringLiteral("Import Complete");
    notice.description = QStringLiteral("3 items imported");
    notice.name = QStringLiteral("Import Items");
    // The key comes first, then the label. The key is what comes back when the action is invoked.
    notice.actions = { { QStringLiteral("default"), QStringLiteral("Show") } };
    return notice;
}

// A connection of the test's own to the private bus, so no test inherits the match rules and name
// owners another test's connection has on record.
struct ClientBus {
    // connectToBus hands back the existing connection when a name is already in use, so a random
    // name ensures a new one. It is declared ahead of bus because members are initialised in that
    // order and bus needs it.
    const QString name = QStringLiteral("test-client-") + QUuid::createUuid().toString(QUuid::Id128);
    QDBusConnection bus = QDBusConnection::connectToBus(test::PrivateDesktopSession::shared().address(), name);
    // Qt keeps a named connection on record until it is disconnected by name. The tests declare
    // the client before the DesktopNotifications object, so the connection outlives its user.
    ~ClientBus() { QDBusConnection::disconnectFromBus(name); }
};

} // namespace

TEST(DesktopNotifications, PostsToTheServiceWithActionsOnlyWhereItOffersThem)
{
    for (const bool offersActions : { true, false }) {
        SCOPED_TRACE(offersActions ? "with actions" : "without actions");
        // The raw pointer goes to the host below and is used here while that host is alive.
        auto* server = new FakeNotificationServer(
            offersActions ? QStringList { "body", "actions" } : QStringList { "body" });
        test::BusServiceHost host(
            server, DesktopNotifications::ServiceName, DesktopNotifications::ObjectPath);
        ASSERT_TRUE(host.isRegistered());

        ClientBus client;
        DesktopNotifications notifications(client.bus);
        notifications.setApplicationName(QStringLiteral("Corvale"));
        notifications.setRegistration(Names);
        ASSERT_TRUE(notifications.isAvailable());
        Error error;
        const std::optional<uint> id = notifications.post(importNotice(), &error);
        ASSERT_TRUE(id) << error.description().toStdString();
        // Both rounds start with a new server, so the first id is the same in each.
        EXPECT_EQ(*id, 101u);

        const QList<FakeNotificationServer::Notice> shown = server->notices();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0].application, QStringLiteral("Corvale"));
        EXPECT_EQ(shown[0].summary, QStringLiteral("Import Complete"));
        EXPECT_EQ(shown[0].body, QStringLiteral("3 items imported"));
        EXPECT_EQ(shown[0].icon, QString());
        // In the notification protocol a timeout of -1 leaves the expiry to the server, and an
        // urgency of 1 is the normal level.
        EXPECT_EQ(shown[0].timeout, -1) << "not sticky";
        EXPECT_EQ(shown[0].hints.value(QStringLiteral("urgency")).toInt(), 1);
        // Keys and labels travel as one flat list in turn. Without the capability the list is
        // empty, yet the notice itself is still posted.
        EXPECT_EQ(shown[0].actions,
            offersActions ? QStringList({ QStringLiteral("default"), QStringLiteral("Show") })
                          : QStringList());
    }
}

TEST(DesktopNotifications, ReportsActionsAndClosesOnlyOfItsOwnNoticesFromTheService)
{
    // The server has to offer actions, or the notice would be posted without any.
    auto* server = new FakeNotificationServer({ QStringLiteral("actions") });
    test::BusServiceHost host(server, DesktopNotifications::ServiceName, DesktopNotifications::ObjectPath);
    ASSERT_TRUE(host.isRegistered());
    ClientBus client;
    DesktopNotifications notifications(client.bus);
    QSignalSpy actions(&notifications, &DesktopNotifications::actionInvoked);
    QSignalSpy closes(&notifications, &DesktopNotifications::closed);
    const std::optional<uint> id = notifications.post(importNotice());
    ASSERT_TRUE(id);
    // The bus takes the subscription on its own time: a second notice's action, sent until it
    // arrives, shows that it is in place.
    const std::optional<uint> sentinel = notifications.post(importNotice());
    ASSERT_TRUE(sentinel);
    // A signal sent before the subscription is in place is lost, so the outer loop sends it again
    // while the inner one gives each attempt 50 ms to arrive.
    ASSERT_TRUE(test::runUntil([&] {
        host.run([&] { Q_EMIT server->ActionInvoked(*sentinel, QStringLiteral("default")); });
        return test::runUntil([&] { return !actions.isEmpty(); }, 50);
    }));
    // Lets repeated sentinel signals land before the spy is emptied.
    test::runFor(100);
    actions.clear();

    // Another program on the bus cannot pose as the service.
    QDBusConnection intruder = QDBusConnection::connectToBus(
        test::PrivateDesktopSession::shared().address(), QStringLiteral("intruder"));
    // Path, interface, signal name and notice id all match the genuine signal; what differs is the
    // sender.
    QDBusMessage forged = QDBusMessage::createSignal(DesktopNotifications::ObjectPath,
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
    forged << *id << QStringLiteral("default");
    ASSERT_TRUE(intruder.send(forged));
    // The service's own signals: one for a notice of somebody else, then ours.
    host.run([&] { Q_EMIT server->ActionInvoked(*id + 50, QStringLiteral("default")); });
    // Ours goes last: signals from one sender arrive in order, so once this one is here, the one
    // for the foreign id has already been dealt with.
    host.run([&] { Q_EMIT server->ActionInvoked(*id, QStringLiteral("default")); });
    // Actions for the sentinel may still be arriving from the loop above (a busy machine): they are not
    // what this checks.
    auto ours = [&] {
        QList<QList<QVariant>> list;
        // as_const keeps the loop from detaching, and so copying, the spy's list.
        for (const QList<QVariant>& action : std::as_const(actions))
            if (action.value(0).toUInt() != *sentinel)
                list << action;
        return list;
    };
    ASSERT_TRUE(test::runUntil([&] { return ours().size() >= 1; }));
    // The intruder is a separate sender with no fixed order relative to the service, so its signal
    // gets extra time to show up.
    test::runFor(100);
    QDBusConnection::disconnectFromBus(QStringLiteral("intruder"));
    const QList<QList<QVariant>> received = ours();
    // The forged signal carries the same id and key as the real one, so the count alone would
    // reveal it.
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0][0].toUInt(), *id);
    EXPECT_EQ(received[0][1].toString(), QStringLiteral("default"));

    EXPECT_TRUE(notifications.close(*id));
    // The closed signal is awaited separately from close's return value. The sentinel stays open,
    // so exactly one is expected.
    ASSERT_TRUE(test::runUntil([&] { return closes.size() == 1; }));
    EXPECT_EQ(closes[0][0].toUInt(), *id);
    EXPECT_FALSE(notifications.close(*id)) << "a closed notice is no longer ours";
}

TEST(DesktopNotifications, NamesTurnedOffAndAMissingServicePostNothing)
{
    ClientBus client;
    DesktopNotifications notifications(client.bus);
    Error error;
    // The server does not exist yet. The same object is used again once it does, so its first
    // finding must not stick.
    EXPECT_FALSE(notifications.isAvailable());
    EXPECT_FALSE(notifications.post(importNotice(), &error));
    EXPECT_EQ(error.code(), DesktopNotifications::ServiceUnavailable);
    EXPECT_TRUE(notifications.capabilities().isEmpty());

    auto* server = new FakeNotificationServer({});
    test::BusServiceHost host(server, DesktopNotifications::ServiceName, DesktopNotifications::ObjectPath);
    // The second list holds the names that are enabled. The notice's own name, Import Items, is
    // registered but missing from it, so the post is refused with a different error than a missing
    // service gives.
    notifications.setRegistration(Names, { QStringLiteral("Import Item") });
    EXPECT_FALSE(notifications.post(importNotice(), &error));
    EXPECT_EQ(error.code(), DesktopNotifications::NameNotEnabled);
    DesktopNotification one = importNotice();
    one.name = QStringLiteral("Import Item");
    EXPECT_TRUE(notifications.post(one));
    // Two posts were tried with the server present and one arrived, so the refused notice did not
    // reach it.
    EXPECT_EQ(server->notices().size(), 1);
}
