/*
 * Runs small shell scripts as child processes and checks what the returned result says about them.
 * A test writes a script, sets arguments, input or limits on the child object, calls run, which
 * returns once the child is finished or stopped, and then inspects output, flags, exit code and
 * error. The result keeps three outcomes apart: a program that could not start, one that was
 * stopped at a limit, and one that ended by itself with a failure or a crash.
 */
#include "platform/desktop/ChildProcess.h"

#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using platform::ChildProcess;
using platform::ChildProcessResult;

namespace {

// Puts the body behind a shell line in a temporary folder and returns the path. The execute
// permission is set separately because the system refuses to run the file without it.
QString script(const QString& name, const QByteArray& body)
{
    const QString path = test::makeTemporaryFolder(QStringLiteral("scripts")) + QLatin1Char('/') + name;
    test::writeFile(path, "#!/bin/sh\n" + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Whether the process is gone (or only a zombie waiting for its new parent).
bool processGone(qint64 pid)
{
    // Signal 0 delivers nothing and merely tests whether the process can be signalled.
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    // The state letter follows the command name, which stands in parentheses and may itself
    // contain one, hence the search from the end. In "42 (sleep) Z 1" the letter is two characters
    // past the parenthesis. If none is found, close is -1 and the answer is false, which a polling
    // caller settles by asking again.
    const QByteArray status = test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    const int close = status.lastIndexOf(')');
    return close > 0 && status.mid(close + 2, 1) == "Z";
}

} // namespace

TEST(ChildProcess, ArgumentsReachTheProgramAsTheyStandWithTheFileNamesAfterADoubleDash)
{
    const QString folder = test::makeTemporaryFolder();
    const QString echo
        = script(QStringLiteral("echo-args"), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    ChildProcess child(echo);
    child.setArguments({ QStringLiteral("-n"), QStringLiteral("-d2") });
    // Names that a shell or an option parser would act on: a second command, an option, a command
    // substitution, and one with a tab and a non-ASCII letter.
    const QStringList files { folder + QStringLiteral("/a file; touch ") + folder + QStringLiteral("/pwned"),
        QStringLiteral("-rf"), QStringLiteral("$(touch ") + folder + QStringLiteral("/pwned2)"),
        QStringLiteral("naïve\tname") };
    child.setFileArguments(files);
    child.setWorkingDirectory(folder);

    const ChildProcessResult result = child.run();

    ASSERT_TRUE(result.succeeded()) << result.error.description().toStdString();
    const QStringList expected
        = QStringList { QStringLiteral("-n"), QStringLiteral("-d2"), QStringLiteral("--") } + files;
    // The script prints one argument per line, and splitting at newlines is exact because none of
    // these names contains one.
    EXPECT_EQ(
        QString::fromUtf8(result.standardOutput).split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
    // Had a shell interpreted the names, pwned or pwned2 would now be in this folder.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

TEST(ChildProcess, HungFloodingFailingAndCrashingChildrenAreReportedAndStopped)
{
    // The first script writes the process id of its background sleep here, and the end of the test
    // reads it back.
    const QString pidFile = test::makeTemporaryFolder() + QStringLiteral("/grandchild");
    struct Case {
        const char* name;
        QByteArray body;
        // In milliseconds, whereas the output limit below counts bytes and holds for standard
        // output and standard error separately.
        int timeLimit;
        qint64 outputLimit;
        bool timedOut;
        bool truncated;
        bool crashed;
        // Is -1 where the child was stopped or crashed instead of exiting by itself.
        int exitCode;
        // Empty means the text is not compared. A leading zero byte means that just the length
        // counts, as for the flood of 4096 bytes.
        QByteArray standardError;
    };
    const Case cases[] = {
        // A helper that hangs, with a grandchild that would outlive it.
        { "hangs", "sleep 30 &\necho $! > '" + pidFile.toUtf8() + "'\nwait\n", 300, 1024, true, false, false,
            -1, {} },
        // One that closes its streams and lives on is held to the limit all the same.
        { "closes its streams and hangs", "exec >/dev/null 2>&1\nsleep 30\n", 300, 1024, true, false, false,
            -1, {} },
        { "floods", "echo starting >&2\nexec yes\n", 10000, 64 * 1024, false, true, false, -1, "starting\n" },
        { "floods standard error", "exec yes >&2\n", 10000, 4096, false, true, false, -1,
            QByteArray(4096, 0) },
        { "fails", "echo 'cannot read the file' >&2\nexit 3\n", 10000, 1024, false, false, false, 3,
            "cannot read the file\n" },
        { "crashes", "kill -SEGV $$\n", 10000, 1024, false, false, true, -1, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess child(script(QStringLiteral("child"), c.body));
        child.setTimeLimit(c.timeLimit);
        child.setOutputLimit(c.outputLimit);
        QElapsedTimer clock;
        clock.start();
        const ChildProcessResult result = child.run();

        EXPECT_TRUE(result.started);
        // Five seconds lies well below the 30 second sleeps and the 10 second limit of the
        // flooding cases, so a hanging child must have been stopped by its 300 ms limit and a
        // flooding one by its output limit.
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_FALSE(result.succeeded());
        EXPECT_EQ(result.timedOut, c.timedOut);
        EXPECT_EQ(result.outputTruncated, c.truncated);
        EXPECT_EQ(result.crashed, c.crashed);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_LE(result.standardOutput.size(), c.outputLimit);
        EXPECT_LE(result.standardError.size(), c.outputLimit);
        if (c.standardError.size() && c.standardError.at(0) != 0) {
            EXPECT_EQ(result.standardError, c.standardError);
        } else if (c.standardError.size()) {
            EXPECT_EQ(result.standardError.size(), c.standardError.size());
        }
        // An error is set when a limit stopped the child. A plain failure or a crash leaves it
        // null and shows in exitCode or crashed.
        EXPECT_EQ(result.error.isNull(), !c.timedOut && !c.truncated);
        if (c.truncated && c.standardError.isEmpty()) {
            EXPECT_EQ(result.standardOutput.size(), c.outputLimit);
        }
    }
    const qint64 grandchild = test::readFile(pidFile).trimmed().toLongLong();
    // Text that is not a number converts to 0, and kill with process id 0 would address the test's
    // own process group.
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(test::runUntil([&] { return processGone(grandchild); }, 30000));
}

TEST(ChildProcess, AProgramThatCannotRunIsAnErrorNotAnExitCode)
{
    const QString notExecutable = test::makeTemporaryFolder() + QStringLiteral("/plain");
    test::writeFile(notExecutable, "#!/bin/sh\n");
    // Three ways of not starting: a path that does not exist, a file without execute permission,
    // and a bare name that the search path does not lead to.
    for (const QString& program : { QStringLiteral("/nonexistent/extractor"), notExecutable,
             QStringLiteral("corvale-no-such-program") }) {
        SCOPED_TRACE(program.toStdString());
        const ChildProcessResult result = ChildProcess(program).run();
        EXPECT_FALSE(result.started);
        EXPECT_FALSE(result.succeeded());
        EXPECT_EQ(result.error.code(), ChildProcess::FailedToStart);
        EXPECT_TRUE(result.error.localizedDescription().contains(program));
    }
}

TEST(ChildProcess, AChildThatIgnoresItsInputDoesNotEndTheCaller)
{
    ChildProcess child(script(QStringLiteral("deaf"), "exit 0\n"));
    // Four megabytes are far more than a pipe holds, so the write meets a closed pipe once the
    // script has exited. The resulting SIGPIPE ends a process by default, and here the caller must
    // survive and still see success.
    child.setStandardInput(QByteArray(4 * 1024 * 1024, 'x'));
    const ChildProcessResult result = child.run();
    EXPECT_TRUE(result.succeeded());
}

TEST(ChildProcess, StandardInputAndDiscardedOutput)
{
    // The first cat ends when its input is closed, so run can return just if the input is closed
    // after the text is written. The second copies nothing, which leaves "done" as the sole text
    // on standard error.
    ChildProcess child(script(QStringLiteral("cat"), "cat\ncat >&2 </dev/null\necho done >&2\n"));
    child.setStandardInput("text to extract\n");
    child.setDiscardsStandardOutput(true);
    const ChildProcessResult result = child.run();
    ASSERT_TRUE(result.succeeded());
    EXPECT_TRUE(result.standardOutput.isEmpty());
    EXPECT_EQ(result.standardError, "done\n");
}

TEST(ChildProcess, ALowPriorityChildRunsAtTheLowestPriorityFromItsStart)
{
    // The script reads its own niceness first thing: nothing may lower it only after it started.
    const QString program = script(QStringLiteral("niceness.sh"), "exec cut -d ' ' -f 19 /proc/self/stat\n");
    ChildProcess child(program);
    child.setLowPriority(true);
    const ChildProcessResult low = child.run();
    ASSERT_TRUE(low.succeeded()) << low.standardError.constData();
    // The script's 19 is the position of the niceness in the stat line; this 19 is its value, the
    // highest on Linux and so the lowest priority.
    EXPECT_EQ(low.standardOutput.trimmed(), "19");

    // The same object runs again, so the setting must not carry over from the first run.
    child.setLowPriority(false);
    const ChildProcessResult normal = child.run();
    ASSERT_TRUE(normal.succeeded());
    // A normal child inherits the caller's niceness, so the expected value is read from this
    // process; a fixed 0 would fail when the tests themselves run under nice.
    EXPECT_EQ(normal.standardOutput.trimmed(), QByteArray::number(::getpriority(PRIO_PROCESS, 0)));
}
