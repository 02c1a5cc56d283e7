/*
 * Checks on real files how HVNLogManager names a launch's log, thins out older ones and sends
 * standard error to a file. Each test empties the log folder first, prepares files where it needs
 * them, constructs a manager and then reads back the folder or the path. Naming and pruning happen
 * in the constructor, so the state on disk must be ready before a manager is made. Redirection is
 * tried in a forked child, which leaves the runner's own standard error as it was.
 */
#include "framework/HVNLogManager.h"

#include "platform/core/ManualClock.h"
#include "platform/data/ApplicationFolders.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

QString logFolder()
{
    return platform::ApplicationFolders::logs();
}

void clearLogFolder()
{
    // Removes the folder itself as well as its contents, so a test can see whether the manager
    // makes it again.
    QDir(logFolder()).removeRecursively();
}

// Creates the file and dates it, so creation and modification order agree whatever the file system keeps.
void writeLog(const QString& name, const QDateTime& date)
{
    const QString path = logFolder() + QLatin1Char('/') + name;
    // The name may hold a subfolder, as with "CrashReporter/...", so the file's own parent is made
    // rather than just the log folder.
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::writeFile(path, name.toUtf8());
    QFile file(path);
    // Opened again after the writing is done, because a later write would replace the date set
    // here. ReadWrite keeps the contents.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(date, QFileDevice::FileModificationTime);
    // Keeps the creation times of successive files apart.
    QThread::msleep(2);
}

QStringList remaining()
{
    QStringList names = QDir(logFolder()).entryList(QDir::Files);
    // QDir's default order ignores case; sorting again gives the same order as the sort applied to
    // the expected list.
    names.sort();
    return names;
}

} // namespace

TEST(LogManager, NamesThisLaunchsFileAfterTheLocalTime)
{
    clearLogFolder();
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    HVNLogManager manager;
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const QFileInfo file(manager.applicationLogFile());
    EXPECT_EQ(file.absolutePath(), logFolder());
    EXPECT_TRUE(QFileInfo(logFolder()).isDir()) << "the folder is made with the manager";
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^test_framework_(\\d{4}-\\d\\d-\\d\\d-\\d{6})\\.log$")).match(file.fileName());
    ASSERT_TRUE(match.hasMatch()) << file.fileName().toStdString();
    const QDateTime stamp = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd-HHmmss"));
    // The name holds whole seconds, so the milliseconds come off the lower bound: 10:00:04.700
    // becomes 10:00:04.000 before the comparison.
    EXPECT_TRUE(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after) << match.captured(1).toStdString();

    manager.setApplicationLogFile(QStringLiteral("/elsewhere/x.log"));
    EXPECT_EQ(manager.applicationLogFile(), QStringLiteral("/elsewhere/x.log"));
}

TEST(LogManager, TheNameCarriesTheLocalTimeToTheSecond)
{
    clearLogFolder();
    platform::ManualClock clock(QDateTime(QDate(2026, 3, 4), QTime(17, 5, 9, 640)));
    platform::Clock::setCurrent(&clock);
    HVNLogManager first;
    // 640 ms plus 300 ms is 940 ms, still inside second 09.
    clock.advance(300);
    HVNLogManager second;
    // The clock is a local object, so it is taken out of use before it goes away. The names
    // compared below were fixed at construction.
    platform::Clock::setCurrent(nullptr);
    EXPECT_EQ(QFileInfo(first.applicationLogFile()).fileName(), QStringLiteral("test_framework_2026-03-04-170509.log"));
    EXPECT_EQ(second.applicationLogFile(), first.applicationLogFile()) << "two launches in one second share a name";
}

TEST(LogManager, KeepsNineOldLogsAndNeverTouchesOthers)
{
    clearLogFolder();
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    // Created in an order unlike the names' order, so sorting by name would delete the wrong ones.
    const int order[12] = {5, 11, 0, 7, 2, 9, 1, 10, 3, 8, 4, 6};
    QStringList created;
    // i is the age rank and order[i] + 10 the day in the name: the oldest file is day 15, the
    // next, a minute younger, day 21.
    for (int i = 0; i < 12; ++i) {
        const QString name = QStringLiteral("test_framework_2026-01-%1-120000.log").arg(order[i] + 10);
        writeLog(name, start.addSecs(i * 60));
        created << name;
    }
    // These three are older than the twelve, so they would be the first to go if the manager
    // counted them as its own.
    writeLog(QStringLiteral("test_framework Import 2026-01-01.log"), start.addDays(-10));
    writeLog(QStringLiteral("OtherProgram_2026-01-01-120000.log"), start.addDays(-10));
    writeLog(QStringLiteral("CrashReporter/test_framework_2026-01-01-120000_12.crash"), start.addDays(-10));

    HVNLogManager manager;

    // Twelve files less the nine kept leaves the three oldest to delete: days 15, 21 and 10. Going
    // by name would have taken 10, 11 and 12.
    QStringList expected = created.mid(3);
    expected << QStringLiteral("OtherProgram_2026-01-01-120000.log") << QStringLiteral("test_framework Import 2026-01-01.log");
    expected.sort();
    EXPECT_EQ(remaining(), expected);
    EXPECT_TRUE(QFileInfo::exists(logFolder() + QStringLiteral("/CrashReporter/test_framework_2026-01-01-120000_12.crash")));

    // Nine plus this launch's makes ten: the next manager deletes nothing before its file exists.
    HVNLogManager again;
    EXPECT_EQ(remaining(), expected);
}

TEST(LogManager, RedirectsStandardErrorIntoTheLaunchFile)
{
    clearLogFolder();
    const QString path = logFolder() + QStringLiteral("/Nested/test_framework_2026-01-01-120000.log");
    QDir().mkpath(QFileInfo(path).absolutePath());
    test::writeFile(path, "an earlier launch in the same second\n");
    const QString blocked = test::makeTemporaryFolder() + QStringLiteral("/file");
    test::writeFile(blocked, "a file where a folder would have to be");

    // Output still buffered at the fork would exist in both processes and could be printed twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        HVNLogManager manager;
        // A folder that cannot be made leaves standard error alone.
        const bool refused = !manager.redirectStandardErrorToFileAtPath(blocked + QStringLiteral("/sub/x.log"));
        const bool redirected = manager.redirectStandardErrorToFileAtPath(path);
        std::fprintf(stderr, "written after the redirection\n");
        qWarning("a platform log line");
        // _exit does not flush stdio buffers. The exit status carries both results to the parent,
        // where the expectations are checked.
        std::fflush(stderr);
        ::_exit(refused && redirected ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const QByteArray text = test::readFile(path);
    EXPECT_FALSE(text.contains("earlier launch")) << "the file is emptied";
    EXPECT_TRUE(text.startsWith("written after the redirection\n")) << text.constData();
    EXPECT_TRUE(text.contains("a platform log line"));
}
