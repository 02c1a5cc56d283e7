/*
 * Talks to the X server over the xcb connection Qt already holds, to set window properties, to
 * send requests to the window manager and to read properties back. The public methods first ask
 * connection() for it and return early with nothing done, or with 0 or false, when Qt runs on
 * another platform. Lookups through atom() and cardinals() wait for the server's reply, while
 * changes are only queued, so the methods that make them end with a flush. No state is kept
 * between calls.
 */
#include "platform/desktop/DesktopWindowHints.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace platform {

namespace {

// Gives null unless an application object exists and runs on Qt's xcb platform; the other
// functions take that as "not available". The connection belongs to Qt and must not be closed
// here.
xcb_connection_t* connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Takes the root of the first screen the server lists.
xcb_window_t rootWindow(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

// The 0 lets the server create an atom it does not know yet, so XCB_ATOM_NONE comes back only when
// the request itself fails. Each call costs a round trip to the server.
xcb_atom_t atom(xcb_connection_t* c, const QByteArray& name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.constData()), nullptr), &std::free);
    return reply ? reply->atom : XCB_ATOM_NONE;
}

// Reads at most 64 values of 32 bits from the start of the property, without deleting it. A
// property of another type than the one asked for comes back without data, so it too ends as an
// empty list.
std::vector<quint32> cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    std::vector<quint32> values;
    if (property == XCB_ATOM_NONE)
        return values;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 64), nullptr), &std::free);
    // A reply of type none means the window does not have the property. Other formats are refused
    // because the data is read below as 32-bit values.
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32)
        return values;
    // The length is in bytes: 12 bytes are 3 values. They are copied out because the reply is
    // freed on return.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    values.assign(data, data + count);
    return values;
}

// The message goes to the root window, where the window manager listens through the two
// substructure masks; event.window says which window is meant. data is a reference to an array, so
// sizeof(data) is the full 20 bytes and not the size of a pointer.
void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, const quint32 (&data)[5])
{
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof(event));
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof(data));
    xcb_send_event(c, 0, rootWindow(c), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// winId() creates the native window if Qt has not done so yet, so hints can be set before the
// window is first shown.
xcb_window_t nativeWindow(QWindow* window)
{
    return window ? xcb_window_t(window->winId()) : XCB_WINDOW_NONE;
}

} // namespace

bool DesktopWindowHints::isAvailable() { return connection() != nullptr; }

void DesktopWindowHints::setSkipTaskbarAndPager(QWindow* widget)
{
    xcb_connection_t* c = connection();
    const xcb_window_t window = nativeWindow(widget);
    if (!c || window == XCB_WINDOW_NONE)
        return;
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(c, "_NET_WM_STATE_SKIP_PAGER");
    if (widget->isVisible()) {
        // A mapped window asks the window manager (action 1: add, source 1: an application).
        const quint32 data[5] = {1, skipTaskbar, skipPager, 1, 0};
        sendToRoot(c, window, state, data);
    } else {
        // An unmapped window carries the states itself, beside those already there (Qt's own).
        std::vector<quint32> states = cardinals(c, window, state, XCB_ATOM_ATOM);
        for (const xcb_atom_t wanted : {skipTaskbar, skipPager})
            if (std::find(states.begin(), states.end(), wanted) == states.end())
                states.push_back(wanted);
        // The property is replaced as a whole, which is why the present states were read first. A
        // window with one state ends with three, and a second call finds both atoms there and
        // changes nothing.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, uint32_t(states.size()), states.data());
    }
    // Neither branch waits for a reply, so without the flush the request could stay in xcb's
    // output buffer.
    xcb_flush(c);
}

// The type is appended to the prefix, so "DOCK" becomes _NET_WM_WINDOW_TYPE_DOCK. A misspelt name
// raises no error, since atom() creates the atom. The new value replaces any list of types the
// window had.
void DesktopWindowHints::setWindowType(QWindow* widget, const QString& type)
{
    xcb_connection_t* c = connection();
    const xcb_window_t window = nativeWindow(widget);
    if (!c || window == XCB_WINDOW_NONE)
        return;
    const xcb_atom_t value = atom(c, "_NET_WM_WINDOW_TYPE_" + type.toLatin1());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &value);
    xcb_flush(c);
}

quint32 DesktopWindowHints::activeWindow()
{
    xcb_connection_t* c = connection();
    if (!c)
        return 0;
    const std::vector<quint32> values = cardinals(c, rootWindow(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    return values.empty() ? 0 : values.front();
}

// The server answers a request about a missing window with an error, which arrives here as a null
// reply. The answer holds only for the moment of asking: the window may be gone by the next call.
bool DesktopWindowHints::windowExists(quint32 window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return false;
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> reply(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr), &std::free);
    return reply != nullptr;
}

qint64 DesktopWindowHints::windowProcess(quint32 window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return 0;
    const std::vector<quint32> values = cardinals(c, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    return values.empty() ? 0 : qint64(values.front());
}

// True means that the request was sent, not that the window became active; the window manager
// decides that. activeWindow() tells the outcome later.
bool DesktopWindowHints::activateWindow(quint32 window)
{
    xcb_connection_t* c = connection();
    if (!c || !windowExists(window))
        return false;
    // Source 2 (a pager): the request comes from the user's own action, so the window manager honours it
    // rather than only marking the window as wanting attention.
    const quint32 data[5] = {2, XCB_CURRENT_TIME, 0, 0, 0};
    sendToRoot(c, window, atom(c, "_NET_ACTIVE_WINDOW"), data);
    xcb_flush(c);
    return true;
}

} // namespace platform
