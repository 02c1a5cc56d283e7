#pragma once

#include "platform/core/Error.h"
#include "platform/core/Object.h"
#include "platform/ui/view/Event.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <vector>

class QEventLoop;

namespace platform {

class ApplicationDelegate;
class Menu;
class MenuItem;
class ToolbarItem;
class ValidatedUserInterfaceItem;
class Window;

// The application: launching and quitting with the delegate's answers, files and links handed over from
// outside, activation, the windows in front-to-back order with the key and main window, action routing
// through the responder chain, modal runs on a nested event loop, and error presentation.
//
// Actions are named by selector strings: "renameGroup:" is the invokable method renameGroup(QObject*
// sender), "animate" the method animate(). The responder chain of a window runs from its first responder
// through the widget's ancestors to the window, the window's delegate and its window controller; the
// chain of the key window comes first, then that of the main window, then the application and its
// delegate.
//
// Action names that are C++ keywords ("delete:") map to a method with a trailing underscore (delete_).
class Application : public QObject, public Object {
    Q_OBJECT

public:
    enum ModalResponse : qint64 { ModalResponseStop = -1000, ModalResponseAbort = -1001, ModalResponseContinue = -1002 };
    enum class OpenReply { Success = 0, Cancel = 1, Failure = 2 };
    enum class AttentionRequest { Critical = 0, Informational = 10 };

    static inline const QString WillFinishLaunchingNotification = QStringLiteral("ApplicationWillFinishLaunchingNotification");
    static inline const QString DidFinishLaunchingNotification = QStringLiteral("ApplicationDidFinishLaunchingNotification");
    static inline const QString DidBecomeActiveNotification = QStringLiteral("ApplicationDidBecomeActiveNotification");
    static inline const QString DidResignActiveNotification = QStringLiteral("ApplicationDidResignActiveNotification");
    static inline const QString WillTerminateNotification = QStringLiteral("ApplicationWillTerminateNotification");

    // The process's application, made on first use (a QApplication must exist).
    static Application& sharedApplication();

    ApplicationDelegate* delegate() const { return m_delegate; }
    void setDelegate(ApplicationDelegate* delegate) { m_delegate = delegate; }

    // Finishes launching and runs the event loop until the application terminates; answers the exit code.
    int run();
    void finishLaunching();
    bool isFinishedLaunching() const { return m_launched; }
    bool isRunning() const { return m_running; }

    // Entry points for files and links from outside (the command line, a later start of the program).
    void openFiles(const QStringList& paths);
    void openURLs(const QList<QUrl>& urls);
    void replyToOpenOrPrint(OpenReply reply) { m_lastOpenReply = reply; }
    OpenReply lastOpenReply() const { return m_lastOpenReply; }

    Q_INVOKABLE void terminate(QObject* sender);
    void replyToApplicationShouldTerminate(bool shouldTerminate);
    bool isTerminationPending() const { return m_terminationPending; }
    bool isTerminated() const { return m_terminated; }

    bool isActive() const { return m_active; }
    void activateIgnoringOtherApps(bool flag);
    void deactivate();
    int requestUserAttention(AttentionRequest type);
    void cancelUserAttentionRequest(int request);
    bool isRequestingAttention() const { return m_attentionRequest != 0; }
    void beep();

    // The delegate's willPresentError hook, then an alert with the error (modal or as a sheet on window).
    bool presentError(const Error& error);
    void presentError(const Error& error, Window* window, std::function<void(bool recovered)> completion = {});

    // Help: books are folders (or URLs) registered by name; an anchor becomes the page's fragment.
    void registerHelpBook(const QString& book, const QUrl& index);
    bool openHelpAnchor(const QString& anchor, const QString& book);
    using UrlOpener = std::function<bool(const QUrl&)>;
    // How URLs are handed to the desktop (help pages); tests replace it.
    void setUrlOpener(UrlOpener opener) { m_urlOpener = std::move(opener); }

    // Windows.
    QList<Window*> windows() const;
    // Visible windows, front to back.
    QList<Window*> orderedWindows() const;
    Window* keyWindow() const;
    Window* mainWindow() const;
    Window* windowWithWindowNumber(int number) const;
    Menu* mainMenu() const;
    void setMainMenu(Menu* menu);

    // Actions.
    static bool respondsToAction(const QObject* object, const QString& action);
    QObject* targetForAction(const QString& action, QObject* target = nullptr, QObject* sender = nullptr) const;
    bool sendAction(const QString& action, QObject* target, QObject* sender);
    // The responders asked for an action without a target, in order.
    QList<QObject*> responderChain() const;
    static QList<QObject*> responderChainOfWindow(Window* window);
    // Whether an item sending its action is enabled: a target must exist, and its validation (for the
    // item's kind, else the general one) must agree; items without an action are disabled.
    bool validateMenuItem(MenuItem* item) const;
    bool validateToolbarItem(ToolbarItem* item) const;
    bool validateUserInterfaceItem(ValidatedUserInterfaceItem* item, QObject* target) const;

    // Modal runs: the window is shown and every other window blocked until stopModal; answers the code.
    qint64 runModalForWindow(Window* window);
    void stopModal();
    void stopModalWithCode(qint64 code);
    void abortModal();
    Window* modalWindow() const;

    // Events: the input event being handled, events posted by the program, and the next matching event
    // (posted first, then from the window system), waiting up to timeout seconds (negative: forever).
    Event currentEvent() const { return m_currentEvent; }
    void postEvent(const Event& event, bool atStart);
    Event nextEventMatchingMask(quint64 mask, double timeout);

private:
    friend class Window;
    explicit Application(QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

    void addWindow(Window* window);
    void removeWindow(Window* window);
    void windowOrderedFront(Window* window);
    void windowOrderedOut(Window* window);
    void setKeyWindow(Window* window, bool activate = true);
    void setMainWindow(Window* window);
    void setActive(bool active);
    void reallyTerminate();
    // What the platform does after each event: the toolbars of the key and main window revalidate.
    void updateWindows();
    void deliverOpenRequests();

    struct ModalSession {
        QPointer<Window> window;
        QEventLoop* loop = nullptr;
        qint64 code = ModalResponseContinue;
        bool stopped = false;
    };

    ApplicationDelegate* m_delegate = nullptr;
    bool m_launching = false;
    bool m_launched = false;
    bool m_running = false;
    bool m_terminationPending = false;
    bool m_terminated = false;
    bool m_active = true;
    int m_attentionRequest = 0;
    int m_nextAttentionRequest = 0;
    OpenReply m_lastOpenReply = OpenReply::Success;
    QStringList m_pendingFiles;
    QList<QUrl> m_pendingURLs;
    std::vector<QPointer<Window>> m_windows;
    std::vector<QPointer<Window>> m_order;
    QPointer<Window> m_keyWindow;
    QPointer<Window> m_mainWindow;
    QPointer<Menu> m_mainMenu;
    std::vector<ModalSession*> m_modalSessions;
    Event m_currentEvent;
    std::deque<Event> m_postedEvents;
    QHash<QString, QUrl> m_helpBooks;
    UrlOpener m_urlOpener;
    // nextEventMatchingMask's capture of the window system's events.
    quint64 m_captureMask = 0;
    std::deque<Event> m_captured;
    QEventLoop* m_captureLoop = nullptr;
};

} // namespace platform
