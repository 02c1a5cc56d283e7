#include "platform/desktop/FileChangeWatcher.h"

#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

using platform::FileChangeWatcher;

namespace {

class FileChangeWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = test::makeTemporaryFolder(QStringLiteral("watched"));
        test::makeTree(m_root, { "Notes/", "Folders/Trips/2024/", "Folders/Trips/2024/old.txt", "Imports/" });
        m_watcher.setLatency(50);
        m_watcher.setPaths({ m_root });
        connect();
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

    // Waits until every directory was reported at least once since the last call; answers all reported.
    QSet<QString> waitFor(const QStringList& relatives)
    {
        QSet<QString> expected;
        for (const QString& relative : relatives)
            expected.insert(path(relative));
        QSet<QString> seen;
        test::runUntil([&] {
            for (const QStringList& report : std::as_const(m_reports))
                for (const QString& directory : report)
                    seen.insert(directory);
            m_reports.clear();
            return seen.contains(expected);
        });
        EXPECT_TRUE(seen.contains(expected))
            << QStringList(seen.cbegin(), seen.cend()).join(' ').toStdString();
        return seen;
    }

    void settle()
    {
        test::runFor(150);
        m_reports.clear();
    }

    QString m_root;
    FileChangeWatcher m_watcher;
    QList<QStringList> m_reports;
};

} // namespace

TEST_F(FileChangeWatcherTest, StartReportsEveryDirectoryOfTheTreesOnce)
{
    ASSERT_TRUE(m_watcher.start());
    const QStringList all { "", "Notes", "Folders", "Folders/Trips", "Folders/Trips/2024", "Imports" };
    ASSERT_TRUE(test::runUntil([&] { return !m_reports.isEmpty(); }));
    test::runFor(120);
    ASSERT_EQ(m_reports.size(), 1) << "one coalesced report";
    QStringList expected;
    for (const QString& relative : all)
        expected << path(relative);
    expected.sort();
    EXPECT_EQ(m_reports[0], expected);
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
    test::runFor(400);
    m_reports.clear();
    for (int i = 0; i < 50; ++i)
        test::writeFile(path(QStringLiteral("Notes/%1.txt").arg(i)), "x");
    ASSERT_TRUE(test::runUntil([&] { return !m_reports.isEmpty(); }));
    test::runFor(100);
    ASSERT_EQ(m_reports.size(), 1);
    EXPECT_EQ(m_reports[0], QStringList { path("Notes") });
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
    test::runUntil([&] { return !m_reports.isEmpty(); });
    ASSERT_FALSE(m_reports.isEmpty());
    EXPECT_EQ(m_reports.last(), (QStringList { other, other + QStringLiteral("/Sub") }));
    EXPECT_FALSE(m_watcher.watchedDirectories().contains(path("Notes")));
    EXPECT_TRUE(m_watcher.watchedDirectories().contains(path("Folders/Trips/2024")));
    settle();
    test::writeFile(path("Notes/ignored.txt"), "x");
    test::writeFile(other + QStringLiteral("/Sub/seen.txt"), "x");
    ASSERT_TRUE(test::runUntil([&] { return !m_reports.isEmpty(); }));
    EXPECT_EQ(m_reports[0], QStringList { other + QStringLiteral("/Sub") });

    // A root moved away is reported and let go.
    const QString moved = test::makeTemporaryFolder(QStringLiteral("moved")) + QStringLiteral("/other");
    ASSERT_TRUE(QDir().rename(other, moved));
    EXPECT_TRUE(test::runUntil([&] {
        return std::any_of(
            m_reports.cbegin(), m_reports.cend(), [&](const QStringList& r) { return r.contains(other); });
    }));
    for (const QString& watched : m_watcher.watchedDirectories())
        EXPECT_FALSE(watched.startsWith(other)) << watched.toStdString();

    m_watcher.stop();
    m_reports.clear();
    test::writeFile(path("Folders/after-stop.txt"), "x");
    test::runFor(150);
    EXPECT_TRUE(m_reports.isEmpty());
    EXPECT_TRUE(m_watcher.watchedDirectories().isEmpty());
}

TEST_F(FileChangeWatcherTest, ASingleDirectoryIsWatchedWithoutWhatLiesBelowIt)
{
    const QString linked = test::makeTemporaryFolder(QStringLiteral("linked"));
    test::makeTree(linked, { "Deep/Deeper/" });
    m_watcher.setPaths({ path("Notes") }, { linked, path("Notes/Inside") });
    ASSERT_TRUE(m_watcher.start());
    ASSERT_TRUE(test::runUntil([&] { return !m_reports.isEmpty(); }));
    test::runFor(100);
    EXPECT_EQ(m_watcher.watchedDirectories(), (QStringList { linked, path("Notes") }));
    EXPECT_EQ(m_watcher.singleDirectories(), QStringList { linked })
        << "one inside a tree is part of the tree";
    m_reports.clear();

    ASSERT_TRUE(QDir().mkdir(linked + QStringLiteral("/New")));
    test::writeFile(linked + QStringLiteral("/Deep/unseen.txt"), "x");
    test::writeFile(linked + QStringLiteral("/seen.txt"), "x");
    ASSERT_TRUE(test::runUntil([&] { return !m_reports.isEmpty(); }));
    test::runFor(100);
    EXPECT_EQ(m_reports.first(), QStringList { linked });
    EXPECT_EQ(m_watcher.watchedDirectories(), (QStringList { linked, path("Notes") }));
}
