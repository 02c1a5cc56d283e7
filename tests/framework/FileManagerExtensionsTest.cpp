/*
 * Exercises recursive folder creation and file checksums against real entries on disk. Each test
 * makes its own root with makeTemporaryFolder, fills it with files, trees, links or a pipe, then
 * calls the function on paths below it. Folder creation answers with a bool, so the tests also
 * look at the disk to confirm the effect. Checksums come back as an optional: equal contents must
 * give equal values, and a path that cannot be summed must give none.
 */
#include "framework/FileManagerExtensions.h"

#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace HVNExtensions;

TEST(FileManagerExtensions, CreatesMissingFoldersAndStopsAtAFile)
{
    const QString root = test::makeTemporaryFolder();
    EXPECT_TRUE(createDirectoryRecursivelyAtPath(root + QStringLiteral("/a/b/c")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/a/b/c")).isDir());
    EXPECT_TRUE(createDirectoryRecursivelyAtPath(root + QStringLiteral("/a/b/c/")))
        << "existing folders and a trailing slash are fine";

    // A regular file in the middle of the path blocks the descent: the call must report failure
    // and leave nothing below the file.
    test::writeFile(root + QStringLiteral("/file"), "x");
    EXPECT_FALSE(createDirectoryRecursivelyAtPath(root + QStringLiteral("/file/d/e")));
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/file/d")));

    // A link to a folder is a folder on the way down.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/a"), root + QStringLiteral("/link")));
    EXPECT_TRUE(createDirectoryRecursivelyAtPath(root + QStringLiteral("/link/new")));
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/a/new")).isDir());

    // A null path has no folder to create and counts as a failure, not as a trivial success.
    EXPECT_FALSE(createDirectoryRecursivelyAtPath(QString()));
}

TEST(FileManagerExtensions, ChecksumsCompareContents)
{
    const QString root = test::makeTemporaryFolder();
    test::writeFile(root + QStringLiteral("/one"), "same contents");
    test::writeFile(root + QStringLiteral("/two"), "same contents");
    test::writeFile(root + QStringLiteral("/three"), "other contents");
    test::writeFile(root + QStringLiteral("/abc"), "abc");
    test::writeFile(root + QStringLiteral("/empty"), "");
    QDir(root).mkdir(QStringLiteral("folder"));

    const auto one = checksumForFileAtPath(root + QStringLiteral("/one"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one, checksumForFileAtPath(root + QStringLiteral("/two")));
    EXPECT_NE(one, checksumForFileAtPath(root + QStringLiteral("/three")));
    // These are the standard MD5 vectors for "abc" and for no bytes, so the checksum is the plain
    // MD5 of the contents; an empty file still has a checksum, unlike a missing one.
    EXPECT_EQ(checksumForFileAtPath(root + QStringLiteral("/abc"))->toHex(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(checksumForFileAtPath(root + QStringLiteral("/empty"))->toHex(), "d41d8cd98f00b204e9800998ecf8427e");

    EXPECT_FALSE(checksumForFileAtPath(root + QStringLiteral("/missing")));
    EXPECT_FALSE(checksumForFileAtPath(root + QStringLiteral("/folder")));
}

TEST(FileManagerExtensions, PackagesCompareByTheirWholeContents)
{
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root + QStringLiteral("/one.rtfd"), {QStringLiteral("TXT.rtf"), QStringLiteral("image.png")});
    test::makeTree(root + QStringLiteral("/two.rtfd"), {QStringLiteral("TXT.rtf"), QStringLiteral("image.png")});
    const auto one = checksumForFileAtPath(root + QStringLiteral("/one.rtfd"));
    ASSERT_TRUE(one);
    EXPECT_EQ(one, checksumForFileAtPath(root + QStringLiteral("/two.rtfd"))) << "the package's own name does not count";

    // Only a file inside the package changes, so the checksum has to depend on the contents of its
    // members.
    test::writeFile(root + QStringLiteral("/two.rtfd/image.png"), "changed");
    EXPECT_NE(one, checksumForFileAtPath(root + QStringLiteral("/two.rtfd")));
    // The same tree without a package extension is a plain folder.
    test::makeTree(root + QStringLiteral("/three"), {QStringLiteral("TXT.rtf"), QStringLiteral("image.png")});
    EXPECT_FALSE(checksumForFileAtPath(root + QStringLiteral("/three")));
}

TEST(FileManagerExtensions, PipesAndDevicesHaveNoChecksum)
{
    const QString root = test::makeTemporaryFolder();
    const QByteArray pipe = QFile::encodeName(root + QStringLiteral("/pipe"));
    ASSERT_EQ(::mkfifo(pipe.constData(), 0600), 0);
    // Opening a pipe for reading normally blocks until a writer opens it, so the call runs on its
    // own thread and a hang becomes a test failure after five seconds.
    auto checksum = std::async(std::launch::async, [&] { return checksumForFileAtPath(root + QStringLiteral("/pipe")); });
    if (checksum.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the checksum waited for a writer";
        // Let the reader go: a writer that closes at once ends its wait.
        ::close(::open(pipe.constData(), O_WRONLY));
    }
    // get() waits for the thread to end, which is why a stuck reader must be released first.
    EXPECT_FALSE(checksum.get());
    EXPECT_FALSE(checksumForFileAtPath(QStringLiteral("/dev/null"))) << "a device";
}
