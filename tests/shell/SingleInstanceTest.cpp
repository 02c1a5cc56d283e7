/*
 * Sorts command-line arguments into file paths and links, and passes both over a local socket to
 * the instance already listening. The listener lives in the test process, and its peer is a real
 * second process or a raw socket. Accepted requests reach a handler, so the tests count handler
 * calls to tell them from refused ones.
 */
#include "shell/CVSingleInstance.h"

#include "tests/shell/ShellPrinters.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Requests are counted apart from their contents, to show that the file and the link arrive in one
// call.
struct Received {
    QStringList paths;
    QList<QUrl> urls;
    int requests = 0;
};

} // namespace

TEST(SingleInstanceTest, ArgumentsSplitIntoFilesAndLinks)
{
    QStringList paths;
    QList<QUrl> urls;
    CVSingleInstance::parseArguments({QStringLiteral("notes/a.txt"), QStringLiteral("/tmp/../tmp/b.pdf"),
                                      QStringLiteral("file:///tmp/c%20d.rtf"), QStringLiteral("x-corvale-item://abc?12"),
                                      QStringLiteral("x-corvale://new?kind=Bookmark&url=x"), QString()},
                                     &paths, &urls);
    // A relative name is resolved against the current directory, "/tmp/../tmp/b.pdf" is cleaned to
    // "/tmp/b.pdf", and a file link becomes a plain path with %20 decoded. The empty argument
    // lands in neither list.
    EXPECT_EQ(paths, (QStringList{QDir::current().absoluteFilePath(QStringLiteral("notes/a.txt")), QStringLiteral("/tmp/b.pdf"),
                                  QStringLiteral("/tmp/c d.rtf")}));
    ASSERT_EQ(urls.size(), 2);
    EXPECT_EQ(urls[0].scheme(), QStringLiteral("x-corvale-item"));
    EXPECT_EQ(urls[1].query(), QStringLiteral("kind=Bookmark&url=x"));
}

// The program started a second time hands its file and link to the running one and ends.
TEST(SingleInstanceTest, SecondStartHandsItsFilesToTheRunningProgram)
{
    CVSingleInstance running;
    ASSERT_FALSE(running.serverPath().isEmpty());
    ASSERT_TRUE(running.listen());
    Received received;
    running.setHandler([&](const QStringList& paths, const QList<QUrl>& urls) {
        received.paths += paths;
        received.urls += urls;
        ++received.requests;
    });

    const QString folder = test::makeTemporaryFolder(QStringLiteral("later-start"));
    QProcess later;
    later.setWorkingDirectory(folder);
    later.start(test::programPath("corvale"), {QStringLiteral("Report.pdf"), QStringLiteral("x-corvale-group://store?7")});
    ASSERT_TRUE(later.waitForStarted(5000));
    // The listener runs in this process, so the wait goes through runUntil; blocking in
    // waitForFinished would hold up the thread that has to answer the second start.
    const bool ended = test::runUntil([&] { return later.state() == QProcess::NotRunning; }, 20000);
    if (!ended) {
        later.kill();
        later.waitForFinished(5000);
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(later.exitCode(), 0);
    EXPECT_EQ(received.requests, 1);
    // The relative name is resolved in the folder the second program was started in, not in the
    // listener's.
    EXPECT_EQ(received.paths, QStringList{QDir(folder).filePath(QStringLiteral("Report.pdf"))});
    EXPECT_EQ(received.urls, QList<QUrl>{QUrl(QStringLiteral("x-corvale-group://store?7"))});
}

TEST(SingleInstanceTest, SocketLeftByAnEndedProgramIsReplaced)
{
    const QString path = test::makeTemporaryFolder(QStringLiteral("instance")) + QStringLiteral("/Corvale.instance");
    {
        // A socket file nobody listens on any more.
        CVSingleInstance ended(path);
        ASSERT_TRUE(ended.listen());
    }
    test::writeFile(path, QByteArray());
    CVSingleInstance next(path);
    // The path is occupied but nobody answers there, so the handover reports failure and listen()
    // must still succeed.
    EXPECT_FALSE(next.handOverToRunningInstance({QStringLiteral("/tmp/x")}, {}, 500));
    EXPECT_TRUE(next.listen());
}

TEST(SingleInstanceTest, MalformedAndOverlongRequestsAreRefused)
{
    const QString path = test::makeTemporaryFolder(QStringLiteral("instance")) + QStringLiteral("/Corvale.instance");
    CVSingleInstance running(path);
    ASSERT_TRUE(running.listen());
    int requests = 0;
    running.setHandler([&](const QStringList&, const QList<QUrl>&) { ++requests; });
    // The first request lacks the expected opening. The second has it, as 8 bytes with the closing
    // zero, but follows it with a huge length and no data.
    for (const QByteArray& request : {QByteArray("GET / HTTP/1.0\r\n\r\n"),
                                      QByteArray(QByteArray("CVOPEN1", 8) + QByteArray("\x7f\xff\xff\xff", 4))}) {
        QLocalSocket socket;
        socket.connectToServer(path);
        ASSERT_TRUE(socket.waitForConnected(2000));
        socket.write(request);
        socket.flush();
        // The test never closes its end, so the disconnect has to come from the listener.
        EXPECT_TRUE(test::runUntil([&] { return socket.state() == QLocalSocket::UnconnectedState; }, 30000));
    }
    EXPECT_EQ(requests, 0);
}
