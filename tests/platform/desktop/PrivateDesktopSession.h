#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <memory>

namespace test {

// A session bus of the test program's own (dbus-daemon with no service activation), started before the
// first test and named in DBUS_SESSION_BUS_ADDRESS, so nothing reaches the user's session. The Secret
// Service (gnome-keyring, unlocked with a test password) is started in it on first use. Both end when
// the test program ends.
class PrivateDesktopSession {
public:
    static PrivateDesktopSession& shared();

    QString address() const { return m_address; }
    // Starts the keyring daemon once; fails the calling test when it cannot.
    bool startSecretService(QString* why);
    void stop();

    static inline const char* KeyringPassword = "corvale-test-keyring";

private:
    bool start(QString* why);

    qint64 m_busPid = 0;
    qint64 m_keyringPid = 0;
    QString m_address;
    QString m_failure;
    bool m_started = false;
};

// Runs an object that serves a D-Bus name on its own connection and thread, so the code under test
// can make blocking calls to it from the main thread.
class BusServiceHost {
public:
    // Takes ownership of object; registers it at objectPath under serviceName.
    BusServiceHost(QObject* object, const QString& serviceName, const QString& objectPath);
    ~BusServiceHost();

    bool isRegistered() const { return m_registered; }
    // Runs f on the service's thread and waits for it.
    void run(const std::function<void()>& f);
    QDBusConnection connection() const;

private:
    QThread m_thread;
    std::unique_ptr<QObject> m_context;
    QObject* m_object;
    QString m_connectionName;
    QString m_serviceName;
    bool m_registered = false;
};

} // namespace test
