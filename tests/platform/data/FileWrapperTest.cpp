/*
 * Reads files and folders into in-memory wrappers, writes them out again, and checks that content,
 * links and attributes survive. Wrappers travel in two forms: the keyed archive, which carries
 * attributes, and the compact serialized form, which is compared by names and contents. Damaged
 * serialized data and names that would leave the folder must be refused. Writing takes two flags
 * after the path, first whether to replace the target atomically and then whether to update the
 * wrappers' file names, and the last test covers both ways of writing.
 */
#include "platform/data/FileWrapper.h"

#include "platform/data/FileManager.h"
#include "platform/data/KeyedArchiver.h"
#include "platform/data/KeyedUnarchiver.h"

#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using platform::Error;
using platform::FileAttributes;
using platform::FileManager;
using platform::FileWrapper;

namespace {

// Takes a package from disk to a wrapper, through an archive, and back to disk under another name,
// checking the content after each stage.
TEST(FileWrapper, ReadsAPackageWithAttributesAndWritesItBack)
{
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, {"Note.cvnote/TXT.rtf", "Note.cvnote/Attachments/image.png", "Note.cvnote/empty/"});
    // A relative target, so the link must still work once the package has been written under a
    // different name.
    ASSERT_TRUE(FileManager::defaultManager().createSymbolicLink(root + "/Note.cvnote/link", "TXT.rtf"));
    FileAttributes attributes;
    // A date long past cannot be confused with the file's real birth time, so finding it later
    // shows that the recorded value was carried along.
    attributes.creationDate = QDateTime::fromString("2005-06-07T08:09:10Z", Qt::ISODate);
    attributes.extensionHidden = true;
    ASSERT_TRUE(FileManager::defaultManager().setAttributes(attributes, root + "/Note.cvnote/TXT.rtf"));

    Error error;
    auto wrapper = FileWrapper::fromPath(root + "/Note.cvnote", &error);
    ASSERT_TRUE(wrapper) << error.description().toStdString();
    EXPECT_TRUE(wrapper->isDirectory());
    EXPECT_EQ(wrapper->filename(), "Note.cvnote");
    // The keys come out in character order, capitals before small letters.
    EXPECT_EQ(wrapper->fileWrappers().keys(), (QStringList{"Attachments", "TXT.rtf", "empty", "link"}));
    const FileWrapper text = wrapper->fileWrappers().value("TXT.rtf");
    EXPECT_EQ(text.regularFileContents(), "Note.cvnote/TXT.rtf");
    EXPECT_EQ(*text.fileAttributes().creationDate, *attributes.creationDate);
    EXPECT_EQ(wrapper->fileWrappers().value("link").symbolicLinkDestination(), "TXT.rtf");

    // Archived and restored elsewhere, with its attributes.
    const QByteArray archive = platform::KeyedArchiver::archivedDataWithRootObject(QVariant::fromValue(*wrapper), &error);
    ASSERT_FALSE(archive.isEmpty()) << error.description().toStdString();
    // Only the classes passed as the second argument are accepted while unarchiving. The directory
    // check that follows shows whether a wrapper really came out.
    auto restored = platform::KeyedUnarchiver::unarchiveObjectWithData(archive, platform::KeyedUnarchiver::valueClasses(), &error)
                        .value<FileWrapper>();
    ASSERT_TRUE(restored.isDirectory()) << error.localizedFailureReason().toStdString();
    ASSERT_TRUE(restored.writeToPath(root + "/Restored.cvnote", true, true, &error)) << error.description().toStdString();
    // The update flag was set, so the wrapper takes the name it was written under.
    EXPECT_EQ(restored.filename(), "Restored.cvnote");
    EXPECT_EQ(test::readFile(root + "/Restored.cvnote/Attachments/image.png"), "Note.cvnote/Attachments/image.png");
    EXPECT_TRUE(QFileInfo(root + "/Restored.cvnote/empty").isDir());
    // The target resolves inside the restored package, so the link was stored as its text and not
    // as the original's absolute path.
    EXPECT_EQ(QFileInfo(root + "/Restored.cvnote/link").symLinkTarget(), root + "/Restored.cvnote/TXT.rtf");
    const auto restoredAttributes = FileManager::defaultManager().attributesOfItem(root + "/Restored.cvnote/TXT.rtf");
    EXPECT_EQ(*restoredAttributes->creationDate, *attributes.creationDate);
    EXPECT_TRUE(*restoredAttributes->extensionHidden);
    EXPECT_EQ(restoredAttributes->modificationDate, text.fileAttributes().modificationDate);
}

// Two packages with different folder names and the same entries must serialize to the same bytes,
// and a change in one file must change them.
TEST(FileWrapper, SerializedFormDependsOnContentsOnly)
{
    const QString root = test::makeTemporaryFolder();
    // The entries are created in a different order in the two folders, so equal bytes require an
    // order that does not depend on creation.
    test::makeTree(root, {"a/Pkg.rtfd/TXT.rtf", "a/Pkg.rtfd/pic.tiff", "b/Other.rtfd/pic.tiff", "b/Other.rtfd/TXT.rtf"});
    FileAttributes older;
    older.modificationDate = QDateTime::fromString("2001-01-01T00:00:00Z", Qt::ISODate);
    ASSERT_TRUE(FileManager::defaultManager().setAttributes(older, root + "/b/Other.rtfd/pic.tiff"));
    // Same names and contents (each file holds its own relative path, so rewrite them equal).
    for (const char* name : {"TXT.rtf", "pic.tiff"}) {
        test::writeFile(root + "/a/Pkg.rtfd/" + name, name);
        test::writeFile(root + "/b/Other.rtfd/" + name, name);
    }
    const auto first = FileWrapper::fromPath(root + "/a/Pkg.rtfd");
    const auto second = FileWrapper::fromPath(root + "/b/Other.rtfd");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->serializedRepresentation(), second->serializedRepresentation());
    EXPECT_TRUE(first->hasSameContents(*second));
    test::writeFile(root + "/b/Other.rtfd/pic.tiff", "changed");
    EXPECT_NE(first->serializedRepresentation(), FileWrapper::fromPath(root + "/b/Other.rtfd")->serializedRepresentation());

    const auto parsed = FileWrapper::fromSerializedRepresentation(first->serializedRepresentation());
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->hasSameContents(*first));
    EXPECT_EQ(parsed->fileWrappers().value("TXT.rtf").regularFileContents(), "TXT.rtf");
}

// Feeds damaged data to the parser and awkward names to the builder and the writer.
TEST(FileWrapper, BadSerializedFormsAndNamesAreRefused)
{
    FileWrapper good = FileWrapper::directory();
    good.addRegularFile("x", "a.txt");
    const QByteArray data = good.serializedRepresentation();
    QByteArray escaping = data;
    // Both replacements have five characters like "a.txt", so sizes and offsets stay right and
    // only the name itself can be the reason for refusal.
    escaping.replace("a.txt", "../ab");
    QByteArray slash = data;
    slash.replace("a.txt", "a/b.c");
    QByteArray huge = data;
    // The 5 is the length of "a.txt". The changed byte makes the file claim far more content than
    // the data holds, which has to be noticed before that length is relied on.
    huge[6 + 4 + 4 + 5 + 1] = char(0x7F); // the file length's top byte
    // Also covers no data at all, the first four bytes alone, one byte too few and one byte too
    // many: leftover bytes count as an error too.
    for (const QByteArray& bad : QList<QByteArray>{QByteArray(), QByteArray("CVFW"), data.chopped(1), QByteArray(data + "x"), escaping, slash, huge,
                                  QByteArray("CVFW\x01\x09", 6)}) {
        Error error;
        EXPECT_FALSE(FileWrapper::fromSerializedRepresentation(bad, &error)) << bad.toHex().toStdString();
        EXPECT_FALSE(error.isNull());
    }
    // Every truncation fails cleanly.
    for (qsizetype length = 0; length < data.size(); ++length)
        EXPECT_FALSE(FileWrapper::fromSerializedRepresentation(data.left(length)));

    // A wrapper built with a name that leaves its folder is not written.
    const QString root = test::makeTemporaryFolder();
    // directory() accepts a ready-made map with its names as they are, unlike addRegularFile()
    // below, so the writer has to check them itself.
    FileWrapper evil = FileWrapper::directory({{"../outside.txt", FileWrapper::regularFile("x")}});
    Error error;
    EXPECT_FALSE(evil.writeToPath(root + "/pkg", true, false, &error));
    EXPECT_FALSE(QFileInfo::exists(root + "/outside.txt"));
    EXPECT_FALSE(QFileInfo::exists(root + "/pkg"));
    EXPECT_EQ(FileManager::defaultManager().contentsOfDirectory(root)->size(), 0); // no scratch left behind

    // Adding under a taken or invalid name numbers it.
    FileWrapper folder = FileWrapper::directory();
    // The return value is the name actually used, which callers need because it can differ from
    // the one they asked for.
    EXPECT_EQ(folder.addRegularFile("1", "image.png"), "image.png");
    // The number goes before the extension, so the file keeps its type.
    EXPECT_EQ(folder.addRegularFile("2", "image.png"), "image 2.png");
    // A name with a path in it is dropped altogether, not trimmed to its last part.
    EXPECT_EQ(folder.addRegularFile("3", "../x"), "Untitled");
    // A regular file has no entries, so nothing is added and the returned name is empty.
    EXPECT_TRUE(FileWrapper::regularFile("x").addRegularFile("y", "z").isEmpty());
}

// Writes one wrapper repeatedly over the same path. Each step starts from what the previous one
// left on disk, so the order matters.
TEST(FileWrapper, AtomicAndInPlaceWrites)
{
    const QString root = test::makeTemporaryFolder();
    test::makeTree(root, {"Pkg.rtfd/old.txt", "Pkg.rtfd/keep.txt"});
    FileWrapper package = FileWrapper::directory();
    package.addRegularFile("new", "keep.txt");
    package.addRegularFile("added", "added.txt");

    Error error;
    // Atomically: the old package is replaced whole.
    ASSERT_TRUE(package.writeToPath(root + "/Pkg.rtfd", true, false, &error)) << error.description().toStdString();
    // old.txt is gone because it was not in the wrapper: the result is a replacement, not a merge.
    EXPECT_EQ(*FileManager::defaultManager().contentsOfDirectory(root + "/Pkg.rtfd"), (QStringList{"added.txt", "keep.txt"}));
    EXPECT_EQ(test::readFile(root + "/Pkg.rtfd/keep.txt"), "new");
    // The package is the only entry in the parent folder, so no temporary item was left beside it.
    EXPECT_EQ(*FileManager::defaultManager().contentsOfDirectory(root), QStringList{"Pkg.rtfd"});
    EXPECT_TRUE(package.filename().isEmpty()); // names not updated

    // In place: extra entries go, files are overwritten.
    test::writeFile(root + "/Pkg.rtfd/stray.txt", "stray");
    package.removeFileWrapper("added.txt");
    ASSERT_TRUE(package.writeToPath(root + "/Pkg.rtfd", false, true, &error));
    // added.txt from the first write and the stray file both disappear, since neither is in the
    // wrapper any more.
    EXPECT_EQ(*FileManager::defaultManager().contentsOfDirectory(root + "/Pkg.rtfd"), QStringList{"keep.txt"});
    EXPECT_EQ(package.filename(), "Pkg.rtfd");
    // Updating names reaches the children as well as the top wrapper.
    EXPECT_EQ(package.fileWrappers().value("keep.txt").filename(), "keep.txt");

    // A plain file replaces a package atomically, and the other way round.
    FileWrapper file = FileWrapper::regularFile("plain");
    // A rename cannot put a file over a folder, so the old package has to be moved out of the way
    // first; the next write does the reverse.
    ASSERT_TRUE(file.writeToPath(root + "/Pkg.rtfd", true, false, &error)) << error.description().toStdString();
    EXPECT_EQ(test::readFile(root + "/Pkg.rtfd"), "plain");
    ASSERT_TRUE(package.writeToPath(root + "/Pkg.rtfd", true, false, &error)) << error.description().toStdString();
    EXPECT_TRUE(QFileInfo(root + "/Pkg.rtfd").isDir());
    // The parent folder must already exist; writing does not create it.
    EXPECT_FALSE(package.writeToPath(root + "/missing/Pkg.rtfd", true, false, &error));
}

} // namespace
