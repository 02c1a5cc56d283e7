/*
 * Kills a child process in the middle of a sync session and checks that the next session of the
 * same library completes the work. The test starts its own executable again with a filter that
 * picks only the disabled child test, and passes the settings in environment variables. The child
 * reports through a marker file that it has reached the wanted step, then waits to be killed.
 * Parent and child share nothing but folders on disk, so a resumed session has only what the
 * killed one left there.
 */
#include "tests/platform/sync/SyncReplica.h"

#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace platform;
using synctest::NoteEntity;
using synctest::Replica;

// Run by the interruption test as a child process: syncs one library and stops, alive, at the named
// step of its session, where the test kills it.
TEST(SyncChild, DISABLED_RunUntilKilled)
{
    const QString home = qEnvironmentVariable("CORVALE_SYNC_CHILD_HOME");
    const QString folder = qEnvironmentVariable("CORVALE_SYNC_CHILD_FOLDER");
    const QString stopAt = qEnvironmentVariable("CORVALE_SYNC_CHILD_STOP_AT");
    const int stopCount = qEnvironmentVariableIntValue("CORVALE_SYNC_CHILD_STOP_COUNT");
    const QString marker = qEnvironmentVariable("CORVALE_SYNC_CHILD_MARKER");
    ASSERT_FALSE(home.isEmpty());
    Replica replica(home, folder);
    // Zero or an unset variable keeps the engine's own limit.
    if (const int limit = qEnvironmentVariableIntValue("CORVALE_SYNC_CHILD_PART_LIMIT"); limit > 0)
        replica.engine().setChangeSetRecordLimit(limit);
    int reached = 0;
    replica.engine().setCheckpointHandler([&](const QString& name) {
        // Only reports of the wanted step are counted, since the name is compared first: with a
        // stop count of 2, the first such report passes and the second stops.
        if (name != stopAt || ++reached < stopCount)
            return;
        // The marker comes before the endless wait because the parent kills as soon as it sees the
        // file. The handler never returns, so the session gets no further than this step.
        test::writeFile(marker, "stopped");
        for (;;)
            pause();
    });
    replica.sync();
    FAIL() << "the session never reached " << stopAt.toStdString();
}

namespace {

void syncInChildAndKill(const QString& home, const QString& folder, const QString& stopAt, int stopCount, int partLimit)
{
    const QString marker = home + QStringLiteral("/stopped");
    // A marker left in this home by an earlier run would end the wait below at once, before the
    // child had reached its step.
    QFile::remove(marker);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVALE_SYNC_CHILD_HOME"), home);
    environment.insert(QStringLiteral("CORVALE_SYNC_CHILD_FOLDER"), folder);
    environment.insert(QStringLiteral("CORVALE_SYNC_CHILD_STOP_AT"), stopAt);
    environment.insert(QStringLiteral("CORVALE_SYNC_CHILD_STOP_COUNT"), QString::number(stopCount));
    environment.insert(QStringLiteral("CORVALE_SYNC_CHILD_MARKER"), marker);
    environment.insert(QStringLiteral("CORVALE_SYNC_CHILD_PART_LIMIT"), QString::number(partLimit));
    child.setProcessEnvironment(environment);
    // Only standard error is passed through; standard output stays readable here for the failure
    // message below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=SyncChild.DISABLED_RunUntilKilled"), QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted());
    // Waiting for the child's end as well lets one that fails early stop the wait; the marker then
    // tells the two outcomes apart.
    ASSERT_TRUE(test::runUntil([&] { return QFile::exists(marker) || child.state() == QProcess::NotRunning; }, 120000));
    ASSERT_TRUE(QFile::exists(marker)) << "the child ended before " << stopAt.toStdString() << ": "
                                       << child.readAllStandardOutput().toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    // The child must be gone before the caller opens the same home again.
    ASSERT_TRUE(child.waitForFinished(60000));
}

QStringList changeSets(const QString& folder, const QString& client)
{
    return QDir(folder + QStringLiteral("/clients/") + client).entryList({QStringLiteral("*.changes")}, QDir::Files);
}

} // namespace

TEST(SyncEngine, AKilledSessionResumesWithNothingLostOrAppliedTwice)
{
    struct Case {
        const char* step;
        int count;
        bool killWriter;
        // Records per change set: 8 makes a's push of 20 records three change sets.
        int partLimit = 0;
    };
    // The push steps kill a, the pull steps kill b after a has synced in full. A count of 7 lets
    // the step pass six times before the kill.
    const Case cases[] = {
        {"push.blobsWritten", 1, true},
        {"push.changeSetWritten", 1, true},
        {"pull.merged", 1, false},
        {"pull.accepted", 7, false},
        {"push.changeSetWritten", 2, true, 8},
        {"pull.merged", 2, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.count) + " parts of " + std::to_string(c.partLimit));
        const QString folder = test::makeTemporaryFolder(QStringLiteral("folder"));
        const QString homeA = test::makeTemporaryFolder(QStringLiteral("a"));
        const QString homeB = test::makeTemporaryFolder(QStringLiteral("b"));
        QString clientA;
        {
            // This scope closes a before the child opens the same home.
            Replica a(homeA, folder);
            for (int i = 0; i < 20; ++i) {
                // Each note has its own title, length and fill byte, so mixed-up contents show:
                // note-03 holds 3003 bytes of 'd'.
                a.put(QStringLiteral("note-%1").arg(i, 2, 10, QLatin1Char('0')), NoteEntity,
                      {{QStringLiteral("title"), QStringLiteral("Note %1").arg(i)},
                       {QStringLiteral("fileSyncData"), QByteArray(3000 + i, char('a' + i))}});
            }
            ASSERT_TRUE(a.engine().open());
            clientA = a.engine().clientUuid();
            if (c.partLimit > 0)
                a.engine().setChangeSetRecordLimit(c.partLimit);
            // b needs something to pull, so a pushes here; when a is the one to be killed, its
            // first push is left to the child.
            if (!c.killWriter) {
                ASSERT_TRUE(a.sync().ok);
            }
        }
        if (c.killWriter)
            syncInChildAndKill(homeA, folder, QString::fromLatin1(c.step), c.count, c.partLimit);
        else
            syncInChildAndKill(homeB, folder, QString::fromLatin1(c.step), c.count, c.partLimit);

        Replica a(homeA, folder);
        Replica b(homeB, folder);
        // The resumed push must cut its records as the killed one did: 20 at a limit of 8 make 8,
        // 8 and 4, the three files expected below.
        if (c.partLimit > 0) {
            a.engine().setChangeSetRecordLimit(c.partLimit);
            b.engine().setChangeSetRecordLimit(c.partLimit);
        }
        // The killed library goes first, so it resumes from its own leftovers before the other
        // adds anything.
        const Replica::Result resumed = c.killWriter ? a.sync() : b.sync();
        ASSERT_TRUE(resumed.ok) << resumed.error.description().toStdString();
        const Replica::Result other = c.killWriter ? b.sync() : a.sync();
        ASSERT_TRUE(other.ok);
        // When b was the one killed, a has synced since, so b reads once more before the two are
        // compared.
        ASSERT_TRUE(b.sync().ok);

        EXPECT_EQ(b.records.size(), 20);
        for (int i = 0; i < 20; ++i) {
            const QVariantMap note = b.value(QStringLiteral("note-%1").arg(i, 2, 10, QLatin1Char('0')));
            EXPECT_EQ(note.value(QStringLiteral("title")).toString(), QStringLiteral("Note %1").arg(i));
            EXPECT_EQ(note.value(QStringLiteral("fileSyncData")).toByteArray(), QByteArray(3000 + i, char('a' + i)));
        }
        // One push of a's records, never a second copy of it; b took what it pulled as its own state,
        // so it has nothing to push back, and a was offered nothing.
        EXPECT_EQ(changeSets(folder, clientA).size(), c.partLimit > 0 ? 3 : 1);
        EXPECT_TRUE(changeSets(folder, b.engine().clientUuid()).isEmpty());
        EXPECT_TRUE(synctest::sameContents(a, b));
        // A session can end well and still report single records it refused, so each one counts as
        // a failure.
        for (const SyncProblem& problem : resumed.problems)
            ADD_FAILURE() << problem.recordIdentifier.toStdString() << ": " << problem.reason.toStdString();
    }
}
