/*
 * Starts the real command-line client as a child process and checks its exit status, standard
 * output and standard error, while the test process itself holds the open library and answers over
 * the session bus. Arguments go out through run(), the client's request is served by this
 * process's event loop, and the printed result comes back as text. Object paths printed by one run
 * can be passed as arguments to the next. SetUp must have launched the library and seen the
 * service name registered before a client is started.
 */
#include "exchange/CVFileCopyManager.h"
#include "exchange/CVScriptingModel.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/MainThread.h"
#include "shell/CVServicesProvider.h"
#include "tests/platform/desktop/PrivateDesktopSession.h"
#include "tests/shell/AppControllerFixture.h"
#include "tests/support/TestHelpers.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

// The scripting options of `corvale` as a shell script uses them, against the running program (this test
// program with its library open and its window shown).
class ScriptingClientTest : public AppControllerFixture {
protected:
    void SetUp() override
    {
        AppControllerFixture::SetUp();
        test::PrivateDesktopSession::shared();
        launchOn(newLibraryPath(QStringLiteral("Scripted")));
        // A fatal failure here makes GoogleTest skip the test body, so no client runs without a
        // library to talk to.
        ASSERT_NE(CVLibraryManager::sharedManager().library(), nullptr);
        ASSERT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(CVServicesProvider::ServiceName).value());
        // Files to import must lie outside the library folder, since an import from inside it is
        // refused.
        outside = test::makeTemporaryFolder(QStringLiteral("offered"));
    }

    void TearDown() override
    {
        // Copies still running use the open library, so they get up to 20 seconds to finish before
        // the base fixture tears down.
        platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000);
        AppControllerFixture::TearDown();
    }

    // The status is the client's exit code, or -1 when it crashed.
    struct Run {
        int status = -1;
        QString out;
        QString err;
    };

    // Runs `corvale arguments` while this program serves the bus.
    static Run run(const QStringList& arguments)
    {
        QProcess client;
        client.start(test::programPath("corvale"), arguments);
        // The event loop has to keep turning here: a blocking waitForFinished() would stop this
        // process from answering the very call the client is waiting on.
        EXPECT_TRUE(test::runUntil([&] { return client.state() == QProcess::NotRunning; }, 60000));
        return {client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1, QString::fromUtf8(client.readAllStandardOutput()),
                QString::fromUtf8(client.readAllStandardError())};
    }

    QString outside;
};

TEST_F(ScriptingClientTest, ANoteAFileAndAGroupsItemsFromTheCommandLine)
{
    const Run group = run({QStringLiteral("--make-group"), QStringLiteral("Inbox")});
    ASSERT_EQ(group.status, 0) << group.err.toStdString();
    EXPECT_TRUE(group.out.startsWith(CVScriptingModel::ApplicationPath + QStringLiteral("/Group/")));

    // The group was made as "Inbox" and is named here as "inbox", so the lookup has to ignore
    // case.
    const Run note = run({QStringLiteral("--make-note"), QStringLiteral("Call Anna"), QStringLiteral("About the trip"),
                          QStringLiteral("--group"), QStringLiteral("group:inbox")});
    ASSERT_EQ(note.status, 0) << note.err.toStdString();
    // The output ends with a newline, which must go before the path can serve as an argument.
    const QString notePath = note.out.trimmed();
    EXPECT_EQ(run({QStringLiteral("--get"), notePath, QStringLiteral("Name")}).out, QStringLiteral("Call Anna\n"));

    const QString file = QDir(outside).filePath(QStringLiteral("minutes.txt"));
    test::writeFile(file, "minutes");
    const Run imported = run({QStringLiteral("--import"), file, QStringLiteral("--group"), QStringLiteral("group:Inbox"),
                              QStringLiteral("--rating"), QStringLiteral("4")});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    // The client can exit before the file copy has finished, so the listing waits for the copy
    // queue to empty.
    ASSERT_TRUE(platform::MainThread::waitUntil([] { return CVFileCopyManager::sharedManager().copyJobs().isEmpty(); }, 20000));

    const Run listed = run({QStringLiteral("--list-group"), QStringLiteral("group:Inbox")});
    ASSERT_EQ(listed.status, 0) << listed.err.toStdString();
    QStringList names;
    // Takes what follows the first tab, so a line of the form "x, tab, Call Anna" yields "Call
    // Anna".
    for (const QString& line : listed.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        names.append(line.section(QLatin1Char('\t'), 1));
    // Sorting keeps the check independent of the order in which the group lists its items.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Call Anna"), QStringLiteral("minutes.txt")}));

    EXPECT_EQ(run({QStringLiteral("--set"), notePath, QStringLiteral("Rating"), QStringLiteral("2")}).status, 0);
    EXPECT_EQ(run({QStringLiteral("--get"), notePath, QStringLiteral("Rating")}).out, QStringLiteral("2\n"));
}

TEST_F(ScriptingClientTest, TheStatusSaysWhetherTheProgramDidIt)
{
    // This file does exist, so only its location can cause the refusal.
    const QString inside = QDir(CVLibraryManager::sharedManager().libraryFolderPath()).filePath(QStringLiteral("inside.txt"));
    test::writeFile(inside, "inside");
    // Status 1 marks a well-formed request that was refused, and 2 a command line that could not
    // be understood, such as a note without its text or an unknown kind of object.
    const struct {
        QStringList arguments;
        int status;
        QString message;
    } cases[] = {
        {{QStringLiteral("--import"), QDir(outside).filePath(QStringLiteral("missing.txt"))}, 1, QStringLiteral("there is no file")},
        {{QStringLiteral("--import"), inside}, 1,
         QStringLiteral("inside the library folder")},
        {{QStringLiteral("--import-url"), QStringLiteral("ftp://example.org/x")}, 1, QStringLiteral("Only http and https")},
        {{QStringLiteral("--import"), QStringLiteral("/etc/hostname"), QStringLiteral("--label"), QStringLiteral("Nonesuch")}, 1,
         QStringLiteral("There is no label named")},
        {{QStringLiteral("--get"), QStringLiteral("application"), QStringLiteral("Nonesuch")}, 1, QStringLiteral("no property")},
        {{QStringLiteral("--set"), QStringLiteral("root"), QStringLiteral("Id"), QStringLiteral("x")}, 1, QStringLiteral("cannot be set")},
        {{QStringLiteral("--make-note"), QStringLiteral("Only a title")}, 2, QStringLiteral("Usage")},
        {{QStringLiteral("--get"), QStringLiteral("shelf:left"), QStringLiteral("Name")}, 2, QStringLiteral("names no object")},
    };
    for (const auto& c : cases) {
        const Run result = run(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments.join(QLatin1Char(' ')).toStdString();
        // Only a fragment of the message is compared, so the wording around it may change freely.
        EXPECT_TRUE(result.err.contains(c.message)) << result.err.toStdString();
    }
}
