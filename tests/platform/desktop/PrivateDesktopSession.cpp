/*
 * Gives the test program its own D-Bus session bus and, on request, a keyring daemon on it, and
 * hosts test services on their own threads. Static initialisers first point the bus address at a
 * path that does not exist and register a global test environment. That environment starts the
 * daemon before the first test and stops both daemons after the last. Daemons are forked by hand
 * through spawn and reaped by end. BusServiceHost then connects to the private bus by address, so
 * the session must be up before a host is made.
 */
#include "tests/platform/desktop/PrivateDesktopSession.h"

#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHelpers.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

namespace {

// Starts program detached from Qt's process bookkeeping, its standard output a pipe; answers the pid
// and the read end.
qint64 spawn(const QByteArray& program, const QList<QByteArray>& arguments, int* outputFd, int* inputFd,
    const QByteArray& busAddress)
{
    // Both ends are close-on-exec so later children do not inherit them; a stray copy of a write
    // end would keep the reader from seeing end of file. The dup2 copies on descriptors 0 and 1
    // lose that flag and survive the exec.
    int out[2] = { -1, -1 };
    int in[2] = { -1, -1 };
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0)
        return 0;
    // Taken before the fork, so the child can compare it with its current parent.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The daemon ends with the test program, however that ends (a crash, a timeout's kill): it is
        // told when the program's main thread, which starts it, goes.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal will come. The child then already
        // has another parent and leaves by itself.
        if (::getppid() != parent)
            ::_exit(0);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        if (!busAddress.isEmpty())
            ::setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.constData(), 1);
        // The pointers refer into program and arguments, which outlive the exec; execvp needs the
        // closing null pointer.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.constData()));
        for (const QByteArray& argument : arguments)
            argv.push_back(const_cast<char*>(argument.constData()));
        argv.push_back(nullptr);
        ::execvp(program.constData(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    *outputFd = out[0];
    // A caller that passes no inputFd gives the daemon an input that is at end of file at once.
    if (inputFd)
        *inputFd = in[1];
    else
        ::close(in[1]);
    // A failed fork comes back as -1 and failed pipes as 0, so callers test for a pid above 0. A
    // program that cannot be executed still yields a valid pid here, and its child exits with 127.
    return pid;
}

// Reads up to the first newline, which is dropped, one byte at a time so nothing after it is
// consumed. The descriptor is made non-blocking so the deadline holds even when the daemon stays
// silent. At end of file or timeout the caller gets what has arrived, possibly nothing.
QByteArray readLine(int fd, int timeoutMs)
{
    QByteArray line;
    QDeadlineTimer deadline(timeoutMs);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    while (!deadline.hasExpired()) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) {
            if (c == '\n')
                return line;
            line += c;
        } else if (n == 0) {
            break;
        } else {
            ::usleep(5000);
        }
    }
    return line;
}

// Asks the process to end, polls for about a second (100 waits of 10 ms), then kills it. The
// waitpid calls also reap it, so no zombie stays behind. A pid of 0 or less is ignored; passed to
// kill, it would address a whole process group or more.
void end(qint64 pid)
{
    if (pid <= 0)
        return;
    ::kill(pid_t(pid), SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid_t(pid), nullptr, WNOHANG) == pid)
            return;
        ::usleep(10000);
    }
    ::kill(pid_t(pid), SIGKILL);
    ::waitpid(pid_t(pid), nullptr, 0);
}

class SessionEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Started here, before any test can touch the session bus.
        PrivateDesktopSession::shared();
    }
    void TearDown() override { PrivateDesktopSession::shared().stop(); }
};

// Before main: nothing that starts earlier than the private bus may reach the user's session bus.
[[maybe_unused]] const int g_noSessionBus
    = ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvale-test-bus", 1);

// GoogleTest takes ownership of the environment and deletes it, so the pointer is only there to
// run the registration before main.
[[maybe_unused]] ::testing::Environment* const g_environment
    = ::testing::AddGlobalTestEnvironment(new SessionEnvironment);

} // namespace

PrivateDesktopSession& PrivateDesktopSession::shared()
{
    static PrivateDesktopSession session;
    // The flag is set before start runs, so a failed start is reported once and not tried again;
    // m_failure keeps the reason for startSecretService.
    if (!session.m_started) {
        session.m_started = true;
        if (!session.start(&session.m_failure))
            ADD_FAILURE() << "private session bus: " << session.m_failure.toStdString();
    }
    return session;
}

bool PrivateDesktopSession::start(QString* why)
{
    // Until the private bus runs, the session bus is nowhere, never the user's.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/corvale-test-bus", 1);
    const QString folder = makeTemporaryFolder(QStringLiteral("bus"));
    const QString config = folder + QStringLiteral("/session.conf");
    writeFile(config,
        QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\"><allow send_destination=\"*\" "
                       "eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
            .arg(folder)
            .toUtf8());
    int out = -1;
    m_busPid = spawn("dbus-daemon",
        { "--config-file=" + config.toUtf8(), "--nofork", "--nopidfile", "--print-address=1" }, &out, nullptr,
        {});
    if (m_busPid <= 0) {
        *why = QStringLiteral("dbus-daemon could not be started");
        return false;
    }
    // The daemon prints its address once it is listening, so this read also waits until the bus
    // can be used, for at most 10 seconds.
    m_address = QString::fromUtf8(readLine(out, 10000)).trimmed();
    ::close(out);
    if (m_address.isEmpty()) {
        *why = QStringLiteral("dbus-daemon printed no address");
        return false;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8().constData(), 1);
    return true;
}

bool PrivateDesktopSession::startSecretService(QString* why)
{
    if (m_keyringPid > 0)
        return true;
    // Without a bus there is nothing to join, so the reason the bus failed is passed on.
    if (m_address.isEmpty()) {
        *why = m_failure;
        return false;
    }
    int out = -1;
    int in = -1;
    m_keyringPid = spawn("gnome-keyring-daemon", { "--foreground", "--unlock", "--components=secrets" }, &out,
        &in, m_address.toUtf8());
    if (m_keyringPid <= 0) {
        *why = QStringLiteral("gnome-keyring-daemon could not be started");
        return false;
    }
    // With --unlock the daemon reads the password from its standard input up to end of file. No
    // newline is added, since it would count as part of the password, and closing the pipe is what
    // ends it.
    const QByteArray password(KeyringPassword);
    (void)!::write(in, password.constData(), size_t(password.size()));
    ::close(in);
    ::close(out);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The daemon claims its bus name some time after it starts, so the name is polled for up to 10
    // seconds.
    const bool up = runUntil(
        [&] {
            const QDBusReply<bool> owned
                = bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"));
            return owned.isValid() && owned.value();
        },
        10000);
    if (!up)
        *why = QStringLiteral("the keyring daemon did not take org.freedesktop.secrets");
    return up;
}

void PrivateDesktopSession::stop()
{
    // The keyring goes first because it is a client of the bus. Clearing the pids makes a second
    // call do nothing.
    end(m_keyringPid);
    m_keyringPid = 0;
    end(m_busPid);
    m_busPid = 0;
}

BusServiceHost::BusServiceHost(QObject* object, const QString& serviceName, const QString& objectPath)
    : m_context(std::make_unique<QObject>())
    , m_object(object)
    , m_connectionName(QStringLiteral("test-service-") + QUuid::createUuid().toString(QUuid::Id128))
    , m_serviceName(serviceName)
{
    // The thread has to run before the first call to run, which blocks until that thread's event
    // loop has taken the call. The object must have no parent, or Qt refuses to move it.
    m_thread.start();
    m_context->moveToThread(&m_thread);
    m_object->moveToThread(&m_thread);
    const QString address = PrivateDesktopSession::shared().address();
    // The connection is opened on the service thread, and the object is registered before the
    // name, so a caller that sees the name also finds the object. The first step that fails skips
    // the rest and leaves m_registered false.
    run([&] {
        QDBusConnection bus = QDBusConnection::connectToBus(address, m_connectionName);
        m_registered = bus.isConnected()
            && bus.registerObject(
                objectPath, m_object, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
            && bus.registerService(serviceName);
    });
}

BusServiceHost::~BusServiceHost()
{
    // The object lives on the service thread, so it is deleted there, while that thread's event
    // loop still runs.
    run([&] {
        QDBusConnection bus(m_connectionName);
        bus.unregisterService(m_serviceName);
        QDBusConnection::disconnectFromBus(m_connectionName);
        delete m_object;
    });
    m_thread.quit();
    m_thread.wait();
    // The program's own connection hears of the name's release in its own time; a later host that
    // takes the same name must not be mistaken for this one by a release notice still on its way.
    // Once the bus answers that the name is gone, the notice is queued ahead of that answer, and one
    // pass of events delivers it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface()) {
        // An invalid reply ends the wait too, as a bus that no longer answers will not report the
        // release.
        runUntil([&] {
            const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(m_serviceName);
            return !owned.isValid() || !owned.value();
        }, 2000);
        runFor(20);
    }
}

void BusServiceHost::run(const std::function<void()>& f)
{
    // Blocks the caller until f has returned, which is why f may capture the caller's locals by
    // reference. Calling it from the service thread itself would deadlock.
    QMetaObject::invokeMethod(m_context.get(), f, Qt::BlockingQueuedConnection);
}

QDBusConnection BusServiceHost::connection() const
{
    return QDBusConnection(m_connectionName);
}

} // namespace test
