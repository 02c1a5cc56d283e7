/*
 * Tests how crash logs are found, offered in a modal window, and then sent or cancelled. Most
 * tests reset the state with startFromLastCheck(), write crash logs with chosen file times, arm a
 * WindowScript and call checkForCrash(). That call returns only after the window has closed, so
 * the script must be armed before it; its timer then works the window from inside the modal loop.
 * The user defaults, the log folders and the upload address outlive a single test, which is why
 * tests reset them.
 */
#include "framework/HVNCrashReportController.h"
#include "framework/HVNCrashSignalHandler.h"
#include "framework/HVNLogManager.h"

#include "platform/core/Dates.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/ApplicationFolders.h"
#include "tests/framework/LoopbackHttpServer.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include "platform/ui/app/Application.h"
#include "platform/ui/control/Button.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "platform/ui/control/TextField.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/Presenter.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/window/Window.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The shared instance of the whole process: what one test stores is still there for the next.
platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standardUserDefaults();
}

// File times are given as offsets from this instant, so which log counts as newer or older than
// the check does not hang on the real clock.
const QDateTime kLastCheck = QDateTime(QDate(2026, 11, 2), QTime(10, 0, 0), Qt::UTC);

// Asks the signal handler for its folder, so the logs written by tests lie where the handler's own
// would.
QString crashFolder()
{
    return HVNCrashSignalHandler::crashLogDirectory();
}

// Sets the file time after writing, because writing itself would set it to the present. The folder
// is created first, since a reset may have removed it.
void writeDated(const QString& path, const QByteArray& contents, const QDateTime& modified)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::writeFile(path, contents);
    QFile file(path);
    // setFileTime() needs an open file. ReadWrite keeps the contents, whereas WriteOnly alone
    // would truncate them.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// A fresh state: the last check at kLastCheck, no crash logs, one log file of the program.
void startFromLastCheck()
{
    // Removes what earlier tests left, so that old files cannot become candidates.
    QDir(platform::ApplicationFolders::logs()).removeRecursively();
    defaults().setDouble(platform::Dates::timeIntervalSinceReferenceDate(kLastCheck), HVNCrashReportController::LastCrashReportDateKey);
    defaults().removeObjectForKey(HVNCrashReportController::NumberOfUnreportedCrashesKey);
    defaults().removeObjectForKey(HVNCrashReportController::EmailAddressKey);
    // Two logs, two days and one minute before the last check. The reports expected in the tests
    // contain only the newer one, which shows that older launches are left out.
    writeDated(platform::ApplicationFolders::logs() + QStringLiteral("/test_framework_2026-11-01-090000.log"), "older launch\n",
               kLastCheck.addDays(-2));
    writeDated(platform::ApplicationFolders::logs() + QStringLiteral("/test_framework_2026-11-02-093000.log"), "newest launch\n",
               kLastCheck.addSecs(-60));
}

// Runs action on the report window once the modal check shows it; records whether it appeared.
struct WindowScript {
    explicit WindowScript(std::function<void(HVNCrashReportController*)> a) : action(std::move(a)) {}
    // Runs at most once per arming, inside the timer callback, while checkForCrash() has not yet
    // returned. It has to bring about the closing of the window, or the check would go on waiting.
    std::function<void(HVNCrashReportController*)> action;
    // Stays false when the window never came, which is what the tests without an offer check.
    bool shown = false;
    // Taken before the action runs, as the action may edit the fields or close the window.
    QString reportText;
    QString emailText;
    // Destroying the script destroys the timer and with it the connection, so the captured this is
    // not used after the script is gone. The script must stay at its address once armed.
    std::unique_ptr<QTimer> timer;

    // Polls until the window runs modally; a script whose window never came is disarmed when it goes.
    void arm()
    {
        timer = std::make_unique<QTimer>();
        timer->setInterval(10);
        QObject::connect(timer.get(), &QTimer::timeout, [this] {
            platform::Window* window = platform::Application::sharedApplication().modalWindow();
            // Any other state, such as no modal window yet or a different one in front, just waits
            // for the next tick.
            if (!window || window->objectName() != QLatin1String("CrashReport") || !window->isVisible())
                return;
            auto* controller = qobject_cast<HVNCrashReportController*>(window->windowController());
            // A failure here leaves the lambda only, not the test that armed the script.
            ASSERT_NE(controller, nullptr);
            // Stopped before the action, because the action may run events itself, for instance
            // during an alert; another tick would then start the action a second time.
            timer->stop();
            shown = true;
            reportText = controller->crashLogText()->toPlainText();
            emailText = controller->email();
            action(controller);
        });
        timer->start();
    }
};

// Finds the button by its object name and triggers it as a user would. A failed ASSERT_NE leaves
// this helper only, so the caller goes on.
void click(HVNCrashReportController* controller, const char* name)
{
    auto* button = controller->window()->findChild<platform::Button*>(QString::fromLatin1(name));
    ASSERT_NE(button, nullptr);
    button->performClick(nullptr);
}

} // namespace

// Fixes the exact bytes of the form: CRLF between its lines, while the report's own line feeds
// stay as they are. The accented letter is expected as its two UTF-8 bytes, so the body is not
// converted to another encoding.
TEST(CrashReport, UploadBodyFollowsTheFormByteForByte)
{
    const QByteArray body = HVNCrashReportController::requestBody(
        QStringLiteral("Corvale"), QStringLiteral("Ann Lee <ann@example.org>"), QString::fromUtf8("Dropped a caf\xc3\xa9 folder"),
        QStringLiteral("\n\nREPORT"));
    const QByteArray expected =
        "--0xBsZwNpTsMbRqL\r\n"
        "Content-Disposition: form-data; name=\"product\"\r\n"
        "\r\n"
        "Corvale\r\n"
        "--0xBsZwNpTsMbRqL\r\n"
        "Content-Disposition: form-data; name=\"crashlog\"\r\n"
        "\r\n"
        "Email: Ann Lee <ann@example.org>\r\n"
        "Description: Dropped a caf\xc3\xa9 folder\r\n"
        "\r\n"
        "###\r\n"
        "\r\n"
        "\n\nREPORT"
        "\r\n--0xBsZwNpTsMbRqL--\r\n";
    EXPECT_EQ(body, expected);
    // Two parts open with the boundary and the end marker repeats it, which makes three. A further
    // one would mean that the boundary also occurs within the content.
    EXPECT_EQ(body.count("0xBsZwNpTsMbRqL"), 3);
}

// An entry is the file name between two lines of 80 stars, followed by the text. The last report
// is what follows the final separator, so "one", "two" and "three" joined give "three"; a text
// without a separator comes back whole.
TEST(CrashReport, ReportEntriesAndTheLastReportOfACrashLog)
{
    const QString stars(80, QLatin1Char('*'));
    EXPECT_EQ(HVNCrashReportController::reportEntry(QStringLiteral("a.crash"), QStringLiteral("text")),
              QStringLiteral("\n\n") + stars + QStringLiteral("\na.crash\n\n") + stars + QStringLiteral("\n\ntext"));
    const QString sep = QStringLiteral("\n\n**********\n\n");
    EXPECT_EQ(HVNCrashReportController::lastReport(QStringLiteral("one") + sep + QStringLiteral("two") + sep + QStringLiteral("three")),
              QStringLiteral("three"));
    EXPECT_EQ(HVNCrashReportController::lastReport(QStringLiteral("only one")), QStringLiteral("only one"));
}

TEST(CrashReport, FirstRunStoresTheTimeAndReportsNothing)
{
    // The time is stored at full precision: cut to whole seconds it would come before the check began,
    // unless a new second began during the check. Then the check is made again; a stored time that is
    // right passes whatever the clock did meanwhile.
    double before = 0;
    double after = 0;
    double stored = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        startFromLastCheck();
        // Without a stored time the check counts as the first run. The crash log written next is
        // brand new and must still not be offered.
        defaults().removeObjectForKey(HVNCrashReportController::LastCrashReportDateKey);
        writeDated(crashFolder() + QStringLiteral("/test_framework_2026-11-02-120000_1.crash"), "crash", QDateTime::currentDateTimeUtc());
        before = platform::Dates::timeIntervalSinceReferenceDate(QDateTime::currentDateTimeUtc());
        // Cancels a window that should not appear, so that a failure shows up as a failed
        // expectation and not as a hang.
        WindowScript script([](HVNCrashReportController* controller) { click(controller, "cancel"); });
        script.arm();
        EXPECT_FALSE(HVNCrashReportController::checkForCrash());
        EXPECT_FALSE(script.shown);
        after = platform::Dates::timeIntervalSinceReferenceDate(QDateTime::currentDateTimeUtc());
        stored = defaults().doubleForKey(HVNCrashReportController::LastCrashReportDateKey);
        // Ends the loop when the whole check fell within one second. With 100.400 before and
        // 100.450 after, a time cut to 100 would lie below the lower bound and be caught. With
        // 100.990 and 101.010, a time cut to 101 would pass unnoticed, so the check is repeated.
        if (std::floor(before - 0.001) == std::floor(after + 0.001))
            break;
    }
    // The millisecond on either side allows for rounding in the conversion from clock time to a
    // double.
    EXPECT_GE(stored, before - 0.001) << "kept at full precision";
    EXPECT_LE(stored, after + 0.001);
}

// The limit is strict: a log with exactly the time of the last check is not offered, one a second
// later is. The blank log is new enough but holds only white space, so it is passed over as well.
TEST(CrashReport, OnlyLogsNewerThanTheLastCheckWithTextAreOffered)
{
    struct Case {
        const char* label;
        int secondsAfterLastCheck;
        QByteArray contents;
        bool offered;
    };
    const Case cases[] = {
        {"same time as the last check", 0, "crash", false},
        {"one second later", 1, "crash", true},
        {"older", -30, "crash", false},
        {"blank", 5, " \n\t\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startFromLastCheck();
        // The file name is the same in each case, so the differing results can come only from the
        // file time and the contents.
        writeDated(crashFolder() + QStringLiteral("/test_framework_2026-11-02-100000_7.crash"), c.contents,
                   kLastCheck.addSecs(c.secondsAfterLastCheck));
        WindowScript script([](HVNCrashReportController* controller) { click(controller, "cancel"); });
        script.arm();
        EXPECT_EQ(HVNCrashReportController::checkForCrash(), c.offered);
        EXPECT_EQ(script.shown, c.offered);
        // Lets events still queued after the check run before the next case resets the state.
        QApplication::processEvents();
    }
}

TEST(CrashReport, CancellingCountsTheCrashAndMovesTheLastCheckOn)
{
    startFromLastCheck();
    const QString sep = QStringLiteral("\n\n**********\n\n");
    // One file with three reports; the expected text below has only the third, with its final line
    // feed kept.
    writeDated(crashFolder() + QStringLiteral("/test_framework_2026-11-02-110000_8.crash"),
               (QStringLiteral("first report") + sep + QStringLiteral("second report") + sep + QStringLiteral("third report\n")).toUtf8(),
               kLastCheck.addSecs(3600));
    // An older crash log of the program: only the newest one is a candidate.
    writeDated(crashFolder() + QStringLiteral("/test_framework_2026-11-02-105000_6.crash"), "older crash", kLastCheck.addSecs(600));
    defaults().setObject(QStringLiteral("ann@example.org"), HVNCrashReportController::EmailAddressKey);

    WindowScript script([](HVNCrashReportController* controller) { click(controller, "cancel"); });
    script.arm();
    // Taken before the check, as a lower bound for the time that the check stores.
    const double before = platform::Dates::timeIntervalSinceReferenceDate(QDateTime::currentDateTimeUtc());
    EXPECT_TRUE(HVNCrashReportController::checkForCrash());
    ASSERT_TRUE(script.shown);

    const QString stars(80, QLatin1Char('*'));
    // The crash log's entry comes first, followed directly by the newest program log's entry.
    EXPECT_EQ(script.reportText, HVNCrashReportController::reportEntry(QStringLiteral("test_framework_2026-11-02-110000_8.crash"),
                                                                        QStringLiteral("third report\n"))
                                     + HVNCrashReportController::reportEntry(QStringLiteral("test_framework_2026-11-02-093000.log"),
                                                                             QStringLiteral("newest launch\n")));
    // "Full Name <address>" with the account's full name, the address alone without one.
    EXPECT_TRUE(script.emailText == QLatin1String("ann@example.org") || script.emailText.endsWith(QLatin1String(" <ann@example.org>")))
        << script.emailText.toStdString();
    // The reset removed this key, so the count starts at zero and one cancelled report makes it
    // one.
    EXPECT_EQ(defaults().integerForKey(HVNCrashReportController::NumberOfUnreportedCrashesKey), 1);
    EXPECT_GE(defaults().doubleForKey(HVNCrashReportController::LastCrashReportDateKey), before - 0.001);

    // The same logs are not offered again.
    WindowScript again([](HVNCrashReportController* controller) { click(controller, "cancel"); });
    // Armed although no window is expected: should one appear, it is cancelled and recorded in
    // shown.
    again.arm();
    EXPECT_FALSE(HVNCrashReportController::checkForCrash());
    EXPECT_FALSE(again.shown);
    QApplication::processEvents();
}

TEST(CrashReport, FurtherApplicationNamesAreLookedForAfterTheProgram)
{
    startFromLastCheck();
    // Added before the check, and so before the program's own name needs to be in the list; the
    // program must still end up in front.
    HVNCrashReportController::addApplicationNames({QStringLiteral("Indexer")});
    // The helper's crash is the newer one; the program's still comes first.
    writeDated(crashFolder() + QStringLiteral("/Indexer_2026-11-02-120000_20.crash"), "indexer crash", kLastCheck.addSecs(120));
    writeDated(crashFolder() + QStringLiteral("/test_framework_2026-11-02-110000_21.crash"), "program crash", kLastCheck.addSecs(60));
    WindowScript script([](HVNCrashReportController* controller) { click(controller, "cancel"); });
    script.arm();
    // Both crash logs go into a single report and a single window, not one window for each
    // application.
    EXPECT_TRUE(HVNCrashReportController::checkForCrash());
    ASSERT_TRUE(script.shown);
    EXPECT_EQ(script.reportText,
              HVNCrashReportController::reportEntry(QStringLiteral("test_framework_2026-11-02-110000_21.crash"), QStringLiteral("program crash"))
                  + HVNCrashReportController::reportEntry(QStringLiteral("Indexer_2026-11-02-120000_20.crash"), QStringLiteral("indexer crash"))
                  + HVNCrashReportController::reportEntry(QStringLiteral("test_framework_2026-11-02-093000.log"),
                                                          QStringLiteral("newest launch\n")));
    // Read after the check, when the program's own name has been put into the list.
    const QStringList names = HVNCrashReportController::applicationNames();
    EXPECT_EQ(names.value(0), QStringLiteral("test_framework"));
    EXPECT_EQ(names.count(QStringLiteral("test_framework")), 1) << "checking again does not add the program twice";
    QApplication::processEvents();
}

TEST(CrashReport, SendingNeedsAnAddressThenPostsTheFormToTheSetAddress)
{
    startFromLastCheck();
    writeDated(crashFolder() + QStringLiteral("/test_framework_2026-11-02-120000_9.crash"), "Exception Type:  SIGSEGV\n",
               kLastCheck.addSecs(60));
    // Listens on the local machine, so the upload runs over real HTTP without leaving it.
    test::LoopbackHttpServer server;
    HVNCrashReportController::setCrashReportURL(server.url(QStringLiteral("/email/crash")));

    // The alert for a missing address is answered at once; the window stays for the address.
    auto* presenter = new platform::ScriptedPresenter;
    auto previous = platform::Presenter::install(std::unique_ptr<platform::Presenter>(presenter));
    // Prepared in advance, because the alert comes up inside the first click on send and no user
    // is there to answer it.
    presenter->answerAlert(platform::Alert::FirstButtonReturn);
    // Starts at -1, so that a script that never ran cannot be mistaken for one that saw no
    // requests.
    int requestsAfterAlert = -1;
    bool visibleAfterAlert = false;
    // Capturing by reference works because the action runs within checkForCrash(), while these
    // locals are still alive.
    WindowScript script([&](HVNCrashReportController* controller) {
        // An address made only of blanks has to count as missing.
        controller->emailField()->setStringValue(QStringLiteral("   "));
        controller->descriptionText()->setPlainText(QStringLiteral("Imported a folder"));
        click(controller, "send");
        requestsAfterAlert = static_cast<int>(server.requests().size());
        visibleAfterAlert = controller->window()->isVisible();
        controller->emailField()->setStringValue(QStringLiteral("ann@example.org"));
        // Starts the upload. The expectations that follow run in the same callback, before the
        // event loop can handle the server's answer, so they see the window in its sending state.
        click(controller, "send");
        // While the report is on its way the buttons are off, the progress spins and nothing cancels.
        EXPECT_FALSE(controller->window()->findChild<platform::View*>(QStringLiteral("buttonsMatrix"))->isEnabled());
        EXPECT_TRUE(controller->window()->findChild<platform::ProgressIndicator*>(QStringLiteral("progress"))->isAnimating());
        // Neither the cancel action nor the window's close button may end a running upload; the
        // window has to stay visible after both.
        controller->cancel(nullptr);
        controller->window()->performClose(nullptr);
        EXPECT_TRUE(controller->window()->isVisible());
    });
    script.arm();
    EXPECT_TRUE(HVNCrashReportController::checkForCrash());
    platform::Presenter::install(std::move(previous));
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("Email address required"));
    EXPECT_EQ(presenter->presentations()[0].informativeText,
              QStringLiteral("Please provide an email address so that we can get back to you if we need more information."));
    EXPECT_EQ(presenter->presentations()[0].buttonTitles, QStringList {QStringLiteral("OK")});
    EXPECT_EQ(requestsAfterAlert, 0);
    EXPECT_TRUE(visibleAfterAlert);
    // Cancelling was tried during the upload, yet the crash counts as reported, so the count stays
    // at zero.
    EXPECT_EQ(defaults().integerForKey(HVNCrashReportController::NumberOfUnreportedCrashesKey), 0);

    // One request for two clicks: the one without an address never reached the server.
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray request = server.requests().first();
    const QByteArray headers = test::LoopbackHttpServer::headersOf(request);
    EXPECT_TRUE(headers.startsWith("POST /email/crash HTTP/1.1\r\n")) << headers.constData();
    EXPECT_TRUE(headers.contains("\r\nContent-Type: multipart/form-data; boundary=0xBsZwNpTsMbRqL\r\n")) << headers.constData();
    EXPECT_TRUE(headers.contains("\r\nUser-Agent: test_framework\r\n")) << headers.constData();
    // Compared with requestBody() itself, whose exact bytes have a test of their own. The report
    // text is the one captured when the window appeared.
    EXPECT_EQ(test::LoopbackHttpServer::bodyOf(request),
              HVNCrashReportController::requestBody(QStringLiteral("test_framework"), QStringLiteral("ann@example.org"),
                                                    QStringLiteral("Imported a folder"), script.reportText));
    // The address is kept statically and would otherwise still point to this test's server in
    // later tests.
    HVNCrashReportController::setCrashReportURL(QString());
}

TEST(CrashReport, AFailedUploadIsLoggedAndTheWindowStillCloses)
{
    startFromLastCheck();
    writeDated(crashFolder() + QStringLiteral("/test_framework_2026-11-02-130000_10.crash"), "crash", kLastCheck.addSecs(60));
    // Binding to port 0 lets the system choose a free port. The probe closes it at the end of the
    // block, so nothing should be listening there when the upload tries to connect.
    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    HVNCrashReportController::setCrashReportURL(QStringLiteral("http://127.0.0.1:%1/email/crash").arg(closedPort));
    // Has to exist before the check, since the failure is logged while the check runs.
    test::StandardErrorCapture capture;
    WindowScript script([](HVNCrashReportController* controller) {
        controller->emailField()->setStringValue(QStringLiteral("ann@example.org"));
        click(controller, "send");
    });
    script.arm();
    // Returning at all shows that the failed upload closed the window; the script does nothing
    // more after its one click on send.
    EXPECT_TRUE(HVNCrashReportController::checkForCrash());
    EXPECT_TRUE(capture.text().contains("Failed to send crash report: ")) << capture.text().constData();
    HVNCrashReportController::setCrashReportURL(QString());
}

// With neither an address set in code nor a stored setting, the built-in default applies; a stored
// setting replaces it.
TEST(CrashReport, TheAddressComesFromTheSettingWithTheMakersDefault)
{
    // Clears any address set in code, so that it cannot hide the setting being tested.
    HVNCrashReportController::setCrashReportURL(QString());
    defaults().removeObjectForKey(HVNCrashReportController::CrashReportURLKey);
    EXPECT_EQ(HVNCrashReportController::crashReportURL(), QStringLiteral("http://www.halvern.com:3000/email/crash"));
    defaults().setObject(QStringLiteral("http://crash.example.org:3000/email/crash"), HVNCrashReportController::CrashReportURLKey);
    EXPECT_EQ(HVNCrashReportController::crashReportURL(), QStringLiteral("http://crash.example.org:3000/email/crash"));
    // Leaves no stored address behind for the tests that follow.
    defaults().removeObjectForKey(HVNCrashReportController::CrashReportURLKey);
}

TEST(CrashReport, TabInTheDescriptionMovesToTheEmailField)
{
    HVNCrashReportController controller;
    platform::Window* window = controller.window();
    // Works on an ordinary shown window without the modal check, so no script is needed here.
    window->show();
    QPlainTextEdit* description = controller.descriptionText();
    window->makeFirstResponder(description);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
    // Delivered synchronously, so the text can be checked right after it.
    QApplication::sendEvent(description, &tab);
    EXPECT_TRUE(description->toPlainText().isEmpty()) << "the Tab is consumed";
    // The change of focus may need the event loop, so the test waits for it up to a limit instead
    // of checking at once.
    EXPECT_TRUE(test::runUntil([&] { return window->firstResponderView() == controller.emailField(); }, 30000));
    // False means the command is not handled here, so Return keeps its usual effect in the
    // description.
    EXPECT_FALSE(controller.textView(description, QStringLiteral("insertNewline:")));
    window->orderOut(nullptr);
}

// Closing the window must have the same effect as the cancel button: the crash is counted as
// unreported.
TEST(CrashReport, TheWindowsCloseButtonCancels)
{
    startFromLastCheck();
    writeDated(crashFolder() + QStringLiteral("/test_framework_2026-11-02-140000_11.crash"), "crash", kLastCheck.addSecs(60));
    WindowScript script([](HVNCrashReportController* controller) { controller->window()->performClose(nullptr); });
    script.arm();
    EXPECT_TRUE(HVNCrashReportController::checkForCrash());
    ASSERT_TRUE(script.shown);
    EXPECT_EQ(defaults().integerForKey(HVNCrashReportController::NumberOfUnreportedCrashesKey), 1);
}

namespace {

// The pointer itself is volatile, so the compiler has to load it at run time and cannot assume
// that it is null and drop or replace the write.
int* volatile g_nothing = nullptr;

// Kept out of line so that it has a stack frame of its own, which the test looks for by name in
// the report.
__attribute__((noinline)) void dereferenceInImport(int value)
{
    *g_nothing = value;
    // Tells the compiler that memory may be read here, so the store before it has to be carried
    // out and stays ahead of this point.
    asm volatile("" ::: "memory");
}

} // namespace

// The whole path: a launch dies of a signal, the next one finds its crash log and offers it.
TEST(CrashReport, TheNextLaunchOffersTheCrashOfTheLastOne)
{
    startFromLastCheck();
    // The child's crash log gets the real time, so the last check has to lie just before the
    // present and not at kLastCheck. Five seconds leave room for coarse file times.
    defaults().setDouble(platform::Dates::timeIntervalSinceReferenceDate(QDateTime::currentDateTimeUtc().addSecs(-5)),
                         HVNCrashReportController::LastCrashReportDateKey);
    // Empties the stdio buffers before the fork; otherwise the child would start with its own copy
    // of output not yet written.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // Sends the child's standard error to /dev/null, so the crash leaves no noise in the test
        // output.
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        // Installed only in the child, so the signal handling of the test process stays as it was.
        HVNCrashSignalHandler::install(HVNCrashSignalHandler::crashLogDirectory(), QCoreApplication::applicationName());
        // Should end the child. If it came back, the plain exit after it would make the
        // WIFSIGNALED check in the parent fail.
        dereferenceInImport(3);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only when a signal ended the child, so the handler must let the process die of the
    // signal after writing its log. Waiting first also ensures that the child is done with the
    // file.
    ASSERT_TRUE(WIFSIGNALED(status));

    WindowScript script([](HVNCrashReportController* controller) { click(controller, "cancel"); });
    script.arm();
    EXPECT_TRUE(HVNCrashReportController::checkForCrash());
    ASSERT_TRUE(script.shown);
    EXPECT_TRUE(script.reportText.contains(QStringLiteral("Exception Type:  SIGSEGV")));
    // The crashing function is expected as frame 1, with its name readable, including the
    // namespace and the parameter type.
    EXPECT_TRUE(script.reportText.contains(QStringLiteral("     1\t(anonymous namespace)::dereferenceInImport(int)")))
        << script.reportText.toStdString();
    // The log's name ends in the process id: a child with id 4711 gives "_4711.crash". This ties
    // the offered report to this very child.
    EXPECT_TRUE(script.reportText.contains(QStringLiteral("_%1.crash\n").arg(child)));
}
