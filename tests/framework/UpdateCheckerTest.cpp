/*
 * Runs the update checker against a local HTTP server and checks what it announces, what it stores
 * and what its panel shows. record() builds the property list the server hands out, and check()
 * starts one check, collects the notifications it posts and returns them as an Outcome. The
 * version a user chose to skip lives in the shared user defaults, so tests that depend on it clear
 * the key before and after. Other tests use the notification panel or the update record directly,
 * without a checker. Pages opened for the user are caught by a UrlRecorder.
 */
#include "framework/HVNSWUpdateChecker.h"
#include "framework/HVNUpdateNotificationPanel.h"

#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "tests/framework/LoopbackHttpServer.h"
#include "tests/framework/UrlRecorder.h"
#include "tests/support/TestHelpers.h"

#include <QApplication>
#include <QDir>
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/window/Window.h"
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <thread>

namespace {

// The version string follows from the number, so 42 gives "2.42". The number is stored as an
// integer, which the checker insists on: the failure test shows the same value as a string being
// refused. The default notes address stays on this machine.
QByteArray record(qint64 versionIdentifier, const QString& notesURL = QStringLiteral("http://127.0.0.1:9/notes"))
{
    const QVariantMap map {
        {QStringLiteral("productIdentifier"), QStringLiteral("com.halvern.Corvale")},
        {QStringLiteral("productName"), QStringLiteral("Corvale")},
        {QStringLiteral("versionIdentifier"), versionIdentifier},
        {QStringLiteral("versionString"), QStringLiteral("2.%1").arg(versionIdentifier)},
        {QStringLiteral("directDownloadURL"), QStringLiteral("https://www.example.org/Corvale.tar.gz")},
        {QStringLiteral("productPageURL"), QStringLiteral("https://www.example.org/corvale")},
        {QStringLiteral("updateInfoURL"), notesURL},
    };
    return platform::PropertyList::toData(map, platform::PropertyListFormat::Xml);
}

// The notifications one checker posted, with the thread they arrived on.
struct Outcome {
    QStringList names;
    QVariantMap lastUserInfo;
    // Can only go from true to false, so one notification on another thread is enough to spoil it.
    // It is also true when none arrived, so names has to be checked as well.
    bool allOnMainThread = true;
};

// Returns once two notifications are in, normally the start and the result, or when the time runs
// out. In that case names is short and the caller's comparison fails. With fromBackgroundThread
// the check is started on a second thread while this one keeps running events.
Outcome check(HVNSWUpdateChecker& checker, const QUrl& url, bool fromBackgroundThread = false)
{
    Outcome outcome;
    auto& center = platform::NotificationCenter::defaultCenter();
    // The address of outcome identifies the observer. The empty name takes every notification, and
    // the checker as sender keeps those of other checkers out.
    center.addObserver(&outcome, QString(), &checker, [&](const platform::Notification& notification) {
        outcome.names << notification.name;
        outcome.lastUserInfo = notification.userInfo;
        outcome.allOnMainThread = outcome.allOnMainThread && QThread::currentThread() == qApp->thread();
    });
    if (fromBackgroundThread) {
        std::thread worker([&] { checker.checkForUpdateWithURL(url); });
        // The notifications are delivered on the main thread, so it must run events before it
        // joins; joining first would block the thread they are meant for.
        while (outcome.names.size() < 2)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        worker.join();
    } else {
        checker.checkForUpdateWithURL(url);
    }
    // Needed for the direct call, where the answer arrives later through the event loop. After the
    // background branch the condition already holds.
    test::runUntil([&] { return outcome.names.size() >= 2; }, 60000);
    // The handler refers to local variables, so it must be gone before this function returns.
    center.removeObserver(&outcome);
    return outcome;
}

// There is no panel when the version was not new. remindLater hides it without marking the version
// as skipped.
void closePanel(HVNSWUpdateChecker& checker)
{
    if (checker.updatePanel())
        checker.updatePanel()->remindLater(nullptr);
}

} // namespace

TEST(UpdateChecker, ComparesTheRecordWithTheRunningAndTheSkippedVersion)
{
    test::LoopbackHttpServer server;
    struct Case {
        qint64 running;
        qint64 skipped; // 0: not set
        qint64 offered;
        QString expected;
    };
    // A version counts as new only if it is higher than both the running and the skipped one.
    // Running 5 with 7 skipped, 6 is not announced although it is higher than 5, while 8 is.
    const Case cases[] = {
        {5, 0, 5, HVNSoftwareUpToDateNotification},
        {5, 0, 4, HVNSoftwareUpToDateNotification},
        {5, 0, 6, HVNNewSoftwareFoundNotification},
        {5, 7, 7, HVNSoftwareUpToDateNotification},
        {5, 7, 6, HVNSoftwareUpToDateNotification},
        {5, 7, 8, HVNNewSoftwareFoundNotification},
    };
    test::UrlRecorder browser;
    for (const Case& c : cases) {
        // Adds the three numbers to the message of any failure inside this round.
        SCOPED_TRACE(QStringLiteral("running %1 skipped %2 offered %3").arg(c.running).arg(c.skipped).arg(c.offered).toStdString());
        if (c.skipped)
            platform::UserDefaults::standardUserDefaults().setInteger(c.skipped, HVNLastSWUpdateVersionKey);
        else
            platform::UserDefaults::standardUserDefaults().removeObjectForKey(HVNLastSWUpdateVersionKey);
        // Replaces the answer for the same path, so each round sees only its own record.
        server.setResponse("/update.plist", test::LoopbackHttpServer::ok(record(c.offered), "text/xml"));
        // A fresh checker for each case, so a panel from an earlier round cannot be mistaken for
        // this one's.
        HVNSWUpdateChecker checker(c.running);
        const Outcome outcome = check(checker, QUrl(server.url(QStringLiteral("/update.plist"))));
        // Compares the whole list, so a missing start, a wrong order or an additional announcement
        // fails too.
        EXPECT_EQ(outcome.names, (QStringList {HVNUpdateCheckDidStartNotification, c.expected}));
        // The record is kept even when the version turns out not to be new.
        ASSERT_NE(checker.updateInfo(), nullptr);
        EXPECT_EQ(checker.updateInfo()->versionIdentifier(), c.offered);
        // Only a new version brings up the panel.
        EXPECT_EQ(checker.updatePanel() != nullptr, c.expected == HVNNewSoftwareFoundNotification);
        closePanel(checker);
    }
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(HVNLastSWUpdateVersionKey);
}

// One checker goes through three checks: running 10, it finds 12, has 12 skipped, keeps quiet
// about 12 the second time and announces 13.
TEST(UpdateChecker, SkippingAVersionHidesItButNotALaterOne)
{
    test::LoopbackHttpServer server;
    test::UrlRecorder browser;
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(HVNLastSWUpdateVersionKey);
    server.setResponse("/update.plist", test::LoopbackHttpServer::ok(record(12)));
    HVNSWUpdateChecker checker(10);
    // value(1) is the result, after the start notification; it is an empty string if no result
    // came.
    EXPECT_EQ(check(checker, QUrl(server.url(QStringLiteral("/update.plist")))).names.value(1), HVNNewSoftwareFoundNotification);
    ASSERT_NE(checker.updatePanel(), nullptr);
    checker.updatePanel()->skipUpdate(nullptr);
    // Skipping stores the offered number itself, which later checks use as the limit to exceed.
    EXPECT_EQ(platform::UserDefaults::standardUserDefaults().integerForKey(HVNLastSWUpdateVersionKey), 12);
    EXPECT_FALSE(checker.updatePanel()->window()->isVisible());

    // The server still offers 12, and 12 is not higher than the skipped 12.
    EXPECT_EQ(check(checker, QUrl(server.url(QStringLiteral("/update.plist")))).names.value(1), HVNSoftwareUpToDateNotification);
    server.setResponse("/update.plist", test::LoopbackHttpServer::ok(record(13)));
    EXPECT_EQ(check(checker, QUrl(server.url(QStringLiteral("/update.plist")))).names.value(1), HVNNewSoftwareFoundNotification);

    checker.updatePanel()->downloadUpdate(nullptr);
    // The download is left to the browser: the panel passes on the record's directDownloadURL.
    EXPECT_EQ(browser.opened, (QList<QUrl> {QUrl(QStringLiteral("https://www.example.org/Corvale.tar.gz"))}));
    platform::UserDefaults::standardUserDefaults().removeObjectForKey(HVNLastSWUpdateVersionKey);
}

TEST(UpdateChecker, FailuresAreAnnouncedFromAnyThread)
{
    test::LoopbackHttpServer server;
    // Each broken record starts as a valid one with a single entry changed, so that entry alone
    // must be the reason for refusing it.
    QVariantMap wrongType = platform::PropertyList::fromData(record(3)).toMap();
    // The digits are right but the type is not: a string is refused where an integer is expected.
    wrongType.insert(QStringLiteral("versionIdentifier"), QStringLiteral("3"));
    QVariantMap localFile = platform::PropertyList::fromData(record(3)).toMap();
    // The address is well formed but has the file scheme, and only a web address is accepted for
    // the download.
    localFile.insert(QStringLiteral("directDownloadURL"), QStringLiteral("file:///usr/bin/env"));
    // Well formed, but far larger than any real record.
    QVariantMap huge = platform::PropertyList::fromData(record(3)).toMap();
    // 2 * 1024 * 1024 characters in one entry, about two million bytes in the answer.
    huge.insert(QStringLiteral("productName"), QString(2 * 1024 * 1024, QLatin1Char('x')));
    struct Case {
        const char* label;
        QByteArray body;
    };
    const Case cases[] = {
        {"not a property list", "<html>Not here</html>"},
        {"an array", platform::PropertyList::toData(QVariantList {1, 2}, platform::PropertyListFormat::Xml)},
        {"a version that is not an integer", platform::PropertyList::toData(wrongType, platform::PropertyListFormat::Binary)},
        {"a download address that is no web address", platform::PropertyList::toData(localFile, platform::PropertyListFormat::Xml)},
        {"a record of two megabytes", platform::PropertyList::toData(huge, platform::PropertyListFormat::Xml)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        server.setResponse("/update.plist", test::LoopbackHttpServer::ok(c.body));
        HVNSWUpdateChecker checker(1);
        const Outcome outcome = check(checker, QUrl(server.url(QStringLiteral("/update.plist"))), true);
        EXPECT_EQ(outcome.names, (QStringList {HVNUpdateCheckDidStartNotification, HVNUpdateCheckFailedNotificiation}));
        // An answer that arrived but was refused carries no error details, unlike the failed
        // connection further down.
        EXPECT_TRUE(outcome.lastUserInfo.isEmpty());
        EXPECT_TRUE(outcome.allOnMainThread);
        EXPECT_EQ(checker.updatePanel(), nullptr);
    }

    // No answer at all: the connection's error travels along.
    quint16 closedPort = 0;
    {
        // Listening on port 0 yields a port that was free a moment ago. The probe closes at the
        // end of its block, so a connection to that port then finds nobody listening.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    HVNSWUpdateChecker checker(1);
    const Outcome outcome = check(checker, QUrl(QStringLiteral("http://127.0.0.1:%1/update.plist").arg(closedPort)), true);
    EXPECT_EQ(outcome.names.value(1), HVNUpdateCheckFailedNotificiation);
    EXPECT_TRUE(outcome.allOnMainThread);
    // The platform's error travels under the key "NSError", wrapped in a QVariant.
    const auto error = outcome.lastUserInfo.value(QStringLiteral("NSError")).value<platform::Error>();
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}

// Takes one panel through its three contents: loading, then the notes, then the error view once
// the same record points at a port where nobody listens.
TEST(UpdateNotificationPanel, ShowsTheNotesOrTheLoadError)
{
    test::LoopbackHttpServer server;
    server.setResponse("/notes", test::LoopbackHttpServer::ok(
                                     "<html><body style='font-family: sans-serif'><h2>What is new in Corvale 2.4</h2>"
                                     "<ul><li>Faster searches in large libraries</li><li>Web pages keep their pictures</li>"
                                     "<li>Crash reports name the function that failed</li></ul>"
                                     "<p><a href='https://www.example.org/corvale'>Read more</a></p></body></html>",
                                     "text/html"));
    auto info = HVNSWUpdateInfo::fromPropertyList(platform::PropertyList::fromData(record(4, server.url(QStringLiteral("/notes")))));
    ASSERT_TRUE(info);
    HVNUpdateNotificationPanel panel;
    panel.showWindowForUpdateInfo(*info);
    // Loading is asynchronous and no events have run since the call, so the page cannot have
    // replaced this view yet.
    EXPECT_EQ(panel.currentContentName(), QStringLiteral("loadingView"));
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_TRUE(test::runUntil([&] { return panel.currentContentName() == QLatin1String("webContainerView"); }, 30000));
    // The content has been switched by now, but the page needs a moment to be painted before the
    // picture is taken.
    test::runFor(300);
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/rendered");
    QDir().mkpath(folder);
    panel.window()->grab().save(folder + QStringLiteral("/update-panel.png"));

    // A link clicked in the notes opens in the browser; the panel keeps showing the notes.
    {
        test::UrlRecorder browser;
        auto* webView = panel.window()->findChild<QWebEngineView*>(QStringLiteral("webView"));
        ASSERT_NE(webView, nullptr);
        // The script runs asynchronously, so the click takes effect only while the events below
        // are run.
        webView->page()->runJavaScript(QStringLiteral("document.querySelector('a').click()"));
        EXPECT_TRUE(test::runUntil([&] { return !browser.opened.isEmpty(); }, 10000));
        EXPECT_EQ(browser.opened, (QList<QUrl> {QUrl(QStringLiteral("https://www.example.org/corvale"))}));
        // Gives a wrong navigation time to happen; checking at once could pass before the view had
        // moved on.
        test::runFor(300);
        EXPECT_EQ(panel.currentContentName(), QStringLiteral("webContainerView"));
        EXPECT_EQ(webView->url(), QUrl(server.url(QStringLiteral("/notes"))));
    }

    quint16 closedPort = 0;
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        closedPort = probe.serverPort();
    }
    info->setUpdateInfoURL(QUrl(QStringLiteral("http://127.0.0.1:%1/notes").arg(closedPort)));
    // The panel is used a second time, so a new load must also replace the notes already on show.
    panel.showWindowForUpdateInfo(*info);
    EXPECT_TRUE(test::runUntil([&] { return panel.currentContentName() == QLatin1String("errorView"); }, 30000));
    EXPECT_FALSE(panel.errorText().isEmpty());
    panel.remindLater(nullptr);
    EXPECT_FALSE(panel.window()->isVisible());
}

// Asks for decisions directly, without loading a page. A result of false keeps the web view where
// it is; only a clicked link is passed on to the browser.
TEST(UpdateNotificationPanel, ClickedLinksGoToTheBrowserAndNothingElseNavigates)
{
    using Type = HVNUpdateNotificationPanel::NavigationType;
    // The schemes this recorder accepts. file is not among them, which makes the link further down
    // one that cannot be opened.
    test::UrlRecorder browser({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto")});
    HVNUpdateNotificationPanel panel;
    panel.window();
    const QUrl link(QStringLiteral("https://www.example.org/release-notes"));
    EXPECT_FALSE(panel.decidePolicyForNavigation(link, Type::LinkClicked, true));
    EXPECT_EQ(browser.opened, (QList<QUrl> {link}));
    // Other has to be allowed, or the panel could not load the notes itself.
    EXPECT_TRUE(panel.decidePolicyForNavigation(link, Type::Other, true));
    // Forms and reloads are refused and not passed on either; the count of one opened address at
    // the end covers this.
    EXPECT_FALSE(panel.decidePolicyForNavigation(link, Type::FormSubmitted, true));
    EXPECT_FALSE(panel.decidePolicyForNavigation(link, Type::Reload, true));

    // A link the browser may not open: a beep and an alert, nothing opened.
    auto* presenter = new platform::ScriptedPresenter;
    // Ownership passes to the installed presenter, and the raw pointer serves to queue answers and
    // read what was shown.
    auto previous = platform::Presenter::install(std::unique_ptr<platform::Presenter>(presenter));
    presenter->answerAlert(platform::Alert::FirstButtonReturn);
    EXPECT_FALSE(panel.decidePolicyForNavigation(QUrl(QStringLiteral("file:///etc/passwd")), Type::LinkClicked, true));
    ASSERT_EQ(presenter->presentations().size(), 1);
    EXPECT_EQ(presenter->presentations()[0].messageText, QStringLiteral("Cannot Open Link"));
    EXPECT_EQ(presenter->presentations()[0].informativeText, QStringLiteral("There was a problem opening the link file:///etc/passwd."));
    // The scripted presenter is given up here, so its presentations have to be read before this
    // line.
    platform::Presenter::install(std::move(previous));
    EXPECT_EQ(browser.opened.size(), 1);

    panel.handleWebViewError(-999, QStringLiteral("cancelled"));
    EXPECT_TRUE(panel.errorText().isEmpty()) << "a cancelled load is no error";
}

// Reads a record, writes it out and reads it again. The two property lists are compared, so an
// entry lost or changed in the second pass would show.
TEST(UpdateInfo, RoundTripsThroughItsPropertyList)
{
    auto info = HVNSWUpdateInfo::fromPropertyList(platform::PropertyList::fromData(record(42)));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->productName(), QStringLiteral("Corvale"));
    EXPECT_EQ(info->valueForKey(QStringLiteral("versionString")), QVariant(QStringLiteral("2.42")));
    EXPECT_EQ(info->updateInfoURL(), QUrl(QStringLiteral("http://127.0.0.1:9/notes")));
    auto again = HVNSWUpdateInfo::fromPropertyList(info->propertyList());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->propertyList(), info->propertyList());
    // The running version is the program's build, not its short version.
    EXPECT_EQ(HVNSWUpdateInfo::currentVersionString(), QStringLiteral("2451"));
    // The key also answers by name although the record has no such entry; the value comes from the
    // running program.
    EXPECT_EQ(info->valueForKey(QStringLiteral("currentVersionString")), QVariant(QStringLiteral("2451")));
}
