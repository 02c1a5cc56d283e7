/*
 * Turns three termination signals into a call of the quit function from the event loop. The
 * constructor creates the sockets, watches the reading end and only then installs the handler; a
 * signal's byte wakes signalArrived, which does the rest. The sockets are global because a signal
 * handler gets no object, so one instance at a time can be installed.
 */
#include "shell/CVTerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <cstdio>

#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int QuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_sockets[2] = {-1, -1};

void restoreDefaultHandling()
{
    for (int signal : QuitSignals) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

extern "C" void quitSignalHandler(int signal)
{
    const char byte = char(signal);
    // Only async-signal-safe calls here.
    [[maybe_unused]] const ssize_t written = ::write(g_sockets[0], &byte, 1);
}

} // namespace

CVTerminationSignals::CVTerminationSignals(std::function<void()> quit, QObject* parent)
    : QObject(parent), m_quit(std::move(quit))
{
    // An instance made while another holds the sockets gets no notifier, so its destructor leaves
    // the other's sockets and handlers alone.
    if (g_sockets[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_sockets) != 0) {
        std::fprintf(stderr, "Unable to watch for the session's end; the program will not quit cleanly on it.\n");
        return;
    }
    m_notifier = new QSocketNotifier(g_sockets[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CVTerminationSignals::signalArrived);
    for (int signal : QuitSignals) {
        struct sigaction action = {};
        action.sa_handler = quitSignalHandler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(signal, &action, nullptr);
    }
}

CVTerminationSignals::~CVTerminationSignals()
{
    if (!m_notifier)
        return;
    // The handlers go first, so that none writes to a closed descriptor.
    restoreDefaultHandling();
    delete m_notifier;
    ::close(g_sockets[0]);
    ::close(g_sockets[1]);
    g_sockets[0] = g_sockets[1] = -1;
}

void CVTerminationSignals::signalArrived()
{
    char byte = 0;
    if (::read(g_sockets[1], &byte, 1) != 1)
        return;
    restoreDefaultHandling();
    if (m_quit)
        m_quit();
}
