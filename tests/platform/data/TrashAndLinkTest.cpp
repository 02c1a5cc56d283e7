/*
 * Checks, on real files, how items move into a trash folder and how a link record finds its target
 * again. The trash tests move an item, then read back both the stored file under files and its
 * text record under info, since the two must agree on name and origin. The link tests make a
 * record, then move, rename, replace or remove the target and resolve once more. Steps within a
 * test build on the state that earlier ones left on disk, so their order matters.
 */
#include "platform/data/LinkRecord.h"
#include "platform/data/Trash.h"

#include "platform/core/PropertyList.h"
#include "platform/data/FileManager.h"

#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using platform::Error;
using platform::LinkRecord;
using platform::Trash;

namespace {

// A collision number has to show up in two places: the second Report.pdf is stored as
// Report.2.pdf, with the number ahead of the extension, and its record is named
// Report.2.pdf.trashinfo.
TEST(Trash, MovesWithInfoRecordAndNumbersCollisions)
{
    // The trash belongs to the whole test run (its HOME): what another test, or an earlier repetition,
    // put there would take the names this test expects.
    QDir(Trash::homeTrash()).removeRecursively();
    const QString root = test::makeTemporaryFolder();
    // The tree's files hold their own relative path as text, which is how the check on the second
    // file's content tells two files of the same name apart.
    test::makeTree(root, {"one/Report.pdf", "two/Report.pdf", "Folder/inner.txt", "my file%.txt"});
    QString first;
    QString second;
    Error error;
    ASSERT_TRUE(Trash::moveToTrash(root + "/one/Report.pdf", &first, &error)) << error.description().toStdString();
    ASSERT_TRUE(Trash::moveToTrash(root + "/two/Report.pdf", &second, &error)) << error.description().toStdString();
    const QString files = Trash::homeTrash() + "/files";
    EXPECT_EQ(first, files + "/Report.pdf");
    EXPECT_EQ(second, files + "/Report.2.pdf");
    EXPECT_EQ(test::readFile(second), "two/Report.pdf");
    EXPECT_FALSE(QFileInfo::exists(root + "/one/Report.pdf"));
    const QByteArray info = test::readFile(Trash::homeTrash() + "/info/Report.2.pdf.trashinfo");
    // Path gives the original location, not the numbered name in the trash. The comparison stops
    // at the date's key because its value changes with the run.
    EXPECT_TRUE(info.startsWith(QByteArray("[Trash Info]\nPath=" + QFile::encodeName(root) + "/two/Report.pdf\nDeletionDate="))) << info.toStdString();

    QString folder;
    ASSERT_TRUE(Trash::moveToTrash(root + "/Folder", &folder));
    EXPECT_TRUE(Trash::isInTrash(folder));
    // Being in the trash extends to what lies inside a trashed folder, not just to the item that
    // was moved.
    EXPECT_TRUE(Trash::isInTrash(folder + "/inner.txt"));
    QString odd;
    ASSERT_TRUE(Trash::moveToTrash(root + "/my file%.txt", &odd));
    // The name on disk keeps its space and percent sign, while the path inside the record is
    // percent-encoded: a space becomes %20 and a percent sign %25. The newline in the searched
    // text pins the end of the path.
    EXPECT_TRUE(test::readFile(Trash::homeTrash() + "/info/my file%.txt.trashinfo").contains("/my%20file%25.txt\n"));

    EXPECT_FALSE(Trash::isInTrash(root + "/two"));
    EXPECT_FALSE(Trash::isInTrash(Trash::homeTrash() + "/filesystem/x")); // whole components only
    // The info folder sits beside files, and a record in it does not count as a trashed item.
    EXPECT_FALSE(Trash::isInTrash(Trash::homeTrash() + "/info/Report.pdf.trashinfo"));
    // The result pointer may be null. The failure shows in the return value and in the error.
    EXPECT_FALSE(Trash::moveToTrash(root + "/missing", nullptr, &error));
    EXPECT_FALSE(error.isNull());
}

// A rename cannot cross file systems, so an item below /dev/shm is expected in a trash at the top
// of that mount, named .Trash- plus the user's id.
TEST(Trash, ItemsOnAnotherFileSystemGoToItsTopDirectoryTrash)
{
    struct stat home, shm;
    const QString uid = QString::number(::getuid());
    const QString trash = "/dev/shm/.Trash-" + uid;
    // The trash's parent folder may not exist yet, and stat below needs it to learn the device
    // number.
    QDir().mkpath(QFileInfo(Trash::homeTrash()).path());
    // The device numbers are compared after both stat calls have succeeded, as || stops at the
    // first true operand. Skipping when the trash exists also keeps the removal at the end from
    // deleting items the user already had there.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(QFileInfo(Trash::homeTrash()).path()).constData(), &home) != 0
        || home.st_dev == shm.st_dev || QFileInfo::exists(trash) || QFileInfo::exists("/dev/shm/.Trash"))
        GTEST_SKIP() << "no second file system with a free trash name";
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and pattern holds
    // the real folder name afterwards.
    QByteArray pattern("/dev/shm/corvale-test-XXXXXX");
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const QString folder = QString::fromLatin1(pattern);
    test::writeFile(folder + "/item.txt", "x");
    QString result;
    Error error;
    const bool moved = Trash::moveToTrash(folder + "/item.txt", &result, &error);
    // EXPECT does not leave the function on failure as ASSERT would, so the two removals at the
    // end still run.
    EXPECT_TRUE(moved) << error.description().toStdString();
    EXPECT_EQ(result, trash + "/files/item.txt");
    EXPECT_TRUE(Trash::isInTrash(result));
    // The record's path is relative to the top directory.
    EXPECT_TRUE(test::readFile(trash + "/info/item.txt.trashinfo").contains(QByteArray("\nPath=" + QFileInfo(folder).fileName().toUtf8() + "/item.txt\n")));
    QDir(trash).removeRecursively();
    QDir(folder).removeRecursively();
}

TEST(LinkRecord, ResolvesByPathThenByIdentity)
{
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, {"library/Libraries/", "docs/Library.cvlibrary", "docs/deep/"});
    const QString link = root + "/library/Libraries/Library.cvlibrary";
    Error error;
    ASSERT_TRUE(LinkRecord::writeLink(root + "/docs/Library.cvlibrary", link, &error)) << error.description().toStdString();
    EXPECT_TRUE(LinkRecord::isLinkFile(link));
    // Both files end in .cvlibrary: a link is told by its content, not by its extension.
    EXPECT_FALSE(LinkRecord::isLinkFile(root + "/docs/Library.cvlibrary"));
    // Another property list is not a link file.
    test::writeFile(root + "/other.plist", platform::PropertyList::toData(QVariantMap{{"Path", "/x"}}, platform::PropertyListFormat::Binary));
    EXPECT_FALSE(LinkRecord::isLinkFile(root + "/other.plist"));

    auto record = LinkRecord::readFromFile(link, &error);
    ASSERT_TRUE(record);
    // The path starts at the folder that holds the link, so two steps up from library/Libraries
    // reach the root.
    EXPECT_EQ(record->relativePath(), "../../docs/Library.cvlibrary");
    // Starts as true so that the check below proves resolve cleared it.
    bool stale = true;
    EXPECT_EQ(record->resolve(&stale), root + "/docs/Library.cvlibrary");
    EXPECT_FALSE(stale);

    // Moved and renamed within the file system: found by identity.
    ASSERT_TRUE(platform::FileManager::defaultManager().moveItem(root + "/docs/Library.cvlibrary",
                                                                  root + "/docs/deep/Renamed.cvlibrary"));
    EXPECT_EQ(record->resolve(&stale, &error), root + "/docs/deep/Renamed.cvlibrary");
    EXPECT_TRUE(stale);

    // The data form (kept in user defaults) resolves the same way.
    const auto fromData = LinkRecord::fromData(record->data(), &error);
    ASSERT_TRUE(fromData);
    EXPECT_EQ(fromData->resolve(), root + "/docs/deep/Renamed.cvlibrary");

    // The whole tree moved: the link's relative path still leads to the target.
    ASSERT_TRUE(LinkRecord::writeLink(root + "/docs/deep/Renamed.cvlibrary", link));
    // Link and target move together, so the way between them, ../../docs/deep/Renamed.cvlibrary,
    // stays the same while the absolute path changes.
    ASSERT_TRUE(QDir().rename(root, root + "-moved"));
    const auto movedRecord = LinkRecord::readFromFile(root + "-moved/library/Libraries/Library.cvlibrary");
    ASSERT_TRUE(movedRecord);
    EXPECT_EQ(movedRecord->resolve(), root + "-moved/docs/deep/Renamed.cvlibrary");
    // The old name comes back because the steps below still use paths under root.
    ASSERT_TRUE(QDir().rename(root + "-moved", root));

    // Gone: an error, no path.
    ASSERT_TRUE(platform::FileManager::defaultManager().removeItem(root + "/docs"));
    EXPECT_TRUE(record->resolve(&stale, &error).isEmpty());
    EXPECT_EQ(error.code(), LinkRecord::NoSuchFileError);

    // No bytes, a binary header followed by junk, and a well-formed list without a link's keys
    // must each be refused.
    for (const QByteArray& bad : {QByteArray(), QByteArray("bplist00garbage"), QByteArray("<plist><dict/></plist>")})
        EXPECT_FALSE(LinkRecord::fromData(bad, &error));
    EXPECT_FALSE(LinkRecord::create(root + "/none", {}, &error));
}

TEST(LinkRecord, ATargetReplacedAtItsPathIsTakenByPath)
{
    // Programs that save by writing a new file and renaming it over the old one change the inode;
    // the recorded path still names the user's file.
    const QString root = test::makeTemporaryFolder();
    test::writeFile(root + "/note.txt", "one");
    const auto record = LinkRecord::create(root + "/note.txt", root);
    ASSERT_TRUE(record);
    // Written while the old file still exists, so the two cannot share an inode; a file made after
    // the removal might be given the freed number again.
    test::writeFile(root + "/note.tmp", "two");
    // QFile::rename does not overwrite an existing file, so the old one has to go first.
    ASSERT_TRUE(QFile::remove(root + "/note.txt"));
    ASSERT_TRUE(QFile::rename(root + "/note.tmp", root + "/note.txt"));
    EXPECT_EQ(record->resolve(), root + "/note.txt");
}

} // namespace
