#pragma once

// Header only: the tests that include it link X11 and XTest themselves.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QProcess>
#include <QString>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <fcntl.h>
#include <unistd.h>

namespace test {

// A private X server (Xvfb) on a display number it picks itself, with a connection of the test's own.
// connection() is null when the server did not start.
class PrivateXServer {
public:
    PrivateXServer()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_process.setProgram(QStringLiteral("Xvfb"));
        m_process.setArguments({QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        const int writeEnd = fds[1];
        m_process.setChildProcessModifier([writeEnd] { ::fcntl(writeEnd, F_SETFD, 0); });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        ::close(fds[1]);
        QByteArray number;
        QDeadlineTimer deadline(10000);
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        while (!deadline.hasExpired() && !number.endsWith('\n')) {
            char c;
            if (::read(fds[0], &c, 1) == 1)
                number += c;
            else
                ::usleep(5000);
        }
        ::close(fds[0]);
        if (number.trimmed().isEmpty())
            return;
        m_display = ":" + number.trimmed();
        m_connection = XOpenDisplay(m_display.constData());
    }
    ~PrivateXServer() { stop(); }

    // Ends the server (and the test's connection to it), as a session whose display goes away.
    void stop()
    {
        if (m_connection)
            XCloseDisplay(m_connection);
        m_connection = nullptr;
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished(30000);
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const QByteArray& display() const { return m_display; }
    Display* connection() const { return m_connection; }

    // Presses and releases key with the modifiers held, in the order given.
    void press(KeySym key, const QList<KeySym>& modifiers)
    {
        for (KeySym modifier : modifiers)
            XTestFakeKeyEvent(m_connection, XKeysymToKeycode(m_connection, modifier), True, 0);
        XTestFakeKeyEvent(m_connection, XKeysymToKeycode(m_connection, key), True, 0);
        XTestFakeKeyEvent(m_connection, XKeysymToKeycode(m_connection, key), False, 0);
        for (KeySym modifier : modifiers)
            XTestFakeKeyEvent(m_connection, XKeysymToKeycode(m_connection, modifier), False, 0);
        XSync(m_connection, False);
    }

private:
    QProcess m_process;
    QByteArray m_display;
    Display* m_connection = nullptr;
};

} // namespace test
