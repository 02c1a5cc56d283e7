/*
 * Runs the file helpers against real files in temporary folders: kinds of item, aliases, sizes,
 * comments, renaming, trash and copying. A typical test builds a small tree, calls the helper and
 * then looks at the disk, the error and sometimes the captured standard error output. Some tests
 * change state shared by the process, such as the default file manager's delegate, an environment
 * variable or the trash, and these depend on the order of their steps. Missing files, links and
 * packages appear throughout, because the helpers treat them differently from plain files and
 * folders.
 */
#include "util/FileManagerExtensions.h"

#include "platform/data/ExtendedAttributes.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/data/FileManagerDelegate.h"
#include "platform/data/LinkRecord.h"
#include "platform/data/Trash.h"
#include "tests/support/TestHelpers.h"
#include "tests/util/QStringPrinter.h"
#include "tests/support/StandardErrorCapture.h"
#include "util/StringExtensions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace HSExtensions;

namespace {

// Uses lstat, so a link is measured itself and not its target. A failure gives the largest
// possible number, because 0 would look like an empty file.
quint64 length(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return ~0ull;
    return quint64(info.st_size);
}

// The target text is stored as given and need not exist, which lets the tests make relative,
// dangling and circular links.
bool makeLink(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

} // namespace

TEST(FileManagerExtensions, FileTests)
{
    const QString root = test::makeTemporaryFolder();
    // A name with a trailing slash becomes a folder; the others become files, with the folders
    // above them made on the way.
    test::makeTree(root, { "plain/", "Some.app/Contents/", "Note.rtfd/TXT.rtf", "file.txt", ".hidden", "folder.d/" });
    ASSERT_TRUE(makeLink(root + QStringLiteral("/plain"), root + QStringLiteral("/link-to-plain")));
    ASSERT_TRUE(makeLink(root + QStringLiteral("/gone"), root + QStringLiteral("/dangling")));
    platform::FileAttributes invisible;
    // Hides a folder by attribute, although its name has no leading dot.
    invisible.invisible = true;
    ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(invisible, root + QStringLiteral("/folder.d")));

    struct Row {
        const char* name;
        bool directory, hidden, alias;
    };
    // "Some.app" and "Note.rtfd" are folders on disk but count as packages, so they are not
    // reported as directories. A link to a folder is followed and is both directory and alias,
    // while a link whose target is gone is neither.
    const Row rows[] = {
        { "plain", true, false, false },
        { "Some.app", false, false, false },
        { "Note.rtfd", false, false, false },
        { "file.txt", false, false, false },
        { ".hidden", false, true, false },
        { "folder.d", true, true, false },
        { "link-to-plain", true, false, true },
        { "dangling", false, false, false },
        { "missing", false, false, false },
    };
    for (const Row& row : rows) {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(row.name);
        EXPECT_EQ(isDirectoryAtPath(path), row.directory) << row.name;
        EXPECT_EQ(isHiddenFileAtPath(path), row.hidden) << row.name;
        EXPECT_EQ(isAliasAtPath(path), row.alias) << row.name;
    }

    // The hidden extension is what the display name leaves out.
    const QString file = root + QStringLiteral("/file.txt");
    EXPECT_EQ(fileDisplayName(file), QStringLiteral("file.txt"));
    // Only a flag on the file changes; the name on disk stays "file.txt", which is why the same
    // path still works in the next calls.
    EXPECT_TRUE(setExtensionHidden(true, file));
    EXPECT_EQ(fileDisplayName(file), QStringLiteral("file"));
    EXPECT_TRUE(setExtensionHidden(false, file));
    EXPECT_EQ(fileDisplayName(file), QStringLiteral("file.txt"));
    EXPECT_FALSE(setExtensionHidden(true, root + QStringLiteral("/missing")));
}

TEST(FileManagerExtensions, BusyFiles)
{
    const QString root = test::makeTemporaryFolder();
    const QString file = root + QStringLiteral("/download.zip");
    test::writeFile(file, "partial");
    // The content plays no part: a half-written file is not busy until the attribute says so.
    EXPECT_FALSE(itemIsBusyAtPath(file));
    platform::FileAttributes busy;
    busy.busy = true;
    ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(busy, file));
    EXPECT_TRUE(itemIsBusyAtPath(file));
    busy.busy = false;
    ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(busy, file));
    EXPECT_FALSE(itemIsBusyAtPath(file));
    // A missing file reads as not busy, so the answer does not show that the file exists.
    EXPECT_FALSE(itemIsBusyAtPath(root + QStringLiteral("/missing")));
}

TEST(FileManagerExtensions, AliasTargets)
{
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, { "docs/target.pdf", "plain.txt", "moved/" });
    const QString target = root + QStringLiteral("/docs/target.pdf");
    const QString linkFile = root + QStringLiteral("/target alias");
    // Two kinds of alias are tested side by side: a link file written by LinkRecord, and symbolic
    // links.
    ASSERT_TRUE(platform::LinkRecord::writeLink(target, linkFile));
    // The relative text counts from the folder the link is in, not from the current directory, and
    // the expected result is a full path.
    ASSERT_TRUE(makeLink(QStringLiteral("docs/target.pdf"), root + QStringLiteral("/relative-link")));
    // Leads through the relative link, so the helper has to go on to the last target and not stop
    // after one step.
    ASSERT_TRUE(makeLink(root + QStringLiteral("/relative-link"), root + QStringLiteral("/chain")));
    // The two links name each other. The helper must give up with an empty path and not follow
    // them for ever.
    ASSERT_TRUE(makeLink(root + QStringLiteral("/loop-b"), root + QStringLiteral("/loop-a")));
    ASSERT_TRUE(makeLink(root + QStringLiteral("/loop-a"), root + QStringLiteral("/loop-b")));

    EXPECT_TRUE(isAliasAtPath(linkFile));
    EXPECT_EQ(originalPathForAliasAtPath(linkFile), target);
    EXPECT_EQ(originalPathForAliasAtPath(root + QStringLiteral("/relative-link")), target);
    EXPECT_EQ(originalPathForAliasAtPath(root + QStringLiteral("/chain")), target);
    // Something that is no alias gives an empty path, not its own path.
    EXPECT_EQ(originalPathForAliasAtPath(root + QStringLiteral("/plain.txt")), QString());
    EXPECT_EQ(originalPathForAliasAtPath(root + QStringLiteral("/missing")), QString());
    EXPECT_EQ(originalPathForAliasAtPath(root + QStringLiteral("/loop-a")), QString());
    EXPECT_FALSE(isAliasAtPath(root + QStringLiteral("/loop-a")));

    // The target moves: the link file still finds it, at its new path.
    const QString moved = root + QStringLiteral("/moved/renamed.pdf");
    ASSERT_TRUE(QFile::rename(target, moved));
    EXPECT_EQ(originalPathForAliasAtPath(linkFile), moved);
    // A symbolic link holds nothing but a path, so the same move that the link file survives
    // leaves this one without a target.
    EXPECT_EQ(originalPathForAliasAtPath(root + QStringLiteral("/relative-link")), QString());
}

TEST(FileManagerExtensions, PathsNamingOneItem)
{
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, { "Work/Work.cvlibrary", "Other/Other.cvlibrary" });
    const QString store = root + QStringLiteral("/Work/Work.cvlibrary");
    // Links the folder, not the store, so the link sits in the middle of the path that the table
    // uses.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/Work"), root + QStringLiteral("/Linked")));
    // Paths are compared after dots and links are resolved. Where nothing exists, equal texts
    // still name the same item, and a difference in case makes another one. An empty path names
    // nothing, so two empty paths are not the same item.
    const struct {
        QString a, b;
        bool same;
    } rows[] = {
        { store, store, true },
        { store, root + QStringLiteral("/Other/../Work/./Work.cvlibrary"), true },
        { store, root + QStringLiteral("/Linked/Work.cvlibrary"), true },
        { root + QStringLiteral("/Gone/Work.cvlibrary"), root + QStringLiteral("/Gone/Work.cvlibrary"), true },
        { store, root + QStringLiteral("/Other/Other.cvlibrary"), false },
        { store, root + QStringLiteral("/Work/work.cvlibrary"), false },
        { QString(), QString(), false },
        { store, QString(), false },
    };
    for (const auto& row : rows)
        EXPECT_EQ(HSExtensions::pathsNameSameItem(row.a, row.b), row.same) << row.a.toStdString() << " / " << row.b.toStdString();
}

TEST(FileManagerExtensions, Sizes)
{
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, { "folder/inner.txt", "Note.rtfd/TXT.rtf", "Note.rtfd/Pictures/image.png",
                           "Note.rtfd/Inner.rtfd/deep.txt" });
    test::writeFile(root + QStringLiteral("/one"), "x");
    ASSERT_TRUE(makeLink(QStringLiteral("folder/inner.txt"), root + QStringLiteral("/link")));

    // A missing item and an ordinary folder both give 0, so 0 alone does not tell them apart from
    // an empty file.
    EXPECT_EQ(sizeForFileAtPath(root + QStringLiteral("/missing")), 0u);
    EXPECT_EQ(sizeForFileAtPath(root + QStringLiteral("/folder")), 0u);
    // A file counts its bytes, not the block it was given.
    EXPECT_EQ(sizeForFileAtPath(root + QStringLiteral("/one")), 1u);
    // A symbolic link counts the length of its stored target text, here 16 bytes, and not the size
    // of the file it leads to.
    EXPECT_EQ(sizeForFileAtPath(root + QStringLiteral("/link")), quint64(QByteArray("folder/inner.txt").size()));

    // A package: each file inside once, the nested package's file included once.
    const QString package = root + QStringLiteral("/Note.rtfd");
    // Adds up the files only, so the package's folders must contribute nothing to the size.
    const quint64 expected = length(package + QStringLiteral("/TXT.rtf"))
        + length(package + QStringLiteral("/Pictures/image.png"))
        + length(package + QStringLiteral("/Inner.rtfd/deep.txt"));
    EXPECT_EQ(sizeForFileAtPath(package), expected);
}

TEST(FileManagerExtensions, Comments)
{
    const QString root = test::makeTemporaryFolder();
    const QString file = root + QStringLiteral("/commented.txt");
    test::writeFile(file, "text");
    // Null marks a file that has no comment.
    EXPECT_TRUE(commentForPath(file).isNull());

    // Holds letters outside ASCII and a line break, so both have to survive storing.
    const QString comment = QString::fromUtf8("Tags: \u00E9t\u00E9, work\nsecond line");
    setComment(comment, file);
    EXPECT_EQ(commentForPath(file), comment);
    // Reads the attribute directly, which fixes the name and the UTF-8 form that other programs
    // see.
    EXPECT_EQ(platform::ExtendedAttributes::value(file, QStringLiteral("user.xdg.comment")), comment.toUtf8());

    // Through a symbolic link the comment is the target's.
    ASSERT_TRUE(makeLink(file, root + QStringLiteral("/link")));
    setComment(QStringLiteral("via link"), root + QStringLiteral("/link"));
    EXPECT_EQ(commentForPath(file), QStringLiteral("via link"));

    // The capture starts before the calls whose log is checked. The check for silence has to come
    // before the /proc case, which does log.
    test::StandardErrorCapture capture;
    // Nothing at the path: nothing happens, nothing is logged.
    setComment(QStringLiteral("x"), root + QStringLiteral("/missing"));
    EXPECT_TRUE(commentForPath(root + QStringLiteral("/missing")).isNull());
    EXPECT_TRUE(capture.text().isEmpty());
    // A file system without extended attributes: a log line, no crash.
    setComment(QStringLiteral("x"), QStringLiteral("/proc/self/status"));
    EXPECT_TRUE(capture.text().contains("Unable to set comment for file /proc/self/status")) << capture.text().constData();
    EXPECT_TRUE(commentForPath(QStringLiteral("/proc/self/status")).isNull());
}

namespace {
// Lets a test stop a chosen move. The move is refused when its destination ends with refusedName,
// compared with case. The name has to be set before use: left empty it would refuse every move,
// because each path ends with the empty text.
class RefusingDelegate : public platform::FileManagerDelegate {
public:
    bool shouldMoveItem(platform::FileManager&, const QString& source, const QString& destination) override
    {
        ++moves;
        return !destination.endsWith(refusedName);
    }
    QString refusedName;
    int moves = 0;
};
} // namespace

TEST(FileManagerExtensions, Renames)
{
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, { "note.txt", "other.txt", "taken.txt" });

    platform::Error error;
    // The two names differ only in case, which a file system that ignores case takes for one name,
    // so this kind of rename goes through a step in between.
    EXPECT_TRUE(renameFile(QStringLiteral("note.txt"), root, QStringLiteral("Note.txt"), &error));
    // Hidden files are listed too, so an interim file with a leading dot would show up here.
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), (QStringList { "Note.txt", "other.txt", "taken.txt" }));
    // makeTree gives this file its original name as content, which proves that the renamed file is
    // the same one.
    EXPECT_EQ(test::readFile(root + QStringLiteral("/Note.txt")), QByteArray("note.txt"));

    EXPECT_TRUE(renameFile(QStringLiteral("other.txt"), root, QStringLiteral("renamed.txt"), &error));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/renamed.txt")));

    test::StandardErrorCapture capture;
    struct Row {
        const char* oldName;
        const char* newName;
    };
    // An existing file is not overwritten. A missing source fails even when only case differs or
    // both names are equal. Neither name may lead out of the folder, and the new one may not be
    // empty.
    const Row failures[] = {
        { "renamed.txt", "taken.txt" },
        { "missing.txt", "Missing.txt" },
        { "missing.txt", "missing.txt" },
        { "renamed.txt", "../escaped.txt" },
        { "renamed.txt", "" },
        { "../taken.txt", "x.txt" },
    };
    for (const Row& row : failures) {
        // Cleared for each row, so an error left by the row before cannot satisfy the check.
        error = {};
        EXPECT_FALSE(renameFile(QString::fromUtf8(row.oldName), root, QString::fromUtf8(row.newName), &error)) << row.newName;
        EXPECT_FALSE(error.isNull()) << row.newName;
    }
    EXPECT_TRUE(capture.text().contains(QByteArray("Error renaming filename renamed.txt at path " + root.toUtf8() + " to file taken.txt: ")));
    // The refused name would have put the file beside the test folder, so the check looks one
    // level up.
    EXPECT_FALSE(QFile::exists(QFileInfo(root).absolutePath() + QStringLiteral("/escaped.txt")));
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("/renamed.txt")));

    // The second step of a case change refused: the file is back under its old name, in its folder.
    RefusingDelegate delegate;
    // With the slash, the whole file name has to match. As case counts, the step to the interim
    // name and the way back to "renamed.txt" are both allowed, and just the final step is refused.
    delegate.refusedName = QStringLiteral("/Renamed.txt");
    // The default manager is shared and the delegate is on the stack, so it has to be taken off
    // again before the test ends.
    platform::FileManager::defaultManager().setDelegate(&delegate);
    EXPECT_FALSE(renameFile(QStringLiteral("renamed.txt"), root, QStringLiteral("Renamed.txt"), &error));
    platform::FileManager::defaultManager().setDelegate(nullptr);
    EXPECT_EQ(error.code(), platform::FileManager::OperationRefusedError);
    EXPECT_EQ(QDir(root).entryList(QDir::Files | QDir::Hidden), (QStringList { "Note.txt", "renamed.txt", "taken.txt" }));
}

TEST(FileManagerExtensions, TemporaryFolder)
{
    const QString runtime = test::makeTemporaryFolder(QStringLiteral("runtime"));
    // The XDG rules ask for a runtime folder that only its owner can enter, whatever the umask
    // gave it.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // Points the helper at the prepared folder, where the next line puts a plain file in the place
    // of the program's own folder.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    test::writeFile(runtime + QStringLiteral("/Corvale"), "in the way");

    test::StandardErrorCapture capture;
    const QString folder = temporaryDirectoryForApplication();
    qputenv("XDG_RUNTIME_DIR", saved);

    EXPECT_TRUE(capture.text().contains(QByteArray("Failed to create directory \"" + runtime.toUtf8()
                                                   + "/Corvale\" because a file already exists with the same name.")));
    // Still a private folder of the program's, never the file in the way.
    ASSERT_FALSE(folder.isEmpty());
    // The helper must turn to another place and not hand out the blocked path.
    EXPECT_NE(folder, runtime + QStringLiteral("/Corvale"));
    const QFileInfo info(folder);
    EXPECT_TRUE(info.isDir());
    // The mask holds the read and write bits of group and others, and none of them may be set.
    EXPECT_EQ(info.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    EXPECT_EQ(test::readFile(runtime + QStringLiteral("/Corvale")), QByteArray("in the way"));
}

TEST(FileManagerExtensions, TrashWithNameCollision)
{
    // The trash belongs to the whole test run: start from an empty one, whatever ran before.
    QDir(platform::Trash::homeTrash()).removeRecursively();
    const QString root = test::makeTemporaryFolder();
    // Two files share a name in different folders, so the second has to get another name in the
    // trash.
    test::makeTree(root, { "a/Report.pdf", "b/Report.pdf" });

    platform::Error error;
    ASSERT_TRUE(moveItemAtPathToTrash(root + QStringLiteral("/a/Report.pdf"), &error)) << qPrintable(error.description());
    ASSERT_TRUE(moveItemAtPathToTrash(root + QStringLiteral("/b/Report.pdf"), &error)) << qPrintable(error.description());
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/a/Report.pdf")));
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/b/Report.pdf")));

    // Both are in the trash, under two names, with their contents.
    const QString files = platform::Trash::homeTrash() + QStringLiteral("/files");
    QStringList contents;
    for (const QString& name : QDir(files).entryList(QDir::Files)) {
        // The second file's new name is not fixed here, only that it still starts with "Report";
        // the contents tell which file is which.
        if (name.startsWith(QStringLiteral("Report"))) {
            EXPECT_TRUE(isPathInTrash(files + QLatin1Char('/') + name));
            contents.append(QString::fromUtf8(test::readFile(files + QLatin1Char('/') + name)));
        }
    }
    // Sorted because the two trash names say nothing about which content is listed first.
    contents.sort();
    EXPECT_EQ(contents, (QStringList { "a/Report.pdf", "b/Report.pdf" }));
    EXPECT_FALSE(isPathInTrash(root + QStringLiteral("/a")));

    error = {};
    // The file went to the trash above, so this is the case of a missing source.
    EXPECT_FALSE(moveItemAtPathToTrash(root + QStringLiteral("/a/Report.pdf"), &error));
    EXPECT_EQ(error.domain(), QStringLiteral("NSCocoaErrorDomain"));
    EXPECT_EQ(error.code(), -1);
    // Compared letter for letter, so the message and this line have to change together.
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("An error occurred trying to get the refererence for the file."));
}

TEST(FileManagerExtensions, CopyKeepsTheCreationDate)
{
    const QString root = test::makeTemporaryFolder();
    const QString source = root + QStringLiteral("/old.txt");
    test::writeFile(source, "written long ago");
    // Given in UTC, so the comparison does not depend on the zone the test runs in.
    const QDateTime created(QDate(2004, 5, 6), QTime(7, 8, 9), QTimeZone::utc());
    platform::FileAttributes attributes;
    attributes.creationDate = created;
    ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(attributes, source));

    platform::Error error;
    ASSERT_TRUE(workaroundCopyItemAtPath(source, root + QStringLiteral("/copy.txt"), &error));
    const auto copied = platform::FileManager::defaultManager().attributesOfItem(root + QStringLiteral("/copy.txt"));
    // Both the attributes and the date in them may be absent, and the next line reads through
    // both, so the test has to stop here without them.
    ASSERT_TRUE(copied && copied->creationDate);
    EXPECT_EQ(copied->creationDate->toUTC(), created);
    EXPECT_EQ(test::readFile(root + QStringLiteral("/copy.txt")), QByteArray("written long ago"));

    // The copy refuses a destination that exists, and a missing source.
    EXPECT_FALSE(workaroundCopyItemAtPath(source, root + QStringLiteral("/copy.txt"), &error));
    EXPECT_FALSE(error.isNull());
    // The refused copy above left an error behind, which would otherwise hide a missing one here.
    error = {};
    EXPECT_FALSE(workaroundCopyItemAtPath(root + QStringLiteral("/missing"), root + QStringLiteral("/x"), &error));
    EXPECT_FALSE(error.isNull());
    // A failed copy must not leave an empty file at the destination.
    EXPECT_FALSE(QFile::exists(root + QStringLiteral("/x")));
}

// Copies one file with both routines and holds the two results to the same list of properties, so
// a property that just one of them keeps makes the test fail.
TEST(FileManagerExtensions, DescriptorCopyOfAPlainFileMatchesTheGeneralCopy)
{
    const QString root = test::makeTemporaryFolder();
    const QString source = root + QStringLiteral("/kept.txt");
    test::writeFile(source, QByteArray(70000, 'k'));
    platform::FileAttributes attributes;
    // The 9 milliseconds would be lost by a copy that keeps whole seconds only.
    attributes.creationDate = QDateTime(QDate(2003, 4, 5), QTime(6, 7, 8, 9), QTimeZone::utc());
    ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(attributes, source));
    ASSERT_TRUE(platform::ExtendedAttributes::setValue(source, QStringLiteral("user.test.note"), "kept"));
    const QByteArray encoded = QFile::encodeName(source);
    // The first entry is the access time, the second the modification time. They are set after the
    // content, because writing would renew the modification time, and before the file becomes
    // read-only.
    const struct timespec times[2] = {{1000000000, 5000}, {1100000000, 7000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, encoded.constData(), times, 0), 0);
    // Read-only: the attributes still reach the copy.
    ASSERT_EQ(::chmod(encoded.constData(), 0440), 0);

    const QString general = root + QStringLiteral("/general.txt");
    const QString direct = root + QStringLiteral("/direct.txt");
    ASSERT_TRUE(workaroundCopyItemAtPath(source, general));
    quint64 size = 0;
    platform::Error error;
    // The size is reported through the pointer, so the caller learns the number of bytes without
    // asking for the file again.
    ASSERT_EQ(copyRegularFileAtPath(source, direct, &size, &error), RegularFileCopy::Copied);
    EXPECT_EQ(size, 70000u);
    EXPECT_EQ(test::readFile(direct), QByteArray(70000, 'k'));
    for (const QString& copy : {general, direct}) {
        SCOPED_TRACE(copy.toStdString());
        struct stat info;
        ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
        // The mask leaves out the file type bits that st_mode also carries, so just the
        // permissions are compared.
        EXPECT_EQ(info.st_mode & 07777, 0440u);
        EXPECT_EQ(info.st_mtim.tv_sec, 1100000000);
        // The nanoseconds are checked as well, so a time cut to whole seconds or milliseconds does
        // not pass.
        EXPECT_EQ(info.st_mtim.tv_nsec, 7000);
        EXPECT_EQ(platform::ExtendedAttributes::value(copy, QStringLiteral("user.test.note")), QByteArray("kept"));
        const auto copied = platform::FileManager::defaultManager().attributesOfItem(copy);
        ASSERT_TRUE(copied && copied->creationDate);
        EXPECT_EQ(copied->creationDate->toUTC(), *attributes.creationDate);
    }

    // Something standing at the destination stays as it is; the copy fails with the reason.
    test::writeFile(root + QStringLiteral("/taken.txt"), "mine");
    // Failed means that the source was suitable but the copy could not be made, in contrast to
    // NotRegular below, where the source is not for this routine.
    EXPECT_EQ(copyRegularFileAtPath(source, root + QStringLiteral("/taken.txt"), &size, &error), RegularFileCopy::Failed);
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(test::readFile(root + QStringLiteral("/taken.txt")), QByteArray("mine"));

    // A folder, a link and a missing file are for the general copy; nothing is made for them.
    ASSERT_TRUE(QDir().mkdir(root + QStringLiteral("/folder")));
    ASSERT_TRUE(makeLink(source, root + QStringLiteral("/link")));
    // The link leads to a regular file and is still turned away, so the routine does not follow
    // links. All three share one destination, and a file made for any of them would be noticed.
    for (const QString& other : {QStringLiteral("/folder"), QStringLiteral("/link"), QStringLiteral("/missing")}) {
        SCOPED_TRACE(other.toStdString());
        EXPECT_EQ(copyRegularFileAtPath(root + other, root + QStringLiteral("/made"), &size, &error),
                  RegularFileCopy::NotRegular);
        EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/made")));
    }
}

TEST(FileManagerExtensions, KindStrings)
{
    // The wording depends on the system's type database, so the results are compared with each
    // other and not with a fixed text.
    const QString pdf = kindStringForExtension(QStringLiteral("pdf"));
    EXPECT_FALSE(pdf.isEmpty());
    EXPECT_EQ(kindStringForExtension(QStringLiteral("PDF")), pdf);
    // A type code in quotes, filled up with a blank to four characters, is accepted like an
    // extension; quotes, blank and case make no difference.
    EXPECT_EQ(kindStringForExtension(QStringLiteral("'PDF '")), pdf);
    EXPECT_NE(kindStringForExtension(QStringLiteral("txt")), pdf);
    // An unknown extension gives null and not a general description, so a caller can put its own
    // text there.
    EXPECT_TRUE(kindStringForExtension(QStringLiteral("no-such-extension-here")).isNull());
    EXPECT_TRUE(kindStringForExtension(QString()).isNull());
}
