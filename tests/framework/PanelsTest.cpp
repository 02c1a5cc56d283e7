/*
 * Drives the panels and views without a user, by calling their methods, sending key events and
 * queuing answers to alerts, then reads back texts, positions and pixels. Alerts go through a
 * presenter installed for one test, and addresses meant for the browser end up in a UrlRecorder.
 * The news test also works on the shared user defaults and a shared controller, so it clears the
 * keys it depends on before it starts. Some tests save pictures of what they showed in the
 * "rendered" folder.
 */
#include "framework/HVNAboutPanel.h"
#include "framework/HVNCrashReportController.h"
#include "framework/HVNCreditsView.h"
#include "framework/HVNNewsPanelController.h"
#include "framework/HVNSolidColorView.h"

#include "platform/core/UserDefaults.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/AlertPanel.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/window/Window.h"
#include "tests/framework/UrlRecorder.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// Rendered panels go beside the test executable, for looking at.
QString renderPath(const QString& name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

// Starts with a name and a short version. The entries are inserted afterwards, so one with the
// same key replaces the value given here.
QVariantMap info(std::initializer_list<std::pair<QString, QVariant>> entries)
{
    QVariantMap map {{QStringLiteral("CFBundleName"), QStringLiteral("Corvale")},
                     {QStringLiteral("CFBundleShortVersionString"), QStringLiteral("2.4.5")}};
    for (const auto& [key, value] : entries)
        map.insert(key, value);
    return map;
}

// A scripted presenter that also keeps a picture of every alert it answers.
class RenderingPresenter : public platform::ScriptedPresenter {
public:
    QString pictureName;

    qint64 runAlert(platform::Alert& alert) override
    {
        // Drawn before the scripted answer is given. The name is cleared so that one setting
        // yields one picture and a later alert does not overwrite it.
        if (!pictureName.isEmpty()) {
            alert.window()->grab().save(renderPath(pictureName));
            pictureName.clear();
        }
        return ScriptedPresenter::runAlert(alert);
    }
};

// Installs a presenter for one test and puts the previous one back.
class PresenterScope {
public:
    // Members are initialised in the order of their declaration, so presenter is made before
    // m_previous, whose initialiser hands it to install. Swapping the two declarations would pass
    // on a pointer not yet set. The installed unique_ptr owns the object; the raw pointer here is
    // only for access.
    PresenterScope() : m_previous(platform::Presenter::install(std::unique_ptr<platform::Presenter>(presenter))) {}
    // Once the previous presenter is back, the raw pointer must not be used any more.
    ~PresenterScope() { platform::Presenter::install(std::move(m_previous)); }
    RenderingPresenter* presenter = new RenderingPresenter;

private:
    std::unique_ptr<platform::Presenter> m_previous;
};

} // namespace

TEST(AboutPanel, VersionLineOfEachEdition)
{
    struct Case {
        QVariantMap info;
        bool store;
        QString line;
    };
    // The second case has both build numbers, and the store line shows 77 from HSBuildVersion
    // instead of 2451. The last has neither, which leaves the parentheses empty.
    const Case cases[] = {
        {info({{QStringLiteral("CFBundleVersion"), QStringLiteral("2451")}}), false, QStringLiteral("2.4.5 (2451)")},
        {info({{QStringLiteral("CFBundleVersion"), QStringLiteral("2451")},
               {QStringLiteral("LSApplicationCategoryType"), QStringLiteral("public.app-category.productivity")},
               {QStringLiteral("HSBuildVersion"), QStringLiteral("77")}}),
         true, QStringLiteral("2.4.5 (77) Mac App Store Version")},
        {info({}), false, QStringLiteral("2.4.5 ()")},
    };
    for (const Case& c : cases) {
        HVNAboutPanel panel(c.info);
        EXPECT_EQ(panel.isMacAppStoreVersion(), c.store);
        EXPECT_EQ(panel.versionString(), c.line);
        EXPECT_EQ(panel.versionField()->stringValue(), c.line);
    }
    // Given no dictionary, the panel reads the program's Info dictionary.
    HVNAboutPanel program;
    EXPECT_EQ(program.versionString(), QStringLiteral("2.4.5 (2451)"));
}

TEST(AboutPanel, CreditsScrollUpAndStartAgainBelowTheView)
{
    // The height of 170 is the one the step count below is built on.
    HVNCreditsView view(QRectF(0, 0, 300, 170));
    view.startAnimation();
    ASSERT_TRUE(view.isAnimating());
    const qreal height = view.textHeight();
    ASSERT_GT(height, 100) << "the credits resource is read";
    // y grows upwards and marks the text's lower edge, so at -height the upper edge lies at 0 and
    // the whole text is hidden below the view.
    EXPECT_EQ(view.textLocation(), QPointF(0, -height));
    EXPECT_EQ(view.creditsText()->textWidth(), 300);

    view.incrementTextLocation();
    EXPECT_EQ(view.textLocation().y(), -height + 1);
    // The bottom edge reaches the top after height + view height steps, and the text starts over.
    const int steps = static_cast<int>(std::ceil(height)) + 170;
    // One step was taken above and the loop takes steps - 2, so one is left before the restart.
    // For a text 400.5 high, steps is 401 + 170 = 571; after 570 steps y is 169.5, and the next
    // step would pass 170.
    for (int i = 1; i < steps - 1; ++i)
        view.incrementTextLocation();
    EXPECT_LT(view.textLocation().y(), 170);
    EXPECT_GT(view.textLocation().y(), 160);
    view.incrementTextLocation();
    EXPECT_EQ(view.textLocation(), QPointF(0, -height));

    // Starting again while running changes nothing.
    view.incrementTextLocation();
    view.startAnimation();
    EXPECT_EQ(view.textLocation().y(), -height + 1);
    view.stopAnimation();
    EXPECT_FALSE(view.isAnimating());
    // Stopped, the view is plain white.
    const QImage stopped = view.grab().toImage();
    EXPECT_EQ(stopped.pixelColor(150, 85), QColor(Qt::white));
}

TEST(AboutPanel, EscapeClosesAndReopeningStartsTheCreditsFromBelow)
{
    HVNAboutPanel panel(info({{QStringLiteral("CFBundleVersion"), QStringLiteral("2451")},
                              {QStringLiteral("NSHumanReadableCopyright"), QStringLiteral("Copyright \u00a9 Halvern")}}));
    panel.showWindow(nullptr);
    platform::Window* window = panel.window();
    EXPECT_TRUE(window->isVisible());
    HVNCreditsView* credits = panel.creditsView();
    ASSERT_TRUE(credits->isAnimating()) << "becoming key starts the credits";
    // A step is 1 and nothing here calls incrementTextLocation yet, so a gain of more than 2 must
    // come from the timer.
    EXPECT_TRUE(test::runUntil([&] { return credits->textLocation().y() > -credits->textHeight() + 2; }, 30000))
        << "the timer moves the text";

    // Scroll the text into the middle of the view and keep a picture.
    while (credits->textLocation().y() < credits->height() * 0.6 - credits->textHeight() * 0.25)
        credits->incrementTextLocation();
    const QImage picture = window->grab().toImage();
    picture.save(renderPath(QStringLiteral("about-panel.png")));
    EXPECT_EQ(picture.pixelColor(3, 3), QColor(Qt::white)) << "a white window";

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &escape);
    // The window may take a while to go, so events are run until it has.
    EXPECT_TRUE(test::runUntil([&] { return !window->isVisible(); }, 30000)) << "Escape closes the panel";
    EXPECT_FALSE(credits->isAnimating());

    panel.showWindow(nullptr);
    EXPECT_TRUE(credits->isAnimating());
    // The test runs no events after showWindow, so no timer step has blurred the exact starting
    // position.
    EXPECT_EQ(credits->textLocation(), QPointF(0, -credits->textHeight()));
    window->close();
}

TEST(SolidColorView, FillsWithItsColourFromTheNextRedraw)
{
    HVNSolidColorView view(QRectF(0, 0, 20, 20));
    EXPECT_EQ(view.backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 10), QColor(Qt::white));
    view.setBackgroundColor(QColor(200, 30, 30));
    // grab paints the view anew, so the colour can be read without showing a window.
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 10), QColor(200, 30, 30));
}

TEST(NewsPanel, CancellingRemembersThePromptAndTheCommandShowsItAgain)
{
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // A flag left by an earlier run would suppress the first prompt, and a stored address would
    // replace the built-in one expected below.
    defaults.removeObjectForKey(HVNNewsPanelController::SubscribeToNewsPanelRunKey);
    defaults.removeObjectForKey(HVNNewsPanelController::NewsSubscribeURLKey);
    test::UrlRecorder browser;
    PresenterScope scope;
    RenderingPresenter* presenter = scope.presenter;
    HVNNewsPanelController& news = HVNNewsPanelController::sharedPanel();

    presenter->pictureName = QStringLiteral("news-prompt.png");
    // The answer has to be queued first, because the alert is run and answered inside the call.
    // The second button is Cancel.
    presenter->answerAlert(platform::Alert::SecondButtonReturn);
    news.showSubscribePanelIfFirstRun();
    ASSERT_EQ(presenter->presentations().size(), 1);
    const platform::ScriptedPresenter::Presentation& prompt = presenter->presentations()[0];
    EXPECT_EQ(prompt.messageText, QStringLiteral("Sign Up for News"));
    EXPECT_EQ(prompt.informativeText, QStringLiteral("For the latest news about applications and updates, subscribe to our "
                                                     "infrequent mailing list. Your details will not be shared with anyone else."));
    EXPECT_EQ(prompt.buttonTitles, (QStringList {QStringLiteral("Subscribe..."), QStringLiteral("Cancel")}));
    // Cancelling sets the flag too, so the prompt counts as seen whatever the answer was.
    EXPECT_TRUE(defaults.boolForKey(HVNNewsPanelController::SubscribeToNewsPanelRunKey));
    EXPECT_TRUE(browser.opened.isEmpty());

    // Already shown: no prompt.
    news.showSubscribePanelIfFirstRun();
    EXPECT_EQ(presenter->presentations().size(), 1);

    presenter->answerAlert(platform::Alert::FirstButtonReturn);
    // Shows the alert although the flag is set; only showSubscribePanelIfFirstRun looks at it. No
    // address is stored, so the built-in one opens.
    news.showSubscribePanel();
    EXPECT_EQ(browser.opened, (QList<QUrl> {QUrl(QStringLiteral("http://www.halvern.com/news/subscribe"))}));

    defaults.setObject(QStringLiteral("https://news.example.org/news/subscribe"), HVNNewsPanelController::NewsSubscribeURLKey);
    presenter->answerAlert(platform::Alert::FirstButtonReturn);
    news.showSubscribePanel();
    // value(1) is the second address opened, and an empty QUrl if there was none, so a failure is
    // reported without an index out of range.
    EXPECT_EQ(browser.opened.value(1), QUrl(QStringLiteral("https://news.example.org/news/subscribe")));
    EXPECT_EQ(presenter->unansweredCount(), 0);
    // Leaves the built-in address in force for later users of the same defaults.
    defaults.removeObjectForKey(HVNNewsPanelController::NewsSubscribeURLKey);
}

// Fills the window from both sides: the log goes in through the controller, while the address and
// the description are put into the fields as a user would and read back through email() and
// description().
TEST(CrashReport, WindowRendersItsFields)
{
    HVNCrashReportController controller;
    platform::Window* window = controller.window();
    controller.setCrashReportLog(HVNCrashReportController::reportEntry(
        QStringLiteral("Corvale_2026-12-16-190750_17665.crash"),
        QStringLiteral("Process:         Corvale [17665]\n\nException Type:  SIGSEGV\n\nThread crashed:\n     1\tCVItem::filename() const (in corvale) + 8\n")));
    controller.emailField()->setStringValue(QStringLiteral("Ann Lee <ann@example.org>"));
    controller.descriptionText()->setPlainText(QStringLiteral("I renamed an item in the trash."));
    window->show();
    window->grab().save(renderPath(QStringLiteral("crash-report.png")));
    EXPECT_EQ(controller.email(), QStringLiteral("Ann Lee <ann@example.org>"));
    EXPECT_EQ(controller.description(), QStringLiteral("I renamed an item in the trash."));
    // Hides the window so that it does not stay on the screen during later tests.
    window->orderOut(nullptr);
}
