/*
 * Turns key combinations into X11 key grabs on the root window and runs an action when a grabbed
 * press arrives. registerHotKey translates the Qt key to a key symbol, then to a key code, and
 * grabs it; success leads through activate into m_hotKeys, a refused grab into m_waiting, which
 * retryWaiting goes through on a timer. An identifier sits in at most one of the two tables, since
 * registering first removes it from both. nativeEventFilter matches presses by key code and mask
 * and queues fire for the hot key found.
 */
#include "platform/desktop/HotKeyCenter.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr uint16_t CapsLockMask = XCB_MOD_MASK_LOCK;
constexpr uint16_t NumLockMask = XCB_MOD_MASK_2;
// The modifiers that tell combinations apart. A press also reports lock and mouse button bits,
// which the filter strips before comparing: Control with Caps Lock arrives as 0x06, and 0x06 &
// 0x4d leaves 0x04, plain Control.
constexpr uint16_t CombinationMasks
    = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
// X compares a grab's modifiers exactly, so one combination takes four grabs: Control alone (0x04)
// becomes 0x04, 0x06, 0x14 and 0x16. ungrab has to walk the same list, or some variants would stay
// taken.
constexpr uint16_t LockVariants[] = { 0, CapsLockMask, NumLockMask, CapsLockMask | NumLockMask };

// Null without a GUI application or on a platform other than xcb, which the callers take as "no
// hot keys". The connection is Qt's own and is not closed here.
xcb_connection_t* connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The X key symbol of a Qt key; 0 when there is none.
uint32_t keysymForKey(int key)
{
    // Tested before the Latin-1 range, which would otherwise pass the capital's code on: Qt::Key_A
    // is 0x41, the symbol returned is 0x61.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return uint32_t(key - Qt::Key_A + 'a');
    if ((key >= 0x20 && key <= 0x7e) || (key >= 0xa0 && key <= 0xff))
        return uint32_t(key);
    // Function key symbols are consecutive from F1 at 0xffbe, so F5 gives 0xffc2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + uint32_t(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape:
        return 0xff1b;
    case Qt::Key_Tab:
        return 0xff09;
    case Qt::Key_Backspace:
        return 0xff08;
    case Qt::Key_Return:
        return 0xff0d;
    // Qt's Key_Enter is the one on the keypad, hence a different symbol from Return.
    case Qt::Key_Enter:
        return 0xff8d;
    case Qt::Key_Insert:
        return 0xff63;
    case Qt::Key_Delete:
        return 0xffff;
    case Qt::Key_Home:
        return 0xff50;
    case Qt::Key_End:
        return 0xff57;
    case Qt::Key_Left:
        return 0xff51;
    case Qt::Key_Up:
        return 0xff52;
    case Qt::Key_Right:
        return 0xff53;
    case Qt::Key_Down:
        return 0xff54;
    case Qt::Key_PageUp:
        return 0xff55;
    case Qt::Key_PageDown:
        return 0xff56;
    default:
        return 0;
    }
}

// Modifiers other than these four are dropped. Each bit set here must also be in CombinationMasks,
// or the filter would strip it from the press and the hot key would not match.
uint16_t maskForModifiers(int modifiers)
{
    uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

// The key code that produces keysym on this keyboard; 0 when no key does.
xcb_keycode_t keycodeForKeysym(xcb_connection_t* c, uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(c);
    // Both ends count: key codes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply
        = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
    if (!reply)
        return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    const int perCode = reply->keysyms_per_keycode;
    xcb_keycode_t found = 0;
    // The reply is a flat table with perCode symbols for each key code. A match in any column
    // counts, so a symbol reached only with Shift still finds its key, and the lowest key code
    // wins.
    for (int code = 0; code < count && !found; ++code) {
        for (int i = 0; i < perCode; ++i) {
            if (syms[code * perCode + i] == keysym) {
                found = xcb_keycode_t(setup->min_keycode + code);
                break;
            }
        }
    }
    // The symbols lie inside the reply, so it is freed only after the search.
    std::free(reply);
    return found;
}

} // namespace

HotKeyCenter* HotKeyCenter::sharedCenter()
{
    static HotKeyCenter* center = new HotKeyCenter(QCoreApplication::instance());
    return center;
}

HotKeyCenter::HotKeyCenter(QObject* parent)
    : QObject(parent)
{
    m_retry.setInterval(2000);
    connect(&m_retry, &QTimer::timeout, this, &HotKeyCenter::retryWaiting);
}

HotKeyCenter::~HotKeyCenter()
{
    unregisterAll();
    // The application object may be gone already when the center is destroyed as its child, so it
    // is checked before use.
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool HotKeyCenter::isAvailable(Error* why) const
{
    if (connection())
        return true;
    const QString platform = qGuiApp ? QGuiApplication::platformName() : QStringLiteral("none");
    const QString reason = platform.startsWith(QLatin1String("wayland"))
        ? localizedString(QStringLiteral(
            "The Wayland display server does not let a program take keys for the whole desktop."))
        : formatString(localizedString(QStringLiteral("The display “%@” offers no key grabs.")), platform);
    setError(why,
        Error::make(ErrorDomain, NotAvailable,
            localizedString(QStringLiteral("Hot keys are not available on this desktop.")), reason));
    return false;
}

KeyCombination HotKeyCenter::combination(const QString& identifier) const
{
    // An identifier that is unknown or still waiting gives an empty combination.
    return m_hotKeys.value(identifier).combination;
}

bool HotKeyCenter::registerHotKey(
    const QString& identifier, const KeyCombination& combination, std::function<void()> action, Error* error)
{
    // Comes before the checks, so a call that fails also ends the identifier's earlier hot key. It
    // also keeps the duplicate test below from meeting the identifier's own old combination.
    unregisterHotKey(identifier);
    if (combination.isEmpty()) {
        setError(error,
            Error::make(
                ErrorDomain, CombinationEmpty, localizedString(QStringLiteral("The hot key has no key."))));
        return false;
    }
    if (!isAvailable(error))
        return false;
    // X lets one client grab the same key twice without an error, so grab would not notice a
    // duplicate within the program. Waiting hot keys count too, as they would claim the same key
    // later.
    for (const HotKey& other : m_hotKeys.values() + m_waiting.values()) {
        if (other.combination == combination) {
            setError(error,
                Error::make(ErrorDomain, CombinationTaken,
                    localizedString(
                        QStringLiteral("The key combination is already a hot key of this program."))));
            return false;
        }
    }
    xcb_connection_t* c = connection();
    const uint32_t keysym = keysymForKey(combination.keyCode);
    const xcb_keycode_t keycode = keysym ? keycodeForKeysym(c, keysym) : 0;
    if (!keycode) {
        setError(error,
            Error::make(
                ErrorDomain, KeyUnknown, localizedString(QStringLiteral("The keyboard has no such key."))));
        return false;
    }
    HotKey hotKey { combination, std::move(action), keycode,
        maskForModifiers(combination.effectiveModifiers()) };
    if (!grab(hotKey)) {
        setError(error,
            Error::make(ErrorDomain, CombinationTaken,
                localizedString(QStringLiteral("The key combination is in use by another program."))));
        // Taken as soon as the other program lets it go.
        m_waiting.insert(identifier, std::move(hotKey));
        // Starting a running timer would begin its interval anew and put off the hot keys already
        // waiting.
        if (!m_retry.isActive())
            m_retry.start();
        return false;
    }
    activate(identifier, std::move(hotKey));
    return true;
}

bool HotKeyCenter::grab(const HotKey& hotKey)
{
    xcb_connection_t* c = connection();
    if (!c)
        return false;
    const xcb_window_t root = rootWindow(c);
    const auto keycode = xcb_keycode_t(hotKey.keycode);
    int grabbed = 0;
    for (uint16_t lock : LockVariants) {
        // The checked request waits for the server's answer, so a refusal is known here and not as
        // a later event.
        xcb_generic_error_t* failure = xcb_request_check(c,
            xcb_grab_key_checked(
                c, 1, root, hotKey.mask | lock, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        if (failure) {
            std::free(failure);
            // Gives back the variants already taken: if the third is refused, grabbed is 2 and
            // variants 0 and 1 are released. The flush sends these requests at once.
            for (int i = 0; i < grabbed; ++i)
                xcb_ungrab_key(c, keycode, root, hotKey.mask | LockVariants[i]);
            xcb_flush(c);
            return false;
        }
        ++grabbed;
    }
    return true;
}

void HotKeyCenter::activate(const QString& identifier, HotKey hotKey)
{
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    m_hotKeys.insert(identifier, std::move(hotKey));
}

void HotKeyCenter::retryWaiting()
{
    // Works on a copy of the keys and looks each one up again, since the loop erases entries and a
    // slot of hotKeyRegistered may register or unregister others.
    const QStringList waiting = m_waiting.keys();
    for (const QString& identifier : waiting) {
        const auto it = m_waiting.find(identifier);
        if (it == m_waiting.end() || !grab(*it))
            continue;
        HotKey hotKey = std::move(*it);
        m_waiting.erase(it);
        activate(identifier, std::move(hotKey));
        Q_EMIT hotKeyRegistered(identifier);
    }
    if (m_waiting.isEmpty())
        m_retry.stop();
}

void HotKeyCenter::ungrab(const HotKey& hotKey)
{
    xcb_connection_t* c = connection();
    if (!c)
        return;
    const xcb_window_t root = rootWindow(c);
    // Uses the key code stored at the grab, so a keyboard layout changed since then does not
    // release a different key.
    for (uint16_t lock : LockVariants)
        xcb_ungrab_key(c, xcb_keycode_t(hotKey.keycode), root, hotKey.mask | lock);
    xcb_flush(c);
}

void HotKeyCenter::unregisterHotKey(const QString& identifier)
{
    m_waiting.remove(identifier);
    if (m_waiting.isEmpty())
        m_retry.stop();
    const auto it = m_hotKeys.find(identifier);
    if (it == m_hotKeys.end())
        return;
    ungrab(*it);
    m_hotKeys.erase(it);
}

void HotKeyCenter::unregisterAll()
{
    m_waiting.clear();
    m_retry.stop();
    for (const HotKey& hotKey : std::as_const(m_hotKeys))
        ungrab(hotKey);
    m_hotKeys.clear();
}

bool HotKeyCenter::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result)
{
    if (eventType != "xcb_generic_event_t" || m_hotKeys.isEmpty())
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks an event sent by a client, so 0x82 is still a key press (2).
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto* press = static_cast<const xcb_key_press_event_t*>(message);
    // Grabbed keys arrive at the root window; a key typed into one of our own windows is theirs.
    xcb_connection_t* c = connection();
    if (!c || press->event != rootWindow(c))
        return false;
    const uint16_t mask = press->state & CombinationMasks;
    for (auto it = m_hotKeys.cbegin(); it != m_hotKeys.cend(); ++it) {
        if (it->keycode == press->detail && it->mask == mask) {
            const QString identifier = it.key();
            // Run after the event is handled, so an action may change the registrations.
            QMetaObject::invokeMethod(
                this, [this, identifier] { fire(identifier); }, Qt::QueuedConnection);
            // True keeps the press from Qt's own handling; the false returns leave the event to
            // it.
            return true;
        }
    }
    return false;
}

void HotKeyCenter::fire(const QString& identifier)
{
    // The hot key may have been unregistered between the press and this queued call; then nothing
    // runs.
    const auto it = m_hotKeys.constFind(identifier);
    if (it == m_hotKeys.cend())
        return;
    // A copy, because a slot of hotKeyPressed or the action itself may unregister the hot key and
    // destroy the stored function.
    const std::function<void()> action = it->action;
    Q_EMIT hotKeyPressed(identifier);
    if (action)
        action();
}

} // namespace platform
