/*
 * Asks an X server which window is active and which program it belongs to, over a connection
 * opened for this one call and closed on return. The window id read from the root window is the
 * key to the two later reads, of the class names and of the process id. Each early return leaves
 * the result invalid and puts the reason in why, when one was given.
 */
#include "platform/scripting/FrontmostProgram.h"

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {

struct ConnectionCloser {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

// Looks the atom up without creating it (the 1 is only_if_exists): a name unknown to the server
// gives XCB_ATOM_NONE, which property() answers with an empty value. The caller owns xcb replies
// and releases them with free().
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr), &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// The value of a window's property (at most 4 KiB of it).
QByteArray property(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    if (property == XCB_ATOM_NONE)
        return QByteArray();
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr), &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE)
        return QByteArray();
    const int length = xcb_get_property_value_length(reply.get());
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length);
}

quint32 cardinal(const QByteArray& value)
{
    // A missing or short value counts as 0, which find() reads as no window, or as no process id.
    if (value.size() < 4)
        return 0;
    quint32 number = 0;
    std::memcpy(&number, value.constData(), 4);
    return number;
}

} // namespace

FrontmostProgram FrontmostProgram::find(const QString& display, QString* why)
{
    FrontmostProgram found;
    const QByteArray name = display.isEmpty() ? qgetenv("DISPLAY") : display.toLocal8Bit();
    if (name.isEmpty()) {
        if (why)
            *why = qEnvironmentVariableIsSet("WAYLAND_DISPLAY")
                       ? QStringLiteral("a Wayland session does not tell which program is frontmost")
                       : QStringLiteral("there is no display");
        return found;
    }
    int screenNumber = 0;
    std::unique_ptr<xcb_connection_t, ConnectionCloser> connection(xcb_connect(name.constData(), &screenNumber));
    // xcb_connect reports failure through an error state on the connection it returns, so a test
    // for null would not do.
    if (!connection || xcb_connection_has_error(connection.get())) {
        if (why)
            *why = QStringLiteral("the display %1 cannot be reached").arg(QString::fromLocal8Bit(name));
        return found;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // For a display such as ":0.1" screenNumber is 1 and the iterator moves one step; rem reaches
    // 0 when there is no such screen.
    for (int index = 0; index < screenNumber && screens.rem; ++index)
        xcb_screen_next(&screens);
    if (!screens.rem) {
        if (why)
            *why = QStringLiteral("the display has no screen %1").arg(screenNumber);
        return found;
    }
    const xcb_window_t root = screens.data->root;
    const quint32 active = cardinal(property(connection.get(), root, atom(connection.get(), "_NET_ACTIVE_WINDOW"), XCB_GET_PROPERTY_TYPE_ANY));
    if (!active) {
        if (why)
            *why = QStringLiteral("no window is active (or the window manager does not say which)");
        return found;
    }
    found.window = active;
    // The value "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty rest; value() gives an
    // empty name for a part that is absent.
    const QList<QByteArray> classes = property(connection.get(), active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
    found.instanceName = QString::fromLocal8Bit(classes.value(0));
    found.className = QString::fromLocal8Bit(classes.value(1));
    found.pid = cardinal(property(connection.get(), active, atom(connection.get(), "_NET_WM_PID"), XCB_GET_PROPERTY_TYPE_ANY));
    if (!found.isValid() && why)
        *why = QStringLiteral("the active window does not name its program");
    return found;
}

} // namespace platform
