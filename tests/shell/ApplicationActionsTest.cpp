/*
 * Runs real imports and direct calls against the application controller and checks what comes out:
 * notices arriving on a session bus, the wording chosen for import and export notifications, the
 * print helper's desktop entry, and the answers about errors, menu items, mail and reopening. The
 * fixture registers a fake notification service before launching the program, so a posted notice
 * ends up in a list the tests can read. An import finishes some time after it is asked for, so the
 * test waits for that list to grow, and tear-down lets the copy manager empty before the library
 * and the service go.
 */
#include "exchange/CVFileCopyJob.h"
#include "exchange/CVFileCopyManager.h"
#include "platform/core/MainThread.h"
#include "platform/desktop/DesktopNotification.h"
#include "platform/desktop/DesktopNotifications.h"
#include "shell/CVApplicationActions.h"
#include "shell/CVLibraryController.h"
#include "shell/CVOpenRequests.h"
#include "platform/ui/menu/MenuItem.h"
#include "platform/ui/window/Window.h"
#include "tests/platform/desktop/FakeNotificationServer.h"
#include "tests/platform/desktop/PrivateDesktopSession.h"
#include "tests/shell/AppControllerFixture.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// A copy job that is no import: what an export job reports at its end.
class ExportLikeJob : public CVFileCopyJob {
public:
    // Gives a blank job: the file count set on this one is not carried over.
    std::shared_ptr<CVFileCopyJob> copy() const override { return std::make_shared<ExportLikeJob>(); }

protected:
    // Nothing to do here, because the test hands the job straight to notificationForImport and
    // does not queue it.
    void main() override {}
};

} // namespace

// The desktop notifications the program posts when imports end, on the test's own session bus with a
// notification service of its own.
class ApplicationActionsTest : public AppControllerFixture {
protected:
    // The order matters: the private session comes first, then the service on it, and the launch
    // last, so the service is in place before the program can post anything.
    void SetUp() override
    {
        AppControllerFixture::SetUp();
        test::PrivateDesktopSession::shared();
        server = new test::FakeNotificationServer({QStringLiteral("body")});
        host = std::make_unique<test::BusServiceHost>(server, platform::DesktopNotifications::ServiceName,
                                                      platform::DesktopNotifications::ObjectPath);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test waits for
        // notices that cannot arrive.
        ASSERT_TRUE(host->isRegistered());
        launchOn(newLibraryPath(QStringLiteral("Notices")));
        outside = test::makeTemporaryFolder(QStringLiteral("imported"));
    }

    void TearDown() override
    {
        // An import still running would lose its library and the notification service under it, so
        // the manager has to empty first; the service is released after the program's own
        // tear-down.
        platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000);
        AppControllerFixture::TearDown();
        host.reset();
    }

    // Handed to host in SetUp and not deleted here; the tests read it while host is alive.
    test::FakeNotificationServer* server = nullptr;
    std::unique_ptr<test::BusServiceHost> host;
    QString outside;
};

TEST_F(ApplicationActionsTest, FinishedImportsAreAnnounced)
{
    struct Case {
        const char* what;
        QStringList entries; // made in a fresh folder; the top-level ones are opened
        QString body;
    };
    // An import counts the things opened, not the files inside them: two files give 2, and a
    // folder with nothing in it still gives 1 and the singular wording.
    const QList<Case> cases = {
        {"two files", {QStringLiteral("a.txt"), QStringLiteral("b.txt")}, QStringLiteral("2 items imported")},
        {"one folder and no items", {QStringLiteral("Empty/")}, QStringLiteral("1 item imported")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = test::makeTemporaryFolder(QStringLiteral("set"));
        test::makeTree(folder, c.entries);
        QStringList paths;
        // Keeps the part before the first slash, so "a.txt" stays as it is and "Empty/" becomes
        // "Empty"; a nested entry would open its top folder.
        for (const QString& entry : c.entries)
            paths.append(QDir(folder).filePath(entry.section(QLatin1Char('/'), 0, 0)));
        // Notices from the earlier case stay in the list, so the size is taken before the import
        // starts and a new arrival shows as growth. After the wait, last() is that arrival.
        const qsizetype before = server->notices().size();
        CVOpenRequests::importFilesDraggedOntoIcon(paths);
        ASSERT_TRUE(test::runUntil([&] { return server->notices().size() > before; }, 20000));
        const test::FakeNotificationServer::Notice notice = server->notices().last();
        EXPECT_EQ(notice.application, QStringLiteral("Corvale"));
        EXPECT_EQ(notice.summary, QStringLiteral("Import Complete"));
        EXPECT_EQ(notice.body, c.body);
    }
}

TEST_F(ApplicationActionsTest, NoticesForEachKindOfImport)
{
    // When posted is false the three strings stay empty and are not compared.
    struct Case {
        const char* what;
        platform::Notification notification;
        bool posted;
        QString title, description, name;
    };
    // The count in the notification's user data picks the wording, 1 giving "1 item imported" and
    // 3 giving "3 folders imported", while title and name stay the same for both. A job-ended
    // notification needs its job as the object; with a null object it is refused.
    const QList<Case> cases = {
        {"one item picked up from a watched folder",
         {QStringLiteral("CVItemsAutomaticallyImportedNotification"), nullptr, {{QStringLiteral("count"), 1}}}, true,
         QStringLiteral("Automatic Import"), QStringLiteral("1 item imported"), QStringLiteral("Automatic Import")},
        {"folders picked up from a watched folder",
         {QStringLiteral("CVFoldersAutomaticallyImportedNotification"), nullptr, {{QStringLiteral("count"), 3}}}, true,
         QStringLiteral("Automatic Import"), QStringLiteral("3 folders imported"), QStringLiteral("Automatic Import")},
        {"a copy job notice without its job", {QStringLiteral("CVFileCopyJobDidEndNotification"), nullptr, {}}, false, {}, {}, {}},
        {"another notification", {QStringLiteral("SomethingElse"), nullptr, {}}, false, {}, {}, {}},
    };
    // Only 1 takes the singular: 0 reads "0 items exported" and is registered under "Export
    // Items", just as 4 is.
    for (const quint64 files : {0, 1, 4}) {
        auto job = std::make_shared<ExportLikeJob>();
        job->setNumberOfFilesToCopy(files);
        platform::DesktopNotification notice;
        // The notification carries a plain pointer, so the shared pointer above has to keep the
        // job alive through the call.
        ASSERT_TRUE(CVApplicationActions::notificationForImport({CVFileCopyJob::CVFileCopyJobDidEndNotification, job.get(), {}}, &notice));
        EXPECT_EQ(notice.title, QStringLiteral("Export Complete"));
        EXPECT_EQ(notice.description, files == 1 ? QStringLiteral("1 item exported") : QStringLiteral("%1 items exported").arg(files));
        EXPECT_EQ(notice.name, files == 1 ? QStringLiteral("Export Item") : QStringLiteral("Export Items"));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::DesktopNotification notice;
        EXPECT_EQ(CVApplicationActions::notificationForImport(c.notification, &notice), c.posted);
        if (!c.posted)
            continue;
        EXPECT_EQ(notice.title, c.title);
        EXPECT_EQ(notice.description, c.description);
        EXPECT_EQ(notice.name, c.name);
        EXPECT_EQ(notice.priority, 0);
        EXPECT_FALSE(notice.sticky);
    }
    // The names are registered in their order, all of them on.
    EXPECT_EQ(CVApplicationActions::notifications().registeredNames(),
              (QStringList{QStringLiteral("Import Item"), QStringLiteral("Import Items"), QStringLiteral("Automatic Import"),
                           QStringLiteral("Export Item"), QStringLiteral("Export Items")}));
}

// The print helper's desktop entry is written afresh at every start and names the running copy's helper.
TEST_F(ApplicationActionsTest, PrintServiceEntryIsRenewed)
{
    // The steps below remove and link this path, so an empty one has to end the test here.
    const QString entry = CVApplicationActions::printServiceEntryPath();
    ASSERT_FALSE(entry.isEmpty());
    // An earlier start's entry, or a link left in its place, is replaced; the link's target is untouched.
    const QString target = QDir(outside).filePath(QStringLiteral("target.desktop"));
    test::writeFile(target, "[Desktop Entry]\nExec=/old/copy\n");
    // QFile::link does not overwrite an existing file, so an entry already written has to go
    // before the link can take its place.
    QFile::remove(entry);
    ASSERT_TRUE(QFile::link(target, entry));
    CVApplicationActions::linkPrintService();
    // Writing through the link would leave it a link and change target.desktop. This check and the
    // next together show that the entry became a file of its own.
    EXPECT_FALSE(QFileInfo(entry).isSymLink());
    EXPECT_EQ(test::readFile(target), QByteArray("[Desktop Entry]\nExec=/old/copy\n"));
    const QString text = QString::fromUtf8(test::readFile(entry));
    // The quotes keep a helper path with spaces in one piece, and %F stands for the list of files
    // passed to it.
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"%1\" %F").arg(CVApplicationActions::printServiceHelperPath()))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Name=Save PDF to Corvale")));
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=application/pdf;")));
    QFile::remove(entry);
}

TEST_F(ApplicationActionsTest, PresentedErrorsAndTheDelegatesMenuItems)
{
    platform::Application& app = platform::Application::sharedApplication();
    const platform::Error described = platform::Error::make(QStringLiteral("Library Manager"), 10001, QStringLiteral("Saving failed."));
    EXPECT_EQ(controller->applicationWillPresentError(app, described).localizedDescription(), QStringLiteral("Saving failed."));
    // An error without a description is wrapped, not altered: the one shown has general wording
    // and the same code, 1000, and the original with its domain "Tag" sits beneath it.
    const platform::Error bare = platform::Error::make(QStringLiteral("Tag"), 1000, QString());
    const platform::Error shown = controller->applicationWillPresentError(app, bare);
    EXPECT_EQ(shown.localizedDescription(), QStringLiteral("An unknown error occurred."));
    EXPECT_EQ(shown.code(), 1000);
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(shown.underlyingError(), nullptr);
    EXPECT_EQ(shown.underlyingError()->domain(), QStringLiteral("Tag"));

    EXPECT_TRUE(CVAppController::applicationDelegateHandlesKey(QStringLiteral("selectedGroups")));
    EXPECT_FALSE(CVAppController::applicationDelegateHandlesKey(QStringLiteral("tagBundlesArray")));

    // New Note is off while a sheet is on the library window, whichever window is in front.
    platform::MenuItem newNote(QStringLiteral("New Note"), QStringLiteral("newNote:"));
    EXPECT_TRUE(controller->validateMenuItem(&newNote));
    // A local object, so it must be taken off the library window by endSheet before the test
    // returns.
    platform::Window sheet;
    platform::Window* window = controller->libraryController()->window();
    window->beginSheet(&sheet, [](platform::Window*, qint64, const QVariant&) {});
    EXPECT_FALSE(controller->validateMenuItem(&newNote));
    window->endSheet(&sheet, 0);
    platform::MenuItem other(QStringLiteral("Show Activity"), QStringLiteral("showActivity:"));
    EXPECT_TRUE(controller->validateMenuItem(&other));

    // The feedback mail names the program and its version in its subject, escaped.
    const QUrl mail = CVAppController::feedbackMailURL();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), CVAppController::DefaultSupportEmail);
    // In the encoded query the space after the program's name has to read %20. The version between
    // the two checked ends is not compared, so a new version does not break the test.
    EXPECT_TRUE(mail.query(QUrl::FullyEncoded).startsWith(QStringLiteral("Subject=Corvale%20"))) << mail.toString().toStdString();
    EXPECT_TRUE(mail.query(QUrl::FullyDecoded).endsWith(QStringLiteral(" Feedback")));

    // Started again with nothing to open, the hidden library window comes back.
    window->orderOut(nullptr);
    EXPECT_FALSE(controller->applicationShouldHandleReopen(app, false));
    EXPECT_TRUE(window->isVisible());
}
