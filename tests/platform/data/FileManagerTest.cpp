/*
 * Runs file manager operations and extended-attribute calls on real files in temporary folders,
 * then checks both the reported Error and what is left on disk. The trees come from
 * test::makeTree, which fills a file with its own relative path, so a later read shows which file
 * ended up where. Two delegates steer the moves: one refuses or throws for a protected folder, the
 * other occupies the destination while it is being asked. Tests with a delegate build their own
 * manager, so the shared default one stays without it. The tests that move between file systems
 * skip when there is no second one.
 */
#include "platform/data/FileManager.h"

#include "platform/data/ExtendedAttributes.h"
#include "platform/data/FileManagerDelegate.h"
#include "platform/data/Packages.h"

#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <stdexcept>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using platform::Error;
using platform::ExtendedAttributes;
using platform::FileAttributes;
using platform::FileManager;
using platform::FileManagerDelegate;

namespace {

// Refuses what lies below one folder and records the paths it was asked about, so a test can check
// the questions as well as the answers. The prefixes include a slash, so with "guarded" protected,
// "guarded/a.txt" is refused while the folder itself and a sibling such as "guarded2" are not.
class GuardDelegate : public FileManagerDelegate {
public:
    explicit GuardDelegate(QString protectedFolder)
        : m_protected(std::move(protectedFolder))
    {
    }
    bool shouldMoveItem(FileManager&, const QString& source, const QString& destination) override
    {
        // Recorded before the decision, so refused and throwing requests are counted too.
        moves.append(source + " -> " + destination);
        // This has to come before the plain refusal: guarded/throw.txt also lies below the
        // protected folder and would otherwise just get false.
        if (source.startsWith(m_protected + "/throw"))
            throw std::runtime_error("Attempt to move file at path: " + source.toStdString());
        return !source.startsWith(m_protected + "/");
    }
    bool shouldRemoveItem(FileManager&, const QString& path) override
    {
        removals.append(path);
        return !path.startsWith(m_protected + "/");
    }
    QStringList moves;
    QStringList removals;

private:
    QString m_protected;
};

// A Qt message handler is a plain function pointer and cannot carry state, so the lines it
// collects live in this static list. The list outlives a test, so whoever uses it must clear it
// first.
QStringList& loggedLines()
{
    static QStringList lines;
    return lines;
}

void collectLogLine(QtMsgType, const QMessageLogContext&, const QString& message)
{
    loggedLines().append(message);
}

// Three moves and two removals pass through the delegate, and the three refusals must each leave
// one log line while the permitted calls leave none. The order of the calls matters, because the
// log is checked by position.
TEST(FileManager, DelegateVetoesMovesAndRemovals)
{
    loggedLines().clear();
    // The handler is process-wide, so the previous one is kept for putting back at the end.
    const QtMessageHandler previous = qInstallMessageHandler(collectLogLine);
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, {"guarded/a.txt", "guarded/throw.txt", "free/b.txt"});
    FileManager manager;
    GuardDelegate guard(root + "/guarded");
    // The manager is handed a pointer to a stack object, so guard has to live as long as the
    // manager may ask it something.
    manager.setDelegate(&guard);

    Error error;
    EXPECT_FALSE(manager.moveItem(root + "/guarded/a.txt", root + "/free/a.txt", &error));
    EXPECT_EQ(error.code(), FileManager::OperationRefusedError);
    EXPECT_TRUE(QFileInfo::exists(root + "/guarded/a.txt"));
    // A delegate that throws refuses as well; the exception stays inside the file manager.
    EXPECT_FALSE(manager.moveItem(root + "/guarded/throw.txt", root + "/free/t.txt", &error));
    // The text of the exception thrown in shouldMoveItem must reach the caller as the failure
    // reason.
    EXPECT_TRUE(error.localizedFailureReason().contains("Attempt to move file at path"));
    EXPECT_FALSE(manager.removeItem(root + "/guarded/a.txt", &error));
    EXPECT_TRUE(QFileInfo::exists(root + "/guarded/a.txt"));

    EXPECT_TRUE(manager.moveItem(root + "/free/b.txt", root + "/free/c.txt", &error));
    EXPECT_TRUE(manager.removeItem(root + "/free", &error));
    EXPECT_FALSE(QFileInfo::exists(root + "/free"));
    // a.txt, throw.txt and b.txt make three: a refused move was still asked about.
    EXPECT_EQ(guard.moves.size(), 3);
    // Looks for the folder rather than an exact count, which leaves open whether its contents are
    // asked about too.
    EXPECT_TRUE(guard.removals.contains(root + "/free"));

    // Put back before the first ASSERT, since a failed ASSERT returns from the test at once and
    // would leave the collecting handler installed.
    qInstallMessageHandler(previous);
    // An ASSERT, because the at() calls below need three entries.
    ASSERT_EQ(loggedLines().size(), 3);
    EXPECT_TRUE(loggedLines().at(0).startsWith("Refused to move " + root + "/guarded/a.txt"));
    EXPECT_TRUE(loggedLines().at(1).contains("Attempt to move file at path"));
    EXPECT_TRUE(loggedLines().at(2).startsWith("Refused to remove " + root + "/guarded/a.txt"));

    // Without a delegate nothing is asked.
    manager.setDelegate(nullptr);
    EXPECT_TRUE(manager.removeItem(root + "/guarded", &error));
}

// Builds a tree with a nested file, an empty folder, a symbolic link, an extended attribute and
// unusual permissions, then checks that refused copies change nothing and that the successful one
// carries all of these over.
TEST(FileManager, CopyIsDeepAndRefusesAnExistingDestination)
{
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, {"src/one.txt", "src/sub/two.txt", "src/empty/", "taken/"});
    FileManager& manager = FileManager::defaultManager();
    // The target is relative, which lets the check on the copy tell a link that was kept as
    // written from one tied to the source tree.
    ASSERT_TRUE(manager.createSymbolicLink(root + "/src/link", "one.txt"));
    ASSERT_TRUE(ExtendedAttributes::setValue(root + "/src/one.txt", "user.xdg.comment", "kept"));
    // 0640 differs from the 0644 that a common umask gives new files, so finding it on the copy
    // means the mode was carried over and not merely defaulted.
    ASSERT_EQ(::chmod(QFile::encodeName(root + "/src/sub/two.txt").constData(), 0640), 0);

    Error error;
    EXPECT_FALSE(manager.copyItem(root + "/src", root + "/taken", &error));
    EXPECT_EQ(error.code(), FileManager::WriteFileExistsError);
    // An existing folder is not a place to copy into: "taken" must stay empty and not receive a
    // "src" inside it.
    EXPECT_EQ(manager.contentsOfDirectory(root + "/taken")->size(), 0);
    // A copy into its own source would keep meeting its own output, so it has to be refused.
    EXPECT_FALSE(manager.copyItem(root + "/src", root + "/src/inside", &error));
    EXPECT_FALSE(manager.copyItem(root + "/missing", root + "/x", &error));
    EXPECT_EQ(error.code(), FileManager::ReadNoSuchFileError);

    ASSERT_TRUE(manager.copyItem(root + "/src", root + "/copy", &error)) << error.description().toStdString();
    // The listing is recursive, sorted and relative to the folder. It names the empty folder and
    // the link as entries of their own.
    EXPECT_EQ(*manager.subpathsOfDirectory(root + "/copy"),
              (QStringList{"empty", "link", "one.txt", "sub", "sub/two.txt"}));
    EXPECT_EQ(test::readFile(root + "/copy/sub/two.txt"), "src/sub/two.txt");
    // symLinkTarget() gives an absolute path worked out from the link's own folder. The relative
    // "one.txt" therefore resolves inside the copy; a link rewritten to point at the source would
    // give src/one.txt.
    EXPECT_EQ(QFileInfo(root + "/copy/link").symLinkTarget(), root + "/copy/one.txt");
    EXPECT_EQ(*ExtendedAttributes::value(root + "/copy/one.txt", "user.xdg.comment"), "kept");
    EXPECT_EQ(*manager.attributesOfItem(root + "/copy/sub/two.txt")->posixPermissions, 0640u);
    EXPECT_EQ(manager.attributesOfItem(root + "/copy/one.txt")->modificationDate,
              manager.attributesOfItem(root + "/src/one.txt")->modificationDate);
}

// Checks that a recursive copy undoes its own work: by the time the socket fails, a.txt and
// b/c.txt have been copied, and neither they nor the new top folder may remain.
TEST(FileManager, CopyLeavesNothingWhenItFailsPartWay)
{
    // A socket cannot be copied; it sorts after the files that are copied first.
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, {"src/a.txt", "src/b/c.txt"});
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zero-filled, so the path copied in below is followed by a null byte without one being
    // written.
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = QFile::encodeName(root + "/src/z.socket");
    // sun_path is a small fixed array. The strict comparison keeps one byte for the terminator,
    // and a temporary folder with a very long path stops the test here instead of overrunning the
    // array.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    // Binding is what creates the socket's entry in the folder; socket() alone leaves nothing on
    // disk.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    Error error;
    EXPECT_FALSE(FileManager::defaultManager().copyItem(root + "/src", root + "/copy", &error));
    // The error names the entry that could not be copied, not the folder that was passed in.
    EXPECT_EQ(error.filePath(), root + "/src/z.socket");
    EXPECT_FALSE(QFileInfo::exists(root + "/copy"));
    ::close(fd);
}

// Walks one tree through creation, a rename and removal. The steps build on each other, so those
// that later ones depend on use ASSERT.
TEST(FileManager, MoveCreateAndRemove)
{
    const QString root = test::makeTemporaryFolder();
    FileManager& manager = FileManager::defaultManager();
    Error error;
    // The second argument says whether missing parents are created. Without it, the absent "a"
    // makes the call fail.
    EXPECT_FALSE(manager.createDirectory(root + "/a/b/c", false, &error));
    EXPECT_EQ(error.code(), FileManager::NoSuchFileError);
    ASSERT_TRUE(manager.createDirectory(root + "/a/b/c", true, &error));
    EXPECT_TRUE(manager.createDirectory(root + "/a/b/c", true, &error)); // already there
    // The same existing folder that was accepted with the flag set is an error without it.
    EXPECT_FALSE(manager.createDirectory(root + "/a/b/c", false, &error));
    EXPECT_EQ(error.code(), FileManager::WriteFileExistsError);
    ASSERT_TRUE(manager.createFile(root + "/a/file.txt", "x", &error));
    // Creating parents does not help when one of them is a regular file.
    EXPECT_FALSE(manager.createDirectory(root + "/a/file.txt/d", true, &error));

    bool isDirectory = false;
    EXPECT_TRUE(manager.fileExists(root + "/a/b", &isDirectory));
    EXPECT_TRUE(isDirectory);
    // Moving onto an existing folder is refused; the file is not placed inside it.
    EXPECT_FALSE(manager.moveItem(root + "/a/file.txt", root + "/a/b", &error));
    EXPECT_EQ(error.code(), FileManager::WriteFileExistsError);
    // A move does not create the missing parent of its destination.
    EXPECT_FALSE(manager.moveItem(root + "/a/file.txt", root + "/none/file.txt", &error));
    ASSERT_TRUE(manager.moveItem(root + "/a", root + "/moved", &error));
    EXPECT_TRUE(manager.fileExists(root + "/moved/b/c"));

    ASSERT_TRUE(manager.createSymbolicLink(root + "/link", root + "/moved"));
    ASSERT_TRUE(manager.removeItem(root + "/link", &error));
    EXPECT_TRUE(manager.fileExists(root + "/moved/file.txt")); // the link went, not its target
    ASSERT_TRUE(manager.removeItem(root + "/moved", &error));
    EXPECT_FALSE(manager.fileExists(root + "/moved"));
    // Removing something that is already gone is a failure, unlike creating a folder with parents
    // when it is already there.
    EXPECT_FALSE(manager.removeItem(root + "/moved", &error));
    EXPECT_EQ(error.filePath(), root + "/moved");
}

TEST(FileManager, AMoveThatCannotHappenTouchesNeitherFileAndNamesTheCulprit)
{
    // The rename itself refuses a taken name; the error still tells a missing source from the rest.
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, {"a.txt", "b.txt", "folder/"});
    FileManager& manager = FileManager::defaultManager();
    // One refused move. The names are relative to the test's root, and culprit is the path the
    // error must report, which may be either end of the move.
    struct Case {
        const char* source;
        const char* destination;
        qint64 code;
        const char* culprit;
    };
    // A missing source is blamed on the source, the other failures on the destination. When the
    // destination's parent is absent, the whole path "none/a.txt" is reported and not just "none".
    // The rows mix files and folders because a plain POSIX rename treats them differently: it
    // would silently replace b.txt with a.txt, but fails with different codes when a file meets a
    // folder.
    const Case cases[] = {
        {"missing.txt", "new.txt", FileManager::ReadNoSuchFileError, "missing.txt"},
        {"a.txt", "b.txt", FileManager::WriteFileExistsError, "b.txt"},
        {"a.txt", "folder", FileManager::WriteFileExistsError, "folder"},
        {"folder", "a.txt", FileManager::WriteFileExistsError, "a.txt"},
        {"a.txt", "none/a.txt", FileManager::NoSuchFileError, "none/a.txt"},
    };
    // The rows share one tree. That works because no row may change it, which the checks at the
    // end of the loop body confirm each time.
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.source) + " -> " + row.destination);
        Error error;
        EXPECT_FALSE(manager.moveItem(root + "/" + row.source, root + "/" + row.destination, &error));
        EXPECT_EQ(error.code(), row.code);
        EXPECT_EQ(error.filePath(), root + "/" + row.culprit);
        // makeTree gave a.txt its own name as content, so this also catches a.txt having been
        // overwritten by another file.
        EXPECT_EQ(test::readFile(root + "/a.txt"), "a.txt");
        EXPECT_EQ(test::readFile(root + "/b.txt"), "b.txt");
        EXPECT_TRUE(QFileInfo(root + "/folder").isDir());
        EXPECT_FALSE(QFileInfo::exists(root + "/new.txt"));
    }
}

// A rename cannot cross file systems, so the move has to fall back to copying the tree and then
// deleting the source. Both halves are checked: the nested file arrives, and the source tree is
// gone.
TEST(FileManager, MoveAcrossFileSystemsCopiesAndRemoves)
{
    struct stat here, shm;
    const QString root = test::makeTemporaryFolder();
    // With equal device numbers a plain rename would succeed and the fallback would not be
    // exercised, so the test skips. GTEST_SKIP returns from the test.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(root).constData(), &here) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system";
    // mkdtemp() replaces the X characters in place, so the buffer must be writable and holds the
    // real folder name afterwards.
    QByteArray pattern("/dev/shm/corvale-test-XXXXXX");
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const QString other = QString::fromLatin1(pattern);
    test::makeTree(root, {"tree/a.txt", "tree/sub/b.txt"});
    Error error;
    const bool moved = FileManager::defaultManager().moveItem(root + "/tree", other + "/tree", &error);
    // An EXPECT, so that a failed move still reaches the removal of the folder at the end.
    EXPECT_TRUE(moved) << error.description().toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/tree"));
    EXPECT_EQ(test::readFile(other + "/tree/sub/b.txt"), "tree/sub/b.txt");
    QDir(other).removeRecursively();
}

namespace {
// Stands for another process that creates the destination between the move's check and its copy.
class RacingDelegate : public FileManagerDelegate {
public:
    // Writes the file first and then agrees, so the manager carries on with a destination that was
    // free when the move was requested and is now taken.
    bool shouldMoveItem(FileManager&, const QString&, const QString& destination) override
    {
        test::writeFile(destination, "someone else's");
        return true;
    }
    bool shouldRemoveItem(FileManager&, const QString&) override { return true; }
};
} // namespace

// Checks that tidying up after a failed move stops at what the move itself wrote. The file put
// there by the delegate must keep its content, and the source must still exist because the copy
// never completed.
TEST(FileManager, AMoveAcrossFileSystemsThatFailsRemovesOnlyWhatItWrote)
{
    struct stat here, shm;
    const QString root = test::makeTemporaryFolder();
    if (::stat("/dev/shm", &shm) != 0 || ::stat(QFile::encodeName(root).constData(), &here) != 0 || here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no second file system";
    QByteArray pattern("/dev/shm/corvale-test-XXXXXX");
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const QString other = QString::fromLatin1(pattern);
    test::makeTree(root, {"tree/a.txt", "file.txt"});
    // Covers both copying a folder and copying a single file, since the destination can turn out
    // to be taken in either case.
    for (const char* name : {"tree", "file.txt"}) {
        FileManager manager;
        RacingDelegate racing;
        manager.setDelegate(&racing);
        Error error;
        EXPECT_FALSE(manager.moveItem(root + "/" + name, other + "/" + name, &error)) << name;
        EXPECT_EQ(error.code(), FileManager::WriteFileExistsError) << name;
        EXPECT_EQ(test::readFile(other + "/" + name), "someone else's") << name;
        EXPECT_TRUE(QFileInfo::exists(root + "/" + name)) << name;
    }
    QDir(other).removeRecursively();
}

// Checks the order and the attributes of listings, then how far a recursive listing goes.
TEST(FileManager, ListingWithAttributes)
{
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, {"b.txt", "a/inner.txt", "Note.cvnote/content.rtf", ".hidden"});
    FileManager& manager = FileManager::defaultManager();
    // Sorted by character code, not by language rules: "." comes before "N", and capitals come
    // before small letters. The index-based checks below rely on this order.
    EXPECT_EQ(*manager.contentsOfDirectory(root), (QStringList{".hidden", "Note.cvnote", "a", "b.txt"}));
    const auto shallow = manager.entriesOfDirectory(root, false);
    ASSERT_TRUE(shallow);
    ASSERT_EQ(shallow->size(), 4);
    // A leading dot is enough to count as invisible; no attribute was set on the file.
    EXPECT_TRUE(*shallow->at(0).attributes.invisible);
    EXPECT_TRUE(*shallow->at(1).attributes.package);
    EXPECT_TRUE(shallow->at(2).attributes.isDirectory());
    // A plain folder still has a definite answer for package, namely false.
    EXPECT_FALSE(*shallow->at(2).attributes.package);
    // The content of b.txt is its own relative path, so its size is 5 bytes.
    EXPECT_EQ(*shallow->at(3).attributes.size, quint64(QByteArray("b.txt").size()));
    const auto deep = manager.entriesOfDirectory(root, true);
    ASSERT_TRUE(deep);
    // The four top-level entries plus a/inner.txt and Note.cvnote/content.rtf. A recursive listing
    // therefore goes into packages as well.
    EXPECT_EQ(deep->size(), 6);
    Error error;
    // Listing a regular file gives no value, which differs from the empty list of an empty folder.
    EXPECT_FALSE(manager.contentsOfDirectory(root + "/b.txt", &error));
    EXPECT_FALSE(error.isNull());
}

// Writes a set of attributes, reads them back, copies the file and clears some of them on the
// copy. The fields are optionals, so a change object names only the fields it sets.
TEST(FileManager, AttributesRoundTripThroughExtendedAttributes)
{
    const QString root = test::makeTemporaryFolder();
    test::writeFile(root + "/doc.pdf", "%PDF");
    FileManager& manager = FileManager::defaultManager();
    const auto before = manager.attributesOfItem(root + "/doc.pdf");
    ASSERT_TRUE(before);
    // Without a recorded one, the creation date is the birth (or modification) time.
    ASSERT_TRUE(before->creationDate);
    // The file has just been written; a minute of slack allows for slow machines.
    EXPECT_LE(qAbs(before->creationDate->secsTo(QDateTime::currentDateTimeUtc())), 60);
    // Attributes that were never recorded read as false or zero, not as absent.
    EXPECT_FALSE(*before->extensionHidden);
    EXPECT_EQ(*before->hfsTypeCode, 0u);

    FileAttributes change;
    // Both dates have fractions of a second, so the exact comparisons below fail if storage rounds
    // to whole seconds.
    change.creationDate = QDateTime::fromString("2003-04-05T06:07:08.009Z", Qt::ISODateWithMs);
    change.modificationDate = QDateTime::fromString("2004-05-06T07:08:09.5Z", Qt::ISODateWithMs);
    change.extensionHidden = true;
    // Type and creator codes have four characters, so the trailing space belongs to the code.
    change.hfsTypeCode = FileAttributes::codeFromString("PDF ");
    change.hfsCreatorCode = FileAttributes::codeFromString("prvw");
    change.busy = true;
    change.invisible = true;
    Error error;
    ASSERT_TRUE(manager.setAttributes(change, root + "/doc.pdf", &error)) << error.description().toStdString();
    const auto after = manager.attributesOfItem(root + "/doc.pdf");
    EXPECT_EQ(*after->creationDate, *change.creationDate);
    EXPECT_EQ(*after->modificationDate, *change.modificationDate);
    EXPECT_TRUE(*after->extensionHidden);
    EXPECT_EQ(FileAttributes::stringFromCode(*after->hfsTypeCode), "PDF ");
    EXPECT_EQ(FileAttributes::stringFromCode(*after->hfsCreatorCode), "prvw");
    EXPECT_TRUE(*after->busy);
    EXPECT_TRUE(*after->invisible);
    // With the extension marked hidden, the display name drops ".pdf".
    EXPECT_EQ(manager.displayName(root + "/doc.pdf"), "doc");

    // They travel with a copy, and clear again.
    ASSERT_TRUE(manager.copyItem(root + "/doc.pdf", root + "/copy.pdf"));
    EXPECT_EQ(*manager.attributesOfItem(root + "/copy.pdf")->creationDate, *change.creationDate);
    FileAttributes clear;
    clear.extensionHidden = false;
    clear.busy = false;
    // Zero is how a type code is cleared, and it reads back as zero.
    clear.hfsTypeCode = 0;
    ASSERT_TRUE(manager.setAttributes(clear, root + "/copy.pdf"));
    const auto cleared = manager.attributesOfItem(root + "/copy.pdf");
    EXPECT_FALSE(*cleared->extensionHidden);
    EXPECT_FALSE(*cleared->busy);
    EXPECT_EQ(*cleared->hfsTypeCode, 0u);
    EXPECT_EQ(manager.displayName(root + "/copy.pdf"), "copy.pdf");

    // The dictionary form carries the settable fields.
    EXPECT_EQ(FileAttributes::fromMap(change.toMap()), change);
    EXPECT_FALSE(manager.setAttributes(change, root + "/missing", &error));
}

// Covers how names convert to and from their on-disk bytes, how display names are formed, and
// which folders count as packages.
TEST(FileManager, NamesAndRepresentations)
{
    FileManager& manager = FileManager::defaultManager();
    // The same visible word in two Unicode forms: "e" followed by a combining accent, and a single
    // accented character. If the conversion normalised names, one of the two round trips would
    // return a different string.
    const QString decomposed = QString::fromUtf8("Cafe\u0301");
    const QString composed = QString::fromUtf8("Caf\u00e9");
    // Names keep the form they were given.
    EXPECT_EQ(manager.stringWithFileSystemRepresentation(manager.fileSystemRepresentation(decomposed)), decomposed);
    EXPECT_EQ(manager.stringWithFileSystemRepresentation(manager.fileSystemRepresentation(composed)), composed);
    // A C path ends at the first null, so "a", null, "b" would silently become "a". An empty
    // result reports the name as unusable.
    EXPECT_TRUE(manager.fileSystemRepresentation(QString("a") + QChar(0) + "b").isEmpty());
    EXPECT_EQ(manager.displayName("/"), "/");
    // The path does not exist, so there is no hidden-extension mark to read and the last component
    // comes back whole.
    EXPECT_EQ(manager.displayName("/x/y/Report.final.pdf"), "Report.final.pdf");

    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, {"Pkg.RTFD/TXT.rtf", "plain.rtfd", "Folder/"});
    // The extension is matched without regard to case.
    EXPECT_TRUE(platform::Packages::isPackage(root + "/Pkg.RTFD"));
    EXPECT_FALSE(platform::Packages::isPackage(root + "/plain.rtfd")); // a file, not a directory
    EXPECT_FALSE(platform::Packages::isPackage(root + "/Folder"));
    for (const char* extension : {"cvnote", "rtfd", "app", "pages", "key", "numbers", "webarchive"})
        EXPECT_TRUE(platform::Packages::isPackageExtension(extension)) << extension;
    EXPECT_TRUE(manager.isDeletableFile(root + "/Folder"));
    EXPECT_FALSE(manager.isDeletableFile(root + "/none"));
}

// Covers the attribute functions directly: binary and empty values, size limits, long lists,
// symbolic links and missing files.
TEST(ExtendedAttributes, GetSetRemoveAndList)
{
    const QString root = test::makeTemporaryFolder();
    const QString file = root + "/f";
    test::writeFile(file, "x");
    Error error;
    EXPECT_FALSE(ExtendedAttributes::value(file, "user.none", &error));
    EXPECT_EQ(error.code(), ExtendedAttributes::NoSuchAttribute);
    // The explicit length is needed because the value starts with a null byte; without it the
    // QByteArray would be empty.
    ASSERT_TRUE(ExtendedAttributes::setValue(file, "user.b", QByteArray("\0\1\2", 3), &error));
    ASSERT_TRUE(ExtendedAttributes::setValue(file, "user.a", "", &error));
    EXPECT_EQ(*ExtendedAttributes::value(file, "user.b"), QByteArray("\0\1\2", 3));
    // An attribute with an empty value exists and gives an empty array, while a missing one gives
    // no value and NoSuchAttribute.
    EXPECT_EQ(*ExtendedAttributes::value(file, "user.a"), QByteArray());
    // Sorted by name, although user.b was set first.
    EXPECT_EQ(*ExtendedAttributes::names(file), (QStringList{"user.a", "user.b"}));
    // The last argument limits the size. The value has 3 bytes and the limit is 2, so the call
    // fails rather than returning a shortened value.
    EXPECT_FALSE(ExtendedAttributes::value(file, "user.b", &error, 2));
    EXPECT_EQ(error.code(), ERANGE);
    EXPECT_TRUE(ExtendedAttributes::remove(file, "user.b"));
    EXPECT_TRUE(ExtendedAttributes::remove(file, "user.b")); // already gone
    EXPECT_EQ(*ExtendedAttributes::names(file), QStringList{"user.a"});
    EXPECT_TRUE(ExtendedAttributes::isSupported(file));
    // A list longer than one small read is listed whole, and a missing file lists nothing.
    QStringList many{"user.a"};
    for (int i = 0; i < 40; ++i) {
        // Padding to two digits gives 36-character names. With their terminators, 40 of them take
        // 1480 bytes, on top of the 7 for user.a.
        const QString name = QStringLiteral("user.a-rather-long-attribute-name-%1").arg(i, 2, 10, QLatin1Char('0'));
        ASSERT_TRUE(ExtendedAttributes::setValue(file, name, "1", &error)) << error.description().toStdString();
        many << name;
    }
    many.sort();
    EXPECT_EQ(*ExtendedAttributes::names(file), many);
    // Set only after the list has been compared, because that comparison expects exactly the names
    // added above.
    FileAttributes shown;
    shown.extensionHidden = true;
    ASSERT_TRUE(FileManager::defaultManager().setAttributes(shown, file));
    EXPECT_TRUE(*FileManager::defaultManager().attributesOfItem(file)->extensionHidden) << "read among many others";
    EXPECT_FALSE(ExtendedAttributes::names(root + "/missing", &error));
    EXPECT_EQ(error.code(), ENOENT);

    // Not through symbolic links: Linux refuses user attributes on the link itself.
    ASSERT_EQ(::symlink("f", QFile::encodeName(root + "/l").constData()), 0);
    // Following the link would reach f, where setting user.a works, so this failure shows that the
    // link itself was addressed.
    EXPECT_FALSE(ExtendedAttributes::setValue(root + "/l", "user.a", "1", &error));
    EXPECT_EQ(error.domain(), ExtendedAttributes::ErrorDomain);
    EXPECT_FALSE(ExtendedAttributes::value(root + "/missing", "user.a", &error));
    EXPECT_EQ(error.code(), ENOENT);
    // Too large for the file system (ext4 keeps about 4 KiB per file).
    const bool big = ExtendedAttributes::setValue(file, "user.big", QByteArray(1 << 17, 'x'), &error);
    if (!big) {
        EXPECT_FALSE(error.localizedDescription().isEmpty());
    }
}

} // namespace
