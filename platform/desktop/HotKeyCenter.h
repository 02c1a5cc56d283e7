#pragma once

#include "platform/core/Error.h"
#include "platform/desktop/KeyCombination.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <functional>

namespace platform {

// System-wide hot keys: a key combination that reaches the program whichever window has the keyboard.
// On X11 (Qt's xcb platform) each combination is a key grab on the root window, taken with and without
// Caps Lock and Num Lock so either lock state works. A combination another program holds is refused with
// an error, and the hot key waits: the grab is tried again every retryInterval (2 s unless set) and the
// hot key is registered, with hotKeyRegistered, as soon as the other program lets the key go.
// Other display servers (Wayland, offscreen) answer that hot keys are not available.
// Hot keys are registered under an identifier ("CVImportHotKey"); registering an identifier again
// replaces its combination, waiting or not. Actions run on the main thread from the event loop.
class HotKeyCenter : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    static inline const QString ErrorDomain = QStringLiteral("NSCocoaErrorDomain");
    enum ErrorCode { NotAvailable = 1, KeyUnknown = 2, CombinationTaken = 3, CombinationEmpty = 4 };

    // The program's one center, made on first use on the main thread.
    static HotKeyCenter* sharedCenter();

    explicit HotKeyCenter(QObject* parent = nullptr);
    ~HotKeyCenter() override;

    // Whether this display server lets the program take hot keys; when not, why.
    bool isAvailable(Error* why = nullptr) const;

    bool registerHotKey(const QString& identifier, const KeyCombination& combination,
        std::function<void()> action, Error* error = nullptr);
    // Unregistering an identifier that has no hot key does nothing.
    void unregisterHotKey(const QString& identifier);
    void unregisterAll();
    // The hot keys registered; those waiting for another program to let their key go.
    QStringList identifiers() const { return m_hotKeys.keys(); }
    QStringList waitingIdentifiers() const { return m_waiting.keys(); }
    int retryInterval() const { return m_retry.interval(); }
    void setRetryInterval(int milliseconds) { m_retry.setInterval(milliseconds); }
    KeyCombination combination(const QString& identifier) const;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

Q_SIGNALS:
    void hotKeyPressed(const QString& identifier);
    // A hot key that was waiting for its key got it.
    void hotKeyRegistered(const QString& identifier);

private:
    struct HotKey {
        KeyCombination combination;
        std::function<void()> action;
        int keycode = 0; // the X key code of the grab
        uint16_t mask = 0; // the X modifier mask of the grab
    };

    // Takes the key with every lock variant, or nothing of it; false when another client holds it.
    bool grab(const HotKey& hotKey);
    void ungrab(const HotKey& hotKey);
    void activate(const QString& identifier, HotKey hotKey);
    void retryWaiting();
    void fire(const QString& identifier);

    QHash<QString, HotKey> m_hotKeys;
    QHash<QString, HotKey> m_waiting;
    QTimer m_retry;
    bool m_filterInstalled = false;
};

} // namespace platform
