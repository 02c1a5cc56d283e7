/*
 * Drives the application's life cycle, its windows' order and key and main roles, action dispatch,
 * modal runs and input capture. run launches the delegate, enters Qt's event loop and tears down
 * at the end; terminate and replyToApplicationShouldTerminate may defer through the shared
 * Termination state until nested loops have unwound. The key and main windows feed the responder
 * chain, which decides who performs an action and whether menu and toolbar items are enabled.
 * Input passes through the event filter, where nextEventMatchingMask can take it before the
 * widgets do. sharedApplication needs a QApplication to exist first.
 */
#include "platform/ui/app/Application.h"

#include "platform/core/NotificationCenter.h"
#include "platform/ui/app/ApplicationDelegate.h"
#include "platform/ui/app/MenuItemValidation.h"
#include "platform/ui/app/ToolbarItemValidation.h"
#include "platform/ui/app/UserInterfaceValidations.h"
#include "platform/ui/control/PopUpButton.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/toolbar/Toolbar.h"
#include "platform/ui/toolbar/ToolbarItem.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"
#include "platform/ui/window/WindowController.h"
#include "platform/ui/window/WindowDelegate.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <optional>
#include <utility>

namespace platform {

namespace {

// "name:" is name(QObject*); a name that is a C++ keyword ("delete:") gets a trailing underscore.
QByteArray methodSignature(const QString& action)
{
    // indexOfMethod compares normalized signatures, so there is no space and no parameter name:
    // "print:" gives "print(QObject*)", "delete:" gives "delete_(QObject*)" and "undo" gives
    // "undo()".
    const bool takesSender = action.endsWith(QLatin1Char(':'));
    QByteArray name = (takesSender ? action.left(action.size() - 1) : action).toLatin1();
    static const QSet<QByteArray> keywords = { "delete", "new", "default", "switch", "case", "do", "register" };
    if (keywords.contains(name))
        name += '_';
    return name + (takesSender ? "(QObject*)" : "()");
}

// The kit's text widgets (the field editor, text views) take the standard edit commands through slots of
// their own, without a sender: the slot's name, or null for anything else.
const char* textEditingSlot(const QObject* object, const QString& action)
{
    if (!qobject_cast<const QLineEdit*>(object) && !qobject_cast<const QTextEdit*>(object) &&
        !qobject_cast<const QPlainTextEdit*>(object))
        return nullptr;
    // A control that edits through the field editor and has the command itself (a token field) does it.
    if (const auto* editor = qobject_cast<const FieldEditor*>(object);
        editor && editor->delegate() && editor->delegate()->metaObject()->indexOfMethod(methodSignature(action).constData()) >= 0)
        return nullptr;
    if (action == QLatin1String("cut:"))
        return "cut";
    if (action == QLatin1String("copy:"))
        return "copy";
    if (action == QLatin1String("paste:"))
        return "paste";
    return nullptr;
}

// Whether a text widget can do the edit command now: cut and copy need a selection, cut and paste an
// editable text, paste text on the clipboard.
bool validateTextEditing(const QObject* object, const QString& action)
{
    bool selection = false;
    bool editable = false;
    bool canPaste = false;
    const QMimeData* clipboard = QGuiApplication::clipboard() ? QGuiApplication::clipboard()->mimeData() : nullptr;
    if (const auto* line = qobject_cast<const QLineEdit*>(object)) {
        // A password field's echo mode is not Normal, and QLineEdit copies nothing out of it.
        selection = line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
        editable = !line->isReadOnly();
        canPaste = clipboard && clipboard->hasText();
    } else if (const auto* text = qobject_cast<const QTextEdit*>(object)) {
        selection = text->textCursor().hasSelection();
        editable = !text->isReadOnly();
        canPaste = text->canPaste();
    } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(object)) {
        selection = plain->textCursor().hasSelection();
        editable = !plain->isReadOnly();
        canPaste = plain->canPaste();
    }
    if (action == QLatin1String("copy:"))
        return selection;
    if (action == QLatin1String("cut:"))
        return selection && editable;
    return editable && canPaste;
}

bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// Keeps the first place of an object met twice, so the nearest responder wins; a null, such as a
// delegate that is no QObject, is dropped.
void appendUnique(QList<QObject*>& list, QObject* object)
{
    if (object && !list.contains(object))
        list.append(object);
}

// Quitting tears down once, in order, whatever asks for it. A quit asked for while the delegate is still
// launching or inside a nested event loop (a modal run, a wait for an animation) comes once that code has
// returned: it would otherwise go on after the teardown. A modal run on screen then gives way (it answers
// ModalResponseAbort, as does one begun meanwhile). The quit comes through the delegate's questions when
// it was asked for with terminate, at once when it is the delegate's answer to a quit it held open.
enum class DeferredTermination { None, Ask, Now };
// While deferred is set, terminate ignores further requests and runModalForWindow refuses to
// start. checkScheduled keeps at most one timer waiting.
struct Termination {
    DeferredTermination deferred = DeferredTermination::None;
    bool inDidFinishLaunching = false;
    bool checkScheduled = false;
    bool asking = false; // the delegate's questions about the quit are on screen
    // The delegate's reply to a quit it holds open, when it came before the delegate had answered Later
    // (a close it started ended at once): taken up as soon as the quit is pending.
    std::optional<bool> earlyReply;
};
Termination& termination()
{
    static Termination state; // the one application's
    return state;
}

// Inside exec of the main loop the level is 1, so 2 or more means a nested loop. The launch needs
// its own flag: run calls it before exec, when no loop counts yet.
bool insideNestedRun(bool running)
{
    return termination().inDidFinishLaunching || (running && QThread::currentThread()->loopLevel() > 1);
}

void resumeDeferredTermination(Application& application);
void scheduleDeferredTermination(Application& application, int delayMs);

// Records the kind of quit and asks the modal runs to return with ModalResponseAbort. Their loops
// unwind after this call has returned, innermost first, and the timer then tries again. Calling it
// repeatedly is normal, since each check that still finds a nested loop comes back here.
template <class Sessions>
void deferTermination(Application& application, DeferredTermination kind, Sessions& modalSessions)
{
    Termination& state = termination();
    state.deferred = kind;
    // A question on screen gives way to the quit.
    for (auto* session : modalSessions) {
        if (session->stopped)
            continue;
        session->code = Application::ModalResponseAbort;
        session->stopped = true;
        session->loop->exit(0);
    }
    if (state.inDidFinishLaunching)
        return; // the end of the launch takes it up
    scheduleDeferredTermination(application, 10);
}

// The check comes from the event loop, as any quit does: what the code on the stack queued (deletions,
// hand-overs) has its pass first.
void scheduleDeferredTermination(Application& application, int delayMs)
{
    Termination& state = termination();
    if (state.checkScheduled)
        return;
    state.checkScheduled = true;
    QTimer::singleShot(delayMs, &application, [&application] {
        termination().checkScheduled = false;
        resumeDeferredTermination(application);
    });
}

// Once out of the launch and of every nested loop, the quit comes; until then the check comes again.
void resumeDeferredTermination(Application& application)
{
    Termination& state = termination();
    // Taken out before acting, because terminate returns at once while a deferral is set. If still
    // nested, terminate or the reply sets it again, and the next check follows 10 ms later.
    const DeferredTermination kind = std::exchange(state.deferred, DeferredTermination::None);
    if (kind == DeferredTermination::None || application.isTerminated())
        return;
    // For Now, m_terminationPending has stayed true since the delegate answered Later, so the
    // reply passes its first check.
    if (kind == DeferredTermination::Ask)
        application.terminate(nullptr);
    else
        application.replyToApplicationShouldTerminate(true);
}

} // namespace

Application& Application::sharedApplication()
{
    static Application* instance = nullptr;
    if (!instance) {
        Q_ASSERT_X(qApp, "Application", "a QApplication must exist");
        instance = new Application(qApp);
    }
    return *instance;
}

Application::Application(QObject* parent) : QObject(parent)
{
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { setActive(state == Qt::ApplicationActive); });
    m_urlOpener = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

int Application::run()
{
    m_running = true;
    finishLaunching();
    // A quit during applicationWillFinishLaunching tears down before the loop exists, and exit has
    // no effect on a loop not yet started; exec would run on after the teardown.
    const int code = m_terminated ? 0 : QApplication::exec();
    m_running = false;
    // The event loop was ended past the quit sequence (QCoreApplication::exit or quit called directly):
    // the delegate tears down now, in order and without questions, while everything it uses is still there.
    if (!m_terminated)
        reallyTerminate();
    return code;
}

void Application::finishLaunching()
{
    if (m_launched || m_launching)
        return;
    // From here on openFiles and openURLs deliver at once. What they queued earlier goes out
    // below, between the delegate's will and did calls.
    m_launching = true;
    NotificationCenter::defaultCenter().postNotificationName(WillFinishLaunchingNotification, this);
    if (m_delegate)
        m_delegate->applicationWillFinishLaunching(*this);
    deliverOpenRequests();
    m_launching = false;
    m_launched = true;
    NotificationCenter::defaultCenter().postNotificationName(DidFinishLaunchingNotification, this);
    if (m_delegate) {
        // Code of the delegate may still follow a terminate made in this call, so insideNestedRun
        // reports true for its length.
        termination().inDidFinishLaunching = true;
        m_delegate->applicationDidFinishLaunching(*this);
        termination().inDidFinishLaunching = false;
    }
    // A quit asked for during the launch comes now that the launch has ended, from the event loop.
    if (termination().deferred != DeferredTermination::None)
        scheduleDeferredTermination(*this, 0);
}

void Application::deliverOpenRequests()
{
    // Both queues are emptied before the delegate is called, so a request it makes meanwhile is
    // delivered by its own call and none twice. With no delegate the requests are dropped.
    const QStringList files = std::exchange(m_pendingFiles, {});
    const QList<QUrl> urls = std::exchange(m_pendingURLs, {});
    if (!m_delegate)
        return;
    if (!files.isEmpty())
        m_delegate->applicationOpenFiles(*this, files);
    if (!urls.isEmpty())
        m_delegate->applicationOpenURLs(*this, urls);
}

void Application::openFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    m_pendingFiles.append(paths);
    if (m_launching || m_launched)
        deliverOpenRequests();
}

void Application::openURLs(const QList<QUrl>& urls)
{
    if (urls.isEmpty())
        return;
    m_pendingURLs.append(urls);
    if (m_launching || m_launched)
        deliverOpenRequests();
}

void Application::terminate(QObject*)
{
    Termination& state = termination();
    // One quit at a time: a repeat is ignored while the delegate is being asked or holds the quit
    // open, while a deferral waits, and after the teardown.
    if (m_terminationPending || m_terminated || state.asking || state.deferred != DeferredTermination::None)
        return;
    // Asked for inside the launch or a nested event loop (a question, an animation that is waited for),
    // the quit waits until that code has returned: it would otherwise go on after the teardown.
    if (insideNestedRun(m_running)) {
        deferTermination(*this, DeferredTermination::Ask, m_modalSessions);
        return;
    }
    state.asking = true;
    // A reply given during an earlier question that ended in Cancel must not decide this one.
    state.earlyReply.reset();
    const ApplicationDelegate::TerminateReply reply =
        m_delegate ? m_delegate->applicationShouldTerminate(*this) : ApplicationDelegate::TerminateReply::Now;
    state.asking = false;
    switch (reply) {
    case ApplicationDelegate::TerminateReply::Now:
        reallyTerminate();
        break;
    case ApplicationDelegate::TerminateReply::Later:
        // Set before the early reply is passed on, as a reply is ignored without a pending quit.
        m_terminationPending = true;
        if (const std::optional<bool> early = std::exchange(state.earlyReply, std::nullopt))
            replyToApplicationShouldTerminate(*early);
        break;
    case ApplicationDelegate::TerminateReply::Cancel:
        break;
    }
}

void Application::replyToApplicationShouldTerminate(bool shouldTerminate)
{
    if (!m_terminationPending) {
        // The delegate is still inside applicationShouldTerminate: its reply is kept until
        // terminate learns whether the answer is Later.
        if (termination().asking)
            termination().earlyReply = shouldTerminate;
        return;
    }
    // A refusal needs no waiting. An agreement from nested code is deferred with
    // m_terminationPending left true, so the same reply can come through later.
    if (shouldTerminate && insideNestedRun(m_running)) {
        deferTermination(*this, DeferredTermination::Now, m_modalSessions);
        return;
    }
    m_terminationPending = false;
    if (shouldTerminate)
        reallyTerminate();
}

// The teardown itself, reached from terminate, from a reply and from run. The notification goes
// out before the delegate's call, and m_terminated turns true after both. exit is called just
// while run is in progress; run then sees m_terminated and does not tear down again.
void Application::reallyTerminate()
{
    if (m_terminated)
        return;
    m_terminationPending = false;
    NotificationCenter::defaultCenter().postNotificationName(WillTerminateNotification, this);
    if (m_delegate)
        m_delegate->applicationWillTerminate(*this);
    m_terminated = true;
    if (m_running)
        QCoreApplication::exit(0);
}

void Application::setActive(bool active)
{
    // Qt's state signal and direct calls both end here; an unchanged state is not announced twice.
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        m_attentionRequest = 0;
    NotificationCenter::defaultCenter().postNotificationName(active ? DidBecomeActiveNotification : DidResignActiveNotification,
                                                             this);
    if (m_delegate) {
        if (active)
            m_delegate->applicationDidBecomeActive(*this);
        else
            m_delegate->applicationDidResignActive(*this);
    }
}

void Application::activateIgnoringOtherApps(bool)
{
    setActive(true);
    if (m_keyWindow)
        m_keyWindow->activateWindow();
}

void Application::deactivate() { setActive(false); }

int Application::requestUserAttention(AttentionRequest type)
{
    if (m_active)
        return 0;
    Window* window = m_mainWindow ? m_mainWindow.data() : m_keyWindow.data();
    if (!window && !m_windows.empty())
        window = m_windows.front();
    // For QApplication::alert, 0 means until the window is activated; otherwise it lasts 2000 ms.
    if (window)
        QApplication::alert(window, type == AttentionRequest::Critical ? 0 : 2000);
    m_attentionRequest = ++m_nextAttentionRequest;
    return m_attentionRequest;
}

void Application::cancelUserAttentionRequest(int request)
{
    if (request == m_attentionRequest)
        m_attentionRequest = 0;
}

void Application::beep() { QApplication::beep(); }

bool Application::presentError(const Error& error)
{
    // The delegate may exchange the error before it is shown. The answer is false whatever button
    // ends the alert, as nothing here attempts a recovery.
    const Error shown = m_delegate ? m_delegate->applicationWillPresentError(*this, error) : error;
    auto alert = Alert::alertWithError(shown);
    alert->runModal();
    return false;
}

void Application::presentError(const Error& error, Window* window, std::function<void(bool recovered)> completion)
{
    const Error shown = m_delegate ? m_delegate->applicationWillPresentError(*this, error) : error;
    // The sheet outlives this call, so ownership leaves the smart pointer and ends in the handler,
    // by deleteLater because the alert is still calling it.
    Alert* alert = Alert::alertWithError(shown).release();
    alert->beginSheetModalForWindow(window, [completion](Alert* ended, qint64, const QVariant&) {
        ended->deleteLater();
        if (completion)
            completion(false);
    });
}

void Application::registerHelpBook(const QString& book, const QUrl& index) { m_helpBooks.insert(book, index); }

bool Application::openHelpAnchor(const QString& anchor, const QString& book)
{
    // An unknown book gives an empty, invalid URL and so false. With the anchor "printing", an
    // index ending in help.html opens as help.html#printing.
    QUrl url = m_helpBooks.value(book);
    if (!url.isValid() || !m_urlOpener)
        return false;
    if (!anchor.isEmpty())
        url.setFragment(anchor);
    return m_urlOpener(url);
}

QList<Window*> Application::windows() const
{
    QList<Window*> list;
    for (const QPointer<Window>& window : m_windows)
        if (window)
            list.append(window);
    return list;
}

QList<Window*> Application::orderedWindows() const
{
    // m_order runs from front to back, and hidden windows are left out.
    QList<Window*> list;
    for (const QPointer<Window>& window : m_order)
        if (window && window->isVisible())
            list.append(window);
    return list;
}

Window* Application::windowWithWindowNumber(int number) const
{
    for (const QPointer<Window>& window : m_windows)
        if (window && window->windowNumber() == number)
            return window;
    return nullptr;
}

void Application::setMainMenu(Menu* menu)
{
    m_mainMenu = menu;
    for (Window* window : windows())
        window->updateMainMenu();
}

void Application::addWindow(Window* window) { m_windows.emplace_back(window); }

void Application::removeWindow(Window* window)
{
    // Windows already deleted are swept out along the way. Unlike windowOrderedOut, this chooses
    // no successor and sends no notice that the roles were lost.
    std::erase_if(m_windows, [window](const QPointer<Window>& held) { return !held || held == window; });
    std::erase_if(m_order, [window](const QPointer<Window>& held) { return !held || held == window; });
    if (m_keyWindow == window)
        m_keyWindow = nullptr;
    if (m_mainWindow == window)
        m_mainWindow = nullptr;
}

void Application::windowOrderedFront(Window* window)
{
    std::erase_if(m_order, [window](const QPointer<Window>& held) { return !held || held == window; });
    m_order.insert(m_order.begin(), QPointer<Window>(window));
}

void Application::windowOrderedOut(Window* window)
{
    // Removed first, so the search below cannot pick the window itself. With A, B, C from front to
    // back and A leaving as key, C takes over when B cannot become key.
    std::erase_if(m_order, [window](const QPointer<Window>& held) { return !held || held == window; });
    if (m_keyWindow == window) {
        Window* next = nullptr;
        for (Window* candidate : orderedWindows())
            if (candidate->canBecomeKeyWindow()) {
                next = candidate;
                break;
            }
        if (next) {
            // setKeyWindow sends the resign notices for the old window itself; the branch below
            // does so when nobody follows.
            setKeyWindow(next);
        } else {
            m_keyWindow = nullptr;
            NotificationCenter::defaultCenter().postNotificationName(Window::DidResignKeyNotification, window);
            if (window->delegate())
                window->delegate()->windowDidResignKey(window);
        }
    }
    if (m_mainWindow == window) {
        Window* next = nullptr;
        for (Window* candidate : orderedWindows())
            if (candidate->canBecomeMainWindow()) {
                next = candidate;
                break;
            }
        if (next) {
            setMainWindow(next);
        } else {
            m_mainWindow = nullptr;
            NotificationCenter::defaultCenter().postNotificationName(Window::DidResignMainNotification, window);
            if (window->delegate())
                window->delegate()->windowDidResignMain(window);
        }
    }
}

void Application::setKeyWindow(Window* window, bool activate)
{
    if (!window || !window->canBecomeKeyWindow() || m_keyWindow == window)
        return;
    Window* old = m_keyWindow;
    // Changed before any notice goes out, so observers of both notices read the new key window;
    // the old one resigns before the new one becomes key.
    m_keyWindow = window;
    if (old) {
        NotificationCenter::defaultCenter().postNotificationName(Window::DidResignKeyNotification, old);
        if (old->delegate())
            old->delegate()->windowDidResignKey(old);
    }
    NotificationCenter::defaultCenter().postNotificationName(Window::DidBecomeKeyNotification, window);
    if (window->delegate())
        window->delegate()->windowDidBecomeKey(window);
    if (activate && window->isVisible())
        window->activateWindow();
    // Toolbar items depend on the responder chain, which starts at the key window.
    updateWindows();
}

void Application::updateWindows()
{
    for (Window* window : {m_keyWindow.data(), m_mainWindow.data()})
        if (window && window->toolbar() && window->toolbar()->isVisible())
            window->toolbar()->validateVisibleItems();
}

void Application::setMainWindow(Window* window)
{
    if (!window || !window->canBecomeMainWindow() || m_mainWindow == window)
        return;
    Window* old = m_mainWindow;
    m_mainWindow = window;
    if (old) {
        NotificationCenter::defaultCenter().postNotificationName(Window::DidResignMainNotification, old);
        if (old->delegate())
            old->delegate()->windowDidResignMain(old);
    }
    NotificationCenter::defaultCenter().postNotificationName(Window::DidBecomeMainNotification, window);
    if (window->delegate())
        window->delegate()->windowDidBecomeMain(window);
    updateWindows();
}

bool Application::respondsToAction(const QObject* object, const QString& action)
{
    if (!object || action.isEmpty())
        return false;
    // The meta-object knows slots, signals and Q_INVOKABLE methods, inherited ones too; a plain
    // C++ method is not found.
    return object->metaObject()->indexOfMethod(methodSignature(action).constData()) >= 0 || textEditingSlot(object, action);
}

QList<QObject*> Application::responderChainOfWindow(Window* window)
{
    QList<QObject*> chain;
    if (!window)
        return chain;
    // Climbs from the focused widget and stops at the window, whose own parent may be another
    // window.
    for (QWidget* widget = window->focusWidget(); widget; widget = widget->parentWidget()) {
        appendUnique(chain, widget);
        if (widget == window)
            break;
    }
    appendUnique(chain, window);
    // A delegate need not be a QObject; the cast then gives null and appendUnique drops it.
    appendUnique(chain, dynamic_cast<QObject*>(window->delegate()));
    appendUnique(chain, window->windowController());
    return chain;
}

QList<QObject*> Application::responderChain() const
{
    // With a panel as key window and a document window as main, an action the panel's chain does
    // not know goes to the document's chain, then to the application and its delegate.
    QList<QObject*> chain = responderChainOfWindow(m_keyWindow);
    for (QObject* responder : responderChainOfWindow(m_mainWindow))
        appendUnique(chain, responder);
    appendUnique(chain, const_cast<Application*>(this));
    appendUnique(chain, dynamic_cast<QObject*>(m_delegate));
    return chain;
}

QObject* Application::targetForAction(const QString& action, QObject* target, QObject*) const
{
    if (action.isEmpty())
        return nullptr;
    // An explicit target is final: if it lacks the method, the chain is not searched.
    if (target)
        return respondsToAction(target, action) ? target : nullptr;
    for (QObject* responder : responderChain())
        if (respondsToAction(responder, action))
            return responder;
    return nullptr;
}

bool Application::sendAction(const QString& action, QObject* target, QObject* sender)
{
    QObject* receiver = targetForAction(action, target, sender);
    if (!receiver)
        return false;
    const QMetaObject* meta = receiver->metaObject();
    const int index = meta->indexOfMethod(methodSignature(action).constData());
    // targetForAction found the receiver, so without a method of that signature textEditingSlot
    // must return a name here.
    if (index < 0) {
        // A text widget's own edit slot.
        const bool sent = QMetaObject::invokeMethod(receiver, textEditingSlot(receiver, action), Qt::DirectConnection);
        updateWindows();
        return sent;
    }
    const QMetaMethod method = meta->method(index);
    // Direct connections run the method before invoke returns, so the toolbars are validated
    // against its results. The receiver is not touched afterwards, as the action may have deleted
    // it.
    const bool sent = method.parameterCount() == 1 ? method.invoke(receiver, Qt::DirectConnection, Q_ARG(QObject*, sender))
                                                   : method.invoke(receiver, Qt::DirectConnection);
    updateWindows();
    return sent;
}

// Enabled means that someone would receive the action and does not object. The receiver is asked
// through the most specific interface it has, MenuItemValidation before UserInterfaceValidations,
// then by the text widget check; one with none of these accepts.
bool Application::validateMenuItem(MenuItem* item) const
{
    if (!item)
        return false;
    if (item->action().isEmpty()) {
        // The items of a pop-up button are its choices: the button sends its own action for them.
        const Menu* menu = item->menu();
        return item->hasSubmenu() || (menu && qobject_cast<const PopUpButton*>(menu->parent()));
    }
    QObject* target = targetForAction(item->action(), item->target(), item);
    if (!target)
        return false;
    if (auto* validation = dynamic_cast<MenuItemValidation*>(target))
        return validation->validateMenuItem(item);
    if (auto* validation = dynamic_cast<UserInterfaceValidations*>(target))
        return validation->validateUserInterfaceItem(item);
    if (textEditingSlot(target, item->action()))
        return validateTextEditing(target, item->action());
    return true;
}

bool Application::validateToolbarItem(ToolbarItem* item) const
{
    // Without an action there is no receiver to ask, so the item's own flag decides.
    if (!item || item->action().isEmpty())
        return item && item->isEnabled();
    QObject* target = targetForAction(item->action(), item->target(), item);
    if (!target)
        return false;
    if (auto* validation = dynamic_cast<ToolbarItemValidation*>(target))
        return validation->validateToolbarItem(item);
    if (auto* validation = dynamic_cast<UserInterfaceValidations*>(target))
        return validation->validateUserInterfaceItem(item);
    return true;
}

bool Application::validateUserInterfaceItem(ValidatedUserInterfaceItem* item, QObject* target) const
{
    if (!item || item->action().isEmpty())
        return false;
    QObject* receiver = targetForAction(item->action(), target, nullptr);
    if (!receiver)
        return false;
    if (auto* validation = dynamic_cast<UserInterfaceValidations*>(receiver))
        return validation->validateUserInterfaceItem(item);
    return true;
}

qint64 Application::runModalForWindow(Window* window)
{
    // No question starts while a quit waits for the code on the stack to return.
    if (!window || termination().deferred != DeferredTermination::None)
        return ModalResponseAbort;
    // Lives on this stack frame while m_modalSessions points at it, so it is taken off the list
    // before returning; nested runs add theirs behind it.
    ModalSession session;
    session.window = window;
    QEventLoop loop;
    session.loop = &loop;
    m_modalSessions.push_back(&session);
    const Qt::WindowModality previous = window->windowModality();
    // Qt does not apply a new modality to a window already shown, so it is set while hidden, and
    // put back below once hidden again.
    if (!window->isVisible())
        window->setWindowModality(Qt::ApplicationModal);
    window->makeKeyAndOrderFront(nullptr);
    // Showing the window may already have stopped the session; an exit before exec is lost, and
    // the loop would not end.
    if (!session.stopped)
        loop.exec();
    m_modalSessions.erase(std::find(m_modalSessions.begin(), m_modalSessions.end(), &session));
    if (session.window && !session.window->isVisible())
        session.window->setWindowModality(previous);
    return session.code;
}

void Application::stopModalWithCode(qint64 code)
{
    if (m_modalSessions.empty())
        return;
    // The innermost run is the one stopped. A run that has been stopped keeps its first code, and
    // the loop's own exit value is unused.
    ModalSession* session = m_modalSessions.back();
    if (session->stopped)
        return;
    session->code = code;
    session->stopped = true;
    session->loop->exit(0);
}

void Application::stopModal() { stopModalWithCode(ModalResponseStop); }

void Application::abortModal() { stopModalWithCode(ModalResponseAbort); }

Window* Application::modalWindow() const { return m_modalSessions.empty() ? nullptr : m_modalSessions.back()->window.data(); }

// The event stays in m_postedEvents; quitting the loop wakes a waiting nextEventMatchingMask,
// which then takes it from there.
void Application::postEvent(const Event& event, bool atStart)
{
    if (atStart)
        m_postedEvents.push_front(event);
    else
        m_postedEvents.push_back(event);
    if (m_captureLoop && (m_captureMask & Event::maskFor(event.type())))
        m_captureLoop->quit();
}

// Returns an event the mask accepts: a posted one at once, otherwise what postEvent or eventFilter
// supplies while a local loop runs. The timeout is in seconds, so 0.5 starts a 500 ms timer; a
// negative one waits without limit, and running out of time gives a null event.
Event Application::nextEventMatchingMask(quint64 mask, double timeout)
{
    auto takePosted = [&]() -> Event {
        for (auto it = m_postedEvents.begin(); it != m_postedEvents.end(); ++it)
            if (mask & Event::maskFor(it->type())) {
                Event event = *it;
                m_postedEvents.erase(it);
                return event;
            }
        return Event();
    };
    Event found = takePosted();
    if (!found.isNull())
        return found;
    QEventLoop loop;
    // Calls can nest, as code run by this loop may wait for events too; loop, mask and captured
    // events of the outer call are put aside and restored at the end.
    QEventLoop* previousLoop = std::exchange(m_captureLoop, &loop);
    const quint64 previousMask = std::exchange(m_captureMask, mask);
    std::deque<Event> previousCaptured = std::exchange(m_captured, {});
    QTimer timer;
    if (timeout >= 0) {
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(int(timeout * 1000));
    }
    while (true) {
        // Each pass looks here before testing the timer, so an event captured just as the time ran
        // out is still returned.
        if (!m_captured.empty()) {
            found = m_captured.front();
            m_captured.pop_front();
            break;
        }
        found = takePosted();
        if (!found.isNull())
            break;
        if (timeout >= 0 && !timer.isActive())
            break;
        loop.exec();
        // Time is up and nothing was captured: the posted events get one last look before the wait
        // ends.
        if (timeout >= 0 && !timer.isActive() && m_captured.empty()) {
            found = takePosted();
            break;
        }
    }
    m_captureLoop = previousLoop;
    m_captureMask = previousMask;
    // Events the window system delivered in the same pass wait for the next request, in order.
    for (auto it = m_captured.rbegin(); it != m_captured.rend(); ++it)
        m_postedEvents.push_front(*it);
    m_captured = std::move(previousCaptured);
    if (!found.isNull())
        m_currentEvent = found;
    return found;
}

bool Application::eventFilter(QObject* watched, QEvent* event)
{
    // Qt passes input to the native window object as well as to the widget; taking widgets alone
    // avoids handling an event twice and makes the cast below valid.
    if (!isInputEvent(event->type()) || !watched->isWidgetType())
        return false;
    const Event converted = Event::fromQt(event, static_cast<QWidget*>(watched));
    if (converted.isNull())
        return false;
    m_currentEvent = converted;
    // A captured event is kept for the waiting call and, by returning true, withheld from its
    // widget. Events outside the mask go on to their widgets as usual.
    if (m_captureLoop && (m_captureMask & Event::maskFor(converted.type()))) {
        m_captured.push_back(converted);
        m_captureLoop->quit();
        return true;
    }
    return false;
}

Window* Application::keyWindow() const { return m_keyWindow; }

Window* Application::mainWindow() const { return m_mainWindow; }

Menu* Application::mainMenu() const { return m_mainMenu; }

} // namespace platform
