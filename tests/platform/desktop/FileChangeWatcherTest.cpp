#include "platform/desktop/FileChangeWatcher.h"

#include "platform/core/Clock.h"
#include "platform/core/ManualClock.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

using platform::FileChangeWatcher;

namespace {

// A limit that only ends a hung run: every wait below is for a state of the watcher.
constexpr int HungRunMs = 60000;

// The watcher's interval runs on a manual clock: a report comes when the test ends the interval, once
// the changes it waits for are in it, whatever the machine's pace.
class FileChangeWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::Clock::setCurrent(&m_clock);
        m_root = test::makeTemporaryFolder(QStringLiteral("watched"));
        test::makeTree(m_root, { "Notes/", "Folders/Trips/2024/", "Folders/Trips/2024/old.txt", "Imports/" });
        m_watcher.setLatency(50);
        m_watcher.setPaths({ m_root });
        connect();
    }
    void TearDown() override
    {
        m_watcher.stop();
        platform::Clock::setCurrent(nullptr);
    }

    void connect()
    {
        QObject::connect(&m_watcher, &FileChangeWatcher::directoriesChanged,
            [this](const QStringList& directories) { m_reports << directories; });
    }

    QString path(const QString& relative) const
    {
        return relative.isEmpty() ? m_root : m_root + '/' + relative;
    }

    QSet<QString> pending() const
    {
        const QStringList directories = m_watcher.pendingDirectories();
        return QSet<QString>(directories.cbegin(), directories.cend());
    }

    // Ends the interval under way: what is pending comes as one report.
    void endInterval()
    {
        const int before = m_reports.size();
        const bool due = !m_watcher.pendingDirectories().isEmpty();
        m_clock.advance(m_watcher.latency());
        if (due)
            EXPECT_TRUE(test::runUntil([&] { return m_reports.size() > before; }, HungRunMs));
    }

    // Waits until every directory was reported at least once since the last call, ending the interval
    // once all of them are in it; answers all reported.
    QSet<QString> waitFor(const QStringList& relatives)
    {
        QSet<QString> expected;
        for (const QString& relative : relatives)
            expected.insert(path(relative));
        QSet<QString> seen;
        auto collect = [&] {
            for (const QStringList& report : std::as_const(m_reports))
                for (const QString& directory : report)
                    seen.insert(directory);
            m_reports.clear();
        };
        test::runUntil([&] {
            collect();
            return seen.contains(expected) || (seen + pending()).contains(expected);
        }, HungRunMs);
        if (!seen.contains(expected))
            endInterval();
        collect();
        EXPECT_TRUE(seen.contains(expected))
            << QStringList(seen.cbegin(), seen.cend()).join(' ').toStdString();
        return seen;
    }

    // Delivers what is pending and forgets it.
    void settle()
    {
        endInterval();
        m_reports.clear();
    }

    platform::ManualClock m_clock;
    QString m_root;
    FileChangeWatcher m_watcher;
    QList<QStringList> m_reports;
};

} // namespace

TEST_F(FileChangeWatcherTest, StartReportsEveryDirectoryOfTheTreesOnce)
{
    ASSERT_TRUE(m_watcher.start());
    const QStringList all { "", "Notes", "Folders", "Folders/Trips", "Folders/Trips/2024", "Imports" };
    QStringList expected;
    for (const QString& relative : all)
        expected << path(relative);
    expected.sort();
    EXPECT_EQ(m_watcher.pendingDirectories(), expected);
    EXPECT_TRUE(m_reports.isEmpty()) << "nothing before the interval ends";
    endInterval();
    ASSERT_EQ(m_reports.size(), 1) << "one coalesced report";
    EXPECT_EQ(m_reports[0], expected);
    EXPECT_TRUE(m_watcher.pendingDirectories().isEmpty());
    EXPECT_EQ(m_watcher.watchedDirectories(), expected);
}

TEST_F(FileChangeWatcherTest, CreateRenameAndDeleteReportTheDirectoriesThatChanged)
{
    ASSERT_TRUE(m_watcher.start());
    settle();

    test::writeFile(path("Notes/new.txt"), "x");
    QSet<QString> seen = waitFor({ "Notes" });
    EXPECT_FALSE(seen.contains(path("Folders"))) << "only the directory that changed";

    ASSERT_TRUE(QFile::rename(path("Notes/new.txt"), path("Folders/Trips/moved.txt")));
    waitFor({ "Notes", "Folders/Trips" });

    ASSERT_TRUE(QFile::remove(path("Folders/Trips/2024/old.txt")));
    waitFor({ "Folders/Trips/2024" });

    // A folder made with files in it before the watch could see them is reported itself, then watched.
    ASSERT_TRUE(QDir().mkpath(path("Folders/New/Deep")));
    test::writeFile(path("Folders/New/Deep/early.txt"), "x");
    waitFor({ "Folders", "Folders/New", "Folders/New/Deep" });
    settle();
    test::writeFile(path("Folders/New/Deep/late.txt"), "x");
    waitFor({ "Folders/New/Deep" });

    // A folder renamed is watched under its new name only; one moved out is no longer watched.
    ASSERT_TRUE(QDir().rename(path("Folders/New"), path("Folders/Renamed")));
    waitFor({ "Folders" });
    EXPECT_TRUE(m_watcher.watchedDirectories().contains(path("Folders/Renamed/Deep")));
    EXPECT_FALSE(m_watcher.watchedDirectories().contains(path("Folders/New/Deep")));
    settle();
    test::writeFile(path("Folders/Renamed/Deep/after.txt"), "x");
    waitFor({ "Folders/Renamed/Deep" });

    const QString outside = test::makeTemporaryFolder(QStringLiteral("outside")) + QStringLiteral("/Renamed");
    ASSERT_TRUE(QDir().rename(path("Folders/Renamed"), outside));
    waitFor({ "Folders" });
    for (const QString& watched : m_watcher.watchedDirectories())
        EXPECT_FALSE(watched.contains(QStringLiteral("Renamed"))) << watched.toStdString();

    ASSERT_TRUE(QDir(path("Imports")).removeRecursively());
    waitFor({ "" });
    EXPECT_FALSE(m_watcher.watchedDirectories().contains(path("Imports")));
}

TEST_F(FileChangeWatcherTest, ManyChangesComeAsOneReportPerInterval)
{
    m_watcher.setLatency(300);
    ASSERT_TRUE(m_watcher.start());
    settle();
    for (int i = 0; i < 25; ++i)
        test::writeFile(path(QStringLiteral("Notes/%1.txt").arg(i)), "x");
    ASSERT_TRUE(test::runUntil([&] { return !m_watcher.pendingDirectories().isEmpty(); }, HungRunMs));
    // Half-way through the interval more changes come; the last one, in another directory, shows when
    // the watcher has read them all (the kernel keeps them in order).
    m_clock.advance(150);
    for (int i = 25; i < 50; ++i)
        test::writeFile(path(QStringLiteral("Notes/%1.txt").arg(i)), "x");
    test::writeFile(path("Imports/last.txt"), "x");
    ASSERT_TRUE(test::runUntil([&] { return pending().contains(path("Imports")); }, HungRunMs));
    EXPECT_TRUE(m_reports.isEmpty()) << "the interval has not ended";
    m_clock.advance(150);
    ASSERT_TRUE(test::runUntil([&] { return !m_reports.isEmpty(); }, HungRunMs));
    ASSERT_EQ(m_reports.size(), 1);
    EXPECT_EQ(m_reports[0], (QStringList { path("Imports"), path("Notes") }));
    EXPECT_TRUE(m_watcher.pendingDirectories().isEmpty());

    // The next change starts the next interval.
    test::writeFile(path("Notes/later.txt"), "x");
    ASSERT_TRUE(test::runUntil([&] { return !m_watcher.pendingDirectories().isEmpty(); }, HungRunMs));
    endInterval();
    ASSERT_EQ(m_reports.size(), 2);
    EXPECT_EQ(m_reports[1], QStringList { path("Notes") });
}

TEST_F(FileChangeWatcherTest, AnOverflowedQueueRescansTheTrees)
{
    bool ok = false;
    const int queued = QString::fromUtf8(
        test::readFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events")).trimmed())
                           .toInt(&ok);
    ASSERT_TRUE(ok && queued > 0);
    ASSERT_LT(queued, 1 << 20) << "the kernel's queue is too long to overflow in a test";
    ASSERT_TRUE(m_watcher.start());
    settle();
    QSignalSpy overflows(&m_watcher, &FileChangeWatcher::queueOverflowed);

    // Without the event loop nothing is read; each file is a create and a close-after-write.
    const QByteArray folder = QFile::encodeName(path("Imports"));
    for (int i = 0; i < queued / 2 + 100; ++i) {
        const QByteArray name = folder + "/f" + QByteArray::number(i);
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // A folder made while events were lost is found by the rescan.
    ASSERT_TRUE(QDir().mkdir(path("Notes/Lost")));

    const QSet<QString> seen
        = waitFor({ "", "Notes", "Notes/Lost", "Folders", "Folders/Trips", "Folders/Trips/2024", "Imports" });
    EXPECT_EQ(overflows.size(), 1);
    EXPECT_TRUE(m_watcher.watchedDirectories().contains(path("Notes/Lost")));
    settle();
    test::writeFile(path("Notes/Lost/found.txt"), "x");
    waitFor({ "Notes/Lost" });
}

TEST_F(FileChangeWatcherTest, ChangingTheRootsWhileRunning)
{
    ASSERT_TRUE(m_watcher.start());
    settle();
    const QString other = test::makeTemporaryFolder(QStringLiteral("other"));
    test::makeTree(other, { "Sub/" });
    m_watcher.setPaths({ path("Folders"), other });
    ASSERT_TRUE(test::runUntil([&] { return !m_watcher.pendingDirectories().isEmpty(); }, HungRunMs));
    endInterval();
    ASSERT_FALSE(m_reports.isEmpty());
    EXPECT_EQ(m_reports.last(), (QStringList { other, other + QStringLiteral("/Sub") }));
    EXPECT_FALSE(m_watcher.watchedDirectories().contains(path("Notes")));
    EXPECT_TRUE(m_watcher.watchedDirectories().contains(path("Folders/Trips/2024")));
    settle();
    test::writeFile(path("Notes/ignored.txt"), "x");
    test::writeFile(other + QStringLiteral("/Sub/seen.txt"), "x");
    ASSERT_TRUE(test::runUntil([&] { return pending().contains(other + QStringLiteral("/Sub")); }, HungRunMs));
    endInterval();
    ASSERT_FALSE(m_reports.isEmpty());
    EXPECT_EQ(m_reports[0], QStringList { other + QStringLiteral("/Sub") });

    // A root moved away is reported and let go.
    const QString moved = test::makeTemporaryFolder(QStringLiteral("moved")) + QStringLiteral("/other");
    ASSERT_TRUE(QDir().rename(other, moved));
    EXPECT_TRUE(test::runUntil([&] { return pending().contains(other); }, HungRunMs));
    endInterval();
    EXPECT_TRUE(std::any_of(
        m_reports.cbegin(), m_reports.cend(), [&](const QStringList& r) { return r.contains(other); }));
    for (const QString& watched : m_watcher.watchedDirectories())
        EXPECT_FALSE(watched.startsWith(other)) << watched.toStdString();

    // Stopped, it reads nothing more and has nothing to report, however long the interval.
    m_watcher.stop();
    m_reports.clear();
    test::writeFile(path("Folders/after-stop.txt"), "x");
    QCoreApplication::processEvents();
    m_clock.advance(m_watcher.latency() * 10);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_reports.isEmpty());
    EXPECT_TRUE(m_watcher.pendingDirectories().isEmpty());
    EXPECT_TRUE(m_watcher.watchedDirectories().isEmpty());
}

TEST_F(FileChangeWatcherTest, ASingleDirectoryIsWatchedWithoutWhatLiesBelowIt)
{
    const QString linked = test::makeTemporaryFolder(QStringLiteral("linked"));
    test::makeTree(linked, { "Deep/Deeper/" });
    m_watcher.setPaths({ path("Notes") }, { linked, path("Notes/Inside") });
    ASSERT_TRUE(m_watcher.start());
    endInterval();
    EXPECT_EQ(m_watcher.watchedDirectories(), (QStringList { linked, path("Notes") }));
    EXPECT_EQ(m_watcher.singleDirectories(), QStringList { linked })
        << "one inside a tree is part of the tree";
    m_reports.clear();

    // The last change is the one seen, so the earlier ones have been read by then.
    ASSERT_TRUE(QDir().mkdir(linked + QStringLiteral("/New")));
    test::writeFile(linked + QStringLiteral("/Deep/unseen.txt"), "x");
    test::writeFile(linked + QStringLiteral("/seen.txt"), "x");
    ASSERT_TRUE(test::runUntil([&] { return pending().contains(linked); }, HungRunMs));
    endInterval();
    ASSERT_EQ(m_reports.size(), 1);
    EXPECT_EQ(m_reports.first(), QStringList { linked });
    EXPECT_EQ(m_watcher.watchedDirectories(), (QStringList { linked, path("Notes") }));
}

TEST_F(FileChangeWatcherTest, RunningOutOfWatchesIsToldOncePerStart)
{
    QSignalSpy limits(&m_watcher, &FileChangeWatcher::watchLimitReached);
    m_watcher.setWatchLimit(2);
    ASSERT_TRUE(m_watcher.start());
    EXPECT_EQ(limits.count(), 1);
    EXPECT_TRUE(m_watcher.isWatchLimitReached());
    EXPECT_EQ(m_watcher.watchedDirectories().size(), 2);
    m_watcher.stop();
    m_watcher.setWatchLimit(-1);
    ASSERT_TRUE(m_watcher.start());
    EXPECT_EQ(limits.count(), 1);
    EXPECT_FALSE(m_watcher.isWatchLimitReached());
    EXPECT_EQ(m_watcher.watchedDirectories().size(), 6);
}
