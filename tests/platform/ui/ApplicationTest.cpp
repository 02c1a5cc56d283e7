#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/menu/Menu.h"
#include "platform/ui/menu/MenuDelegate.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/AlertPanel.h"
#include "platform/ui/window/FieldEditor.h"
#include "platform/ui/window/Window.h"
#include "platform/ui/window/WindowController.h"
#include "platform/ui/window/WindowDelegate.h"
#include "tests/platform/ui/UiTestSupport.h"

#include "tests/support/TestHelpers.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace platform;

class ApplicationTest : public uitest::UiTest {};

TEST_F(ApplicationTest, ActionsTravelTheResponderChainToTheApplicationDelegate)
{
    Application& application = Application::sharedApplication();
    uitest::AppDelegate appDelegate;
    application.setDelegate(&appDelegate);
    // The controller owns its window.
    WindowController controller(new Window(QRectF(0, 0, 200, 100)));
    Window& window = *controller.window();
    auto* focus = new View(QRectF(0, 0, 50, 50));
    window.contentView()->addSubview(focus);
    struct Delegate : WindowDelegate {} plainDelegate;
    window.setDelegate(&plainDelegate);
    window.makeKeyAndOrderFront(nullptr);
    EXPECT_FALSE(window.makeFirstResponder(focus));  // a view that takes no focus refuses
    focus->setFocusPolicy(Qt::StrongFocus);
    ASSERT_TRUE(window.makeFirstResponder(focus));
    EXPECT_EQ(window.firstResponder(), focus);

    const QList<QObject*> chain = application.responderChain();
    ASSERT_GE(chain.size(), 5);
    EXPECT_EQ(chain.first(), focus);
    EXPECT_TRUE(chain.contains(&window));
    EXPECT_TRUE(chain.indexOf(&controller) > chain.indexOf(&window));
    EXPECT_EQ(chain.last(), &appDelegate);

    // Nobody before the delegate answers showPreferences:, so it gets there.
    EXPECT_EQ(application.targetForAction(QStringLiteral("showPreferences:")), &appDelegate);
    EXPECT_TRUE(application.sendAction(QStringLiteral("showPreferences:"), nullptr, nullptr));
    EXPECT_EQ(appDelegate.calls.last(), QStringLiteral("showPreferences:"));
    EXPECT_FALSE(application.sendAction(QStringLiteral("noSuchAction:"), nullptr, nullptr));

    // A menu item validates by the action of the first target that answers it.
    Menu menu;
    MenuItem* delegateItem = menu.addItemWithTitle(QStringLiteral("Preferences…"), QStringLiteral("showPreferences:"));
    MenuItem* orphan = menu.addItemWithTitle(QStringLiteral("Nothing"), QStringLiteral("noSuchAction:"));
    uitest::Responder target;
    target.disabled.insert(QStringLiteral("renameGroup:"));
    MenuItem* disabled = menu.addItemWithTitle(QStringLiteral("Rename"), QStringLiteral("renameGroup:"));
    disabled->setTarget(&target);
    menu.prepareToOpen();
    EXPECT_TRUE(delegateItem->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());
    EXPECT_FALSE(disabled->isEnabled());
    target.disabled.clear();
    menu.prepareToOpen();
    EXPECT_TRUE(disabled->isEnabled());
    EXPECT_TRUE(disabled->performAction());
    EXPECT_EQ(target.received, QStringList{QStringLiteral("renameGroup:")});
    EXPECT_EQ(target.senders.first(), disabled);
    application.setDelegate(nullptr);
}

// Cut, Copy and Paste reach the text the keyboard is in: a text field's editor or a text view, enabled by
// what they can do there.
TEST_F(ApplicationTest, TheEditCommandsReachTheTextBeingEdited)
{
    Window window(QRectF(0, 0, 300, 200));
    auto* field = new TextField(QRectF(10, 150, 200, 22));
    window.contentView()->addSubview(field);
    auto* text = new QTextEdit(window.contentView());
    text->setGeometry(10, 60, 200, 60);
    window.makeKeyAndOrderFront(nullptr);
    Menu menu;
    MenuItem* cut = menu.addItemWithTitle(QStringLiteral("Cut"), QStringLiteral("cut:"));
    MenuItem* copy = menu.addItemWithTitle(QStringLiteral("Copy"), QStringLiteral("copy:"));
    MenuItem* paste = menu.addItemWithTitle(QStringLiteral("Paste"), QStringLiteral("paste:"));
    const auto enabled = [&] {
        menu.prepareToOpen();
        return QList<bool>{cut->isEnabled(), copy->isEnabled(), paste->isEnabled()};
    };
    QGuiApplication::clipboard()->clear();

    field->setStringValue(QStringLiteral("marmalade"));
    ASSERT_TRUE(window.makeFirstResponder(field));
    FieldEditor* editor = field->currentEditor();
    ASSERT_TRUE(editor);
    editor->setSelection(0, 4);
    EXPECT_EQ(enabled(), (QList<bool>{true, true, false}));
    EXPECT_TRUE(copy->performAction());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("marm"));
    EXPECT_TRUE(cut->performAction());
    EXPECT_EQ(editor->text(), QStringLiteral("alade"));
    editor->end(false);
    EXPECT_EQ(enabled(), (QList<bool>{false, false, true})) << "no selection; text to paste";
    EXPECT_TRUE(paste->performAction());
    EXPECT_EQ(editor->text(), QStringLiteral("alademarm"));

    // A text view.
    text->setFocus();
    ASSERT_TRUE(test::runUntil([&] { return window.focusWidget() == text; }));
    text->setPlainText(QStringLiteral("bitter oranges"));
    text->selectAll();
    EXPECT_EQ(enabled(), (QList<bool>{true, true, true}));
    EXPECT_TRUE(cut->performAction());
    EXPECT_TRUE(text->toPlainText().isEmpty());
    EXPECT_TRUE(paste->performAction());
    EXPECT_EQ(text->toPlainText(), QStringLiteral("bitter oranges"));
    text->setReadOnly(true);
    text->selectAll();
    EXPECT_EQ(enabled(), (QList<bool>{false, true, false})) << "read only";
    QGuiApplication::clipboard()->clear();
}

TEST_F(ApplicationTest, ModalRunStopsWithItsCode)
{
    Application& application = Application::sharedApplication();
    Window window(QRectF(0, 0, 120, 80));
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(application.modalWindow(), &window);
        application.stopModalWithCode(42);
    });
    EXPECT_EQ(application.runModalForWindow(&window), 42);
    EXPECT_EQ(application.modalWindow(), nullptr);
    // Nested runs stop innermost first.
    Window inner(QRectF(0, 0, 50, 50));
    qint64 innerCode = 0;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] { application.stopModal(); });
        innerCode = application.runModalForWindow(&inner);
        application.abortModal();
    });
    EXPECT_EQ(application.runModalForWindow(&window), Application::ModalResponseAbort);
    EXPECT_EQ(innerCode, Application::ModalResponseStop);
}

TEST_F(ApplicationTest, SheetsEndWithTheirCodeAndContextAndQueue)
{
    Window window(QRectF(0, 0, 300, 200));
    Window first(QRectF(0, 0, 100, 50));
    Window second(QRectF(0, 0, 100, 50));
    QList<std::pair<Window*, qint64>> ended;
    QVariant context;
    window.beginSheet(&first, [&](Window* sheet, qint64 code, const QVariant& info) {
        ended.append({sheet, code});
        context = info;
    }, QStringLiteral("group"));
    window.beginSheet(&second, [&](Window* sheet, qint64 code, const QVariant&) { ended.append({sheet, code}); });
    EXPECT_EQ(window.attachedSheet(), &first);
    EXPECT_TRUE(first.isSheet());
    window.endSheet(&second, 5);  // not attached yet: nothing
    window.endSheet(&first, 1000);
    EXPECT_EQ(context, QVariant(QStringLiteral("group")));
    EXPECT_EQ(window.attachedSheet(), &second);
    window.endSheet(&second, 1001);
    ASSERT_EQ(ended.size(), 2);
    EXPECT_EQ(ended[0], std::make_pair(&first, qint64(1000)));
    EXPECT_EQ(ended[1], std::make_pair(&second, qint64(1001)));
    EXPECT_EQ(presenter().presentations().size(), 2);
}

TEST_F(ApplicationTest, ScriptedAlertAnswersASheetsEndCallback)
{
    Window window(QRectF(0, 0, 300, 200));
    Alert alert;
    alert.setMessageText(QStringLiteral("Are you sure you want to remove this group?"));
    alert.setInformativeText(QStringLiteral("The items will remain in the library."));
    alert.addButtonWithTitle(QStringLiteral("Remove"));
    alert.addButtonWithTitle(QStringLiteral("Cancel"));
    presenter().answerAlert(Alert::SecondButtonReturn);
    qint64 code = 0;
    QVariant context;
    alert.beginSheetModalForWindow(&window, [&](Alert*, qint64 returnCode, const QVariant& info) {
        code = returnCode;
        context = info;
    }, 7);
    EXPECT_EQ(code, 0);  // a sheet answers later, like the user
    ASSERT_TRUE(test::runUntil([&] { return code != 0; }));
    EXPECT_EQ(code, 1001);
    EXPECT_EQ(context.toInt(), 7);
    ASSERT_EQ(presenter().presentations().size(), 1);
    const auto& shown = presenter().presentations().first();
    EXPECT_EQ(shown.kind, ScriptedPresenter::Presentation::Kind::AlertSheet);
    EXPECT_EQ(shown.buttonTitles, (QStringList{"Remove", "Cancel"}));
    EXPECT_EQ(shown.window, &window);
    // Buttons answer by position; the default and cancel keys are set.
    EXPECT_EQ(alert.buttons()[0]->keyEquivalent(), QStringLiteral("\r"));
    EXPECT_EQ(alert.buttons()[1]->keyEquivalent(), QString(QChar(0x1B)));
    // Unscripted, an alert is recorded and answers neither button.
    Alert unscripted;
    unscripted.addButtonWithTitle(QStringLiteral("Quit"));
    EXPECT_EQ(unscripted.runModal(), Application::ModalResponseAbort);
    EXPECT_EQ(presenter().unansweredCount(), 1);
}

TEST_F(ApplicationTest, AnAlertOutlivesTheWindowItWasASheetOn)
{
    Presenter::install(nullptr);
    auto alert = std::make_unique<Alert>();
    alert->addButtonWithTitle(QStringLiteral("OK"));
    qint64 code = 0;
    {
        Window window(QRectF(0, 0, 300, 200));
        window.orderFront(nullptr);
        alert->beginSheetModalForWindow(&window, [&](Alert*, qint64 returnCode, const QVariant&) { code = returnCode; });
        ASSERT_EQ(window.attachedSheet(), alert->window());
        alert->buttons().first()->performClick(nullptr);
        EXPECT_EQ(code, Alert::FirstButtonReturn);
    }
    EXPECT_FALSE(alert->window()->isVisible());
    alert.reset();  // deletes its panel once, after the window went
}

TEST_F(ApplicationTest, AlertButtonsEndTheModalRunOnScreen)
{
    // The on-screen presenter: clicking the second button ends the run with 1001.
    Presenter::install(nullptr);
    Alert alert;
    alert.setMessageText(QStringLiteral("Files are being copied. Are you sure you want to quit?"));
    alert.addButtonWithTitle(QStringLiteral("Quit"));
    Button* cancel = alert.addButtonWithTitle(QStringLiteral("Cancel"));
    QTimer::singleShot(0, [&] { cancel->performClick(nullptr); });
    EXPECT_EQ(alert.runModal(), Alert::SecondButtonReturn);
    EXPECT_FALSE(alert.window()->isVisible());
}

TEST_F(ApplicationTest, LaunchingOpenFilesAndTermination)
{
    Application& application = Application::sharedApplication();
    uitest::AppDelegate appDelegate;
    application.setDelegate(&appDelegate);
    // Files and links that arrive before launching wait, and are handed over between will- and
    // did-finish-launching (the shared application launches once per process, here).
    if (!application.isFinishedLaunching()) {
        application.openFiles({QStringLiteral("/tmp/early.txt")});
        application.openURLs({QUrl(QStringLiteral("x-corvale-item://1"))});
        EXPECT_TRUE(appDelegate.calls.isEmpty());
        application.finishLaunching();
        EXPECT_EQ(appDelegate.calls, (QStringList{"will", "openFiles", "did"}));
        EXPECT_EQ(appDelegate.openedFiles, QStringList{QStringLiteral("/tmp/early.txt")});
    }
    application.finishLaunching();
    appDelegate.openedFiles.clear();
    application.openFiles({QStringLiteral("/tmp/a.txt")});
    EXPECT_EQ(appDelegate.openedFiles, QStringList{QStringLiteral("/tmp/a.txt")});

    // Terminate later holds the quit until the reply; cancel keeps running.
    appDelegate.terminateReply = ApplicationDelegate::TerminateReply::Later;
    application.terminate(nullptr);
    EXPECT_TRUE(application.isTerminationPending());
    application.terminate(nullptr);  // a second request while one is pending asks nothing
    EXPECT_EQ(appDelegate.calls.count(QStringLiteral("shouldTerminate")), 1);
    application.replyToApplicationShouldTerminate(false);
    EXPECT_FALSE(application.isTerminationPending());
    EXPECT_FALSE(application.isTerminated());
    appDelegate.terminateReply = ApplicationDelegate::TerminateReply::Cancel;
    application.terminate(nullptr);
    EXPECT_FALSE(application.isTerminated());
    EXPECT_FALSE(appDelegate.calls.contains(QStringLiteral("willTerminate")));
    application.setDelegate(nullptr);
}

namespace {

// The delegate holds the quit open ("later") while the tabs close, and the tabs all close at once, inside
// its own question: its reply to the quit arrives before it has answered. Runs the application's event
// loop through that quit and ends the process with 0 when the quit went on exactly once, saying on
// standard error what happened.
[[noreturn]] void quitHeldOpenAndRepliedToAtOnce()
{
    Application& application = Application::sharedApplication();
    uitest::AppDelegate appDelegate;
    appDelegate.terminateReply = ApplicationDelegate::TerminateReply::Later;
    appDelegate.whileAskedToTerminate = [](Application& app) { app.replyToApplicationShouldTerminate(true); };
    application.setDelegate(&appDelegate);
    QTimer::singleShot(0, &application, [&application] { application.terminate(nullptr); });
    // Only ends a quit that hangs; the quit itself waits for nothing.
    QTimer::singleShot(120000, &application, [] { QCoreApplication::exit(3); });
    const int code = application.run();
    // Later replies and quits, as a tab that closes late would send, change nothing.
    application.replyToApplicationShouldTerminate(true);
    application.terminate(nullptr);
    const auto asked = appDelegate.calls.count(QStringLiteral("shouldTerminate"));
    const auto told = appDelegate.calls.count(QStringLiteral("willTerminate"));
    std::fprintf(stderr, "asked %d, told %d, terminated %d, run ended with %d\n", int(asked), int(told),
                 int(application.isTerminated()), code);
    std::fflush(stderr);
    application.setDelegate(nullptr);
    std::_Exit(asked == 1 && told == 1 && application.isTerminated() && code == 0 ? 0 : 1);
}

} // namespace

// A reply to a quit the delegate holds open that comes before the delegate has said it holds it (every
// tab closed at once) is not lost: the quit goes on, once. Quitting ends the process's one application
// for good, so this runs in a process of its own.
TEST_F(ApplicationTest, AQuitRepliedToBeforeTheDelegateHoldsItGoesOnOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitHeldOpenAndRepliedToAtOnce(), ::testing::ExitedWithCode(0),
                "asked 1, told 1, terminated 1, run ended with 0");
}

// An early "no" (a tab that would not close) cancels the quit at once: nothing stays pending, and the
// next quit asks the delegate again.
TEST_F(ApplicationTest, AQuitRefusedBeforeTheDelegateHoldsItIsCancelled)
{
    Application& application = Application::sharedApplication();
    uitest::AppDelegate appDelegate;
    application.setDelegate(&appDelegate);
    application.finishLaunching();
    appDelegate.terminateReply = ApplicationDelegate::TerminateReply::Later;
    appDelegate.whileAskedToTerminate = [](Application& app) { app.replyToApplicationShouldTerminate(false); };
    application.terminate(nullptr);
    EXPECT_FALSE(application.isTerminationPending());
    EXPECT_FALSE(application.isTerminated());

    appDelegate.whileAskedToTerminate = {};
    application.terminate(nullptr);
    EXPECT_EQ(appDelegate.calls.count(QStringLiteral("shouldTerminate")), 2);
    EXPECT_TRUE(application.isTerminationPending());
    application.replyToApplicationShouldTerminate(false);
    EXPECT_FALSE(application.isTerminationPending());
    EXPECT_FALSE(appDelegate.calls.contains(QStringLiteral("willTerminate")));
    application.setDelegate(nullptr);
}

TEST_F(ApplicationTest, ErrorsPassTheWillPresentHook)
{
    Application& application = Application::sharedApplication();
    uitest::AppDelegate appDelegate;
    appDelegate.errorHook = [](const Error& error) {
        Error replaced = Error::make(QStringLiteral("NSCocoaErrorDomain"), error.code(), QStringLiteral("An unknown error occurred."));
        replaced.setUnderlyingError(error);
        return replaced;
    };
    application.setDelegate(&appDelegate);
    presenter().answerAlert(Alert::FirstButtonReturn);
    application.presentError(Error(QStringLiteral("Test"), 3));
    ASSERT_EQ(presenter().presentations().size(), 1);
    EXPECT_EQ(presenter().presentations().first().messageText, QStringLiteral("An unknown error occurred."));
    EXPECT_EQ(presenter().presentations().first().buttonTitles, QStringList{QStringLiteral("OK")});
    application.setDelegate(nullptr);

    // Help anchors open the registered book's page at the anchor.
    QUrl opened;
    application.setUrlOpener([&](const QUrl& url) {
        opened = url;
        return true;
    });
    application.registerHelpBook(QStringLiteral("Corvale Help"), QUrl::fromLocalFile(QStringLiteral("/usr/share/help/index.html")));
    EXPECT_TRUE(application.openHelpAnchor(QStringLiteral("smartgroups"), QStringLiteral("Corvale Help")));
    EXPECT_EQ(opened.fragment(), QStringLiteral("smartgroups"));
    EXPECT_FALSE(application.openHelpAnchor(QStringLiteral("x"), QStringLiteral("Unknown Book")));
}

TEST_F(ApplicationTest, KeyWindowsOrderAndAutosavedFrames)
{
    Application& application = Application::sharedApplication();
    Window document(QRectF(50, 50, 300, 200));
    Window borderless(QRectF(60, 60, 100, 100), Window::Borderless);
    QStringList notices;
    NotificationCenter::defaultCenter().addObserver(this, QString(), &document, [&](const Notification& n) {
        if (n.name.contains(QLatin1String("Key")))
            notices.append(n.name);
    });
    document.makeKeyAndOrderFront(nullptr);
    borderless.orderFront(nullptr);
    borderless.makeKeyWindow();  // a borderless window cannot become key
    EXPECT_TRUE(document.isKeyWindow());
    EXPECT_TRUE(document.isMainWindow());
    EXPECT_EQ(application.orderedWindows().first(), &borderless);
    EXPECT_EQ(notices, QStringList{Window::DidBecomeKeyNotification});
    document.orderOut(nullptr);
    EXPECT_FALSE(document.isKeyWindow());
    EXPECT_EQ(notices.last(), Window::DidResignKeyNotification);
    NotificationCenter::defaultCenter().removeObserver(this);

    // A frame saved under a name is taken by the next window of that name.
    document.setFrame(QRectF(120, 130, 400, 250), true);
    ASSERT_TRUE(document.setFrameAutosaveName(QStringLiteral("Library")));
    document.saveFrameUsingName(QStringLiteral("Library"));
    EXPECT_FALSE(borderless.setFrameAutosaveName(QStringLiteral("Library")));
    const QString saved = UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("NSWindow Frame Library"));
    EXPECT_TRUE(saved.startsWith(QStringLiteral("120 130 400 250 "))) << saved.toStdString();
    Window later(QRectF(0, 0, 100, 100));
    EXPECT_TRUE(later.setFrameUsingName(QStringLiteral("Library")));
    EXPECT_EQ(later.frame(), QRectF(120, 130, 400, 250));
    EXPECT_FALSE(later.setFrameFromString(QStringLiteral("garbage")));
    EXPECT_EQ(later.frame(), QRectF(120, 130, 400, 250));
    // The content rect is the frame less the menu bar and toolbar above it.
    EXPECT_EQ(later.contentRectForFrameRect(later.frame()), later.frame());
}

// A window that takes its frame under a name opens whole inside the room the screen leaves beside its
// panels: a frame saved for a larger or other screen, or a first frame too tall for this one, is fitted.
TEST_F(ApplicationTest, AWindowTakingItsSavedFrameOpensWholeOnTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const double screenHeight = QGuiApplication::primaryScreen()->geometry().height();
    const QRectF area(available.x(), screenHeight - available.y() - available.height(), available.width(), available.height());
    struct Case {
        const char* what;
        QRectF saved;
    };
    const Case cases[] = {
        {"below the bottom", QRectF(area.x() + 10, area.y() - 150, 300, 200)},
        {"past the right", QRectF(area.right() - 100, area.y() + 10, 300, 200)},
        {"taller and wider than the screen", QRectF(area.x(), area.y(), area.width() + 200, area.height() + 300)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults::standardUserDefaults().setObject(QStringLiteral("%1 %2 %3 %4 ")
                                                           .arg(c.saved.x())
                                                           .arg(c.saved.y())
                                                           .arg(c.saved.width())
                                                           .arg(c.saved.height()),
                                                       QStringLiteral("NSWindow Frame Fitted"));
        Window window(QRectF(0, 0, 100, 100));
        ASSERT_TRUE(window.setFrameAutosaveName(QStringLiteral("Fitted")));
        const QRectF frame = window.frame();
        EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        EXPECT_EQ(frame.width(), std::min(c.saved.width(), area.width()));
        EXPECT_EQ(frame.height(), std::min(c.saved.height(), area.height()));
    }
    // A frame that fits stays where it was saved.
    const QRectF inside(area.x() + 20, area.y() + 30, 200, 150);
    UserDefaults::standardUserDefaults().setObject(
        QStringLiteral("%1 %2 %3 %4 ").arg(inside.x()).arg(inside.y()).arg(inside.width()).arg(inside.height()),
        QStringLiteral("NSWindow Frame Fitted"));
    Window window(QRectF(0, 0, 100, 100));
    ASSERT_TRUE(window.setFrameAutosaveName(QStringLiteral("Fitted")));
    EXPECT_EQ(window.frame(), inside);
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("NSWindow Frame Fitted"));
}

TEST_F(ApplicationTest, CloseAsksTheDelegateUnlessTheWindowHasNoCloseButton)
{
    struct Refusing : WindowDelegate {
        bool allow = false;
        int willClose = 0;
        bool windowShouldClose(Window*) override { return allow; }
        void windowWillClose(Window*) override { ++willClose; }
    } delegate;
    Window window(QRectF(0, 0, 100, 100));
    window.setDelegate(&delegate);
    window.orderFront(nullptr);
    window.performClose(nullptr);
    EXPECT_TRUE(window.isVisible());
    delegate.allow = true;
    window.performClose(window.closeButton());
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(delegate.willClose, 1);
    Window fixed(QRectF(0, 0, 100, 100), Window::Titled);
    fixed.setDelegate(&delegate);
    fixed.orderFront(nullptr);
    fixed.performClose(nullptr);
    EXPECT_TRUE(fixed.isVisible());
    // Closing without asking still tells the delegate.
    fixed.close();
    EXPECT_FALSE(fixed.isVisible());
    EXPECT_EQ(delegate.willClose, 2);
}

TEST_F(ApplicationTest, MenusUpdateBeforeOpeningAndCarryTheirItemsSettings)
{
    struct Filler : MenuDelegate {
        QStringList calls;
        void menuNeedsUpdate(Menu* menu) override
        {
            calls.append("needsUpdate");
            menu->removeAllItems();
            menu->addItemWithTitle(QStringLiteral("Red & Blue"), QStringLiteral("noSuchAction:"));
        }
    } filler;
    Menu menu;
    menu.setDelegate(&filler);
    menu.addItemWithTitle(QStringLiteral("stale"));
    menu.prepareToOpen();
    EXPECT_EQ(filler.calls, QStringList{"needsUpdate"});
    ASSERT_EQ(menu.numberOfItems(), 1);
    MenuItem* item = menu.itemAtIndex(0);
    EXPECT_FALSE(item->isEnabled());
    // Titles show as they are (no mnemonics), indentation as leading space, key equivalents with command.
    item->setIndentationLevel(2);
    item->setKeyEquivalent(QStringLiteral("N"));
    EXPECT_EQ(item->qAction()->text(), QString(2, QChar(0x2003)) + QStringLiteral("Red && Blue"));
    EXPECT_EQ(item->qAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    item->setState(MenuItem::MixedState);
    EXPECT_EQ(item->state(), MenuItem::MixedState);
    EXPECT_FALSE(item->qAction()->icon().isNull());
    auto* submenu = new Menu(QStringLiteral("Labels"));
    item->setSubmenu(submenu);
    EXPECT_EQ(submenu->supermenu(), &menu);
    EXPECT_EQ(menu.indexOfItemWithSubmenu(submenu), 0);
}

TEST_F(ApplicationTest, AnimatedFrameChangeCompletes)
{
    Window window(QRectF(10, 10, 100, 100));
    bool finished = false;
    window.animateToFrame(QRectF(10, 10, 200, 150), 0.05, [&](bool done) { finished = done; });
    ASSERT_TRUE(test::runUntil([&] { return finished; }));
    EXPECT_EQ(window.frame().size(), QSizeF(200, 150));
    bool superseded = true;
    window.animateToFrame(QRectF(10, 10, 300, 150), 0.2, [&](bool done) { superseded = done; });
    window.setFrame(QRectF(10, 10, 120, 120), false);
    ASSERT_TRUE(test::runUntil([&] { return !superseded; }, 30000));
    EXPECT_EQ(window.frame().size(), QSizeF(120, 120));
}

// A window that does not show the main menu (a panel) still answers the main menu's key equivalents, each
// validated as when chosen; one the validation refuses does nothing.
TEST_F(ApplicationTest, APanelAnswersTheMainMenusKeyEquivalents)
{
    Application& application = Application::sharedApplication();
    Menu mainMenu;
    auto* file = new Menu(QStringLiteral("File"));
    uitest::Responder target;
    MenuItem* quit = file->addItemWithTitle(QStringLiteral("Quit"), QStringLiteral("renameGroup:"), QStringLiteral("q"));
    quit->setTarget(&target);
    mainMenu.addItemWithTitle(QStringLiteral("File"))->setSubmenu(file);
    application.setMainMenu(&mainMenu);

    Window panel(QRectF(0, 0, 200, 100));
    panel.makeKeyAndOrderFront(nullptr);
    QTest::keyClick(&panel, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(target.received, QStringList{QStringLiteral("renameGroup:")});
    target.disabled.insert(QStringLiteral("renameGroup:"));
    QTest::keyClick(&panel, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(target.received.size(), 1);
    QTest::keyClick(&panel, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(target.received.size(), 1);
    application.setMainMenu(nullptr);
}
