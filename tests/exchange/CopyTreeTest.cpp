/*
 * Exercises copy nodes, which stand for a file or folder on disk and carry its name, type,
 * conflict state and destination. The tests write sources in a temporary folder outside the
 * library, build nodes from their paths, and then copy, link or export them, or ask for conflicts
 * first. Conflict detection stores its answer in the node and returns the nodes in conflict, and a
 * later copy obeys the replace flag set in between. Results are checked on the nodes and by
 * listing the destination on disk, so a stray file shows up as well as a wrong answer.
 */
#include "exchange/CVCopyFolder.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVItemContentService.h"
#include "model/CVLibraryGroup.h"
#include "model/CVRootFolder.h"
#include "platform/data/ExtendedAttributes.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/LinkRecord.h"

#include "tests/model/LibraryStoreFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

namespace {

class CopyTreeTest : public LibraryStoreFixture {
protected:
    // The base set-up comes first because newLibrary() builds on what it prepares. A failed
    // assertion here keeps the test body from running, so tests can use the library pointer
    // without checking it.
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        library = newLibrary();
        ASSERT_TRUE(library);
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
    }

    // Writes a source file below the outside folder and returns its full path. The name may
    // contain subfolders, which are created first: "Project/Sub/c.txt" makes Project/Sub before
    // c.txt is written. Tests build whole trees from such calls.
    QString source(const QString& name, const QByteArray& contents = "content")
    {
        const QString path = outside + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(path).path());
        test::writeFile(path, contents);
        return path;
    }

    static QString typeFolder(int itemType)
    {
        return CVLibraryManager::sharedManager().libraryFolderPathForType(itemType);
    }

    // An item of the library whose file stands at path.
    CVItem* itemAt(const QString& path, CVFolder* folder = nullptr)
    {
        // Only the last path component goes into the item, along with a type worked out from the
        // file. The rest of the path is not stored here, so callers must pass a path that matches
        // where the library places such an item.
        CVItem* item = CVItem::itemWithItemType(CVItemContentService::shared().itemTypeForFileAtPath(path),
                                                QFileInfo(path).fileName(), context.get());
        // The link to a folder is optional, but the item always joins the library group, because
        // conflict detection is asked about that library.
        if (folder)
            folder->addItemsObject(item);
        library->libraryGroup()->addItemsObject(item);
        return item;
    }

    // Adds the folder object below the root folder without an explicit step to create its
    // directory. A test that needs one on disk makes it with mkpath, as the conflict table does.
    CVFolder* newFolder(const QString& name)
    {
        auto* folder = insert<CVFolder>(QStringLiteral("Folder"));
        library->rootFolder()->addFoldersObject(folder);
        folder->setName(name);
        return folder;
    }

    // Lists everything below a folder as sorted relative paths. Hidden and system entries are
    // included so that a leftover temporary file would break an exact comparison, and sorting is
    // needed because the iterator promises no order.
    static QStringList tree(const QString& folder)
    {
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << QDir(folder).relativeFilePath(it.next());
        entries.sort();
        return entries;
    }

    CVLibrary* library = nullptr;
    QString outside;
};

TEST_F(CopyTreeTest, FolderTreeSkipsHiddenEntriesAndTakesPackagesAsFiles)
{
    source(QStringLiteral("Project/a.txt"));
    source(QStringLiteral("Project/.git/config"));
    source(QStringLiteral("Project/.hidden"));
    // A directory on disk, since source() creates it to hold TXT.rtf. The walk must still report
    // Draft.rtfd as one file and not descend into it.
    source(QStringLiteral("Project/Draft.rtfd/TXT.rtf"));
    source(QStringLiteral("Project/Sub/Deeper/b.txt"));
    source(QStringLiteral("Project/Sub/c.txt"));

    auto folder = CVCopyFolder::folderWithFilename(outside + QStringLiteral("/Project"));
    QStringList files;
    for (const auto& file : folder->files())
        files << file->filename();
    // Sorting compares character codes, so the capital D of "Draft.rtfd" comes before the small a
    // of "a.txt".
    files.sort();
    EXPECT_EQ(files, (QStringList{QStringLiteral("Draft.rtfd"), QStringLiteral("a.txt")}));
    // Asserted rather than expected, because first() below must not be called on an empty list.
    ASSERT_EQ(folder->folders().size(), 1);
    const auto& sub = folder->folders().first();
    EXPECT_EQ(sub->absoluteFilename(), outside + QStringLiteral("/Project/Sub"));
    ASSERT_EQ(sub->folders().size(), 1);
    EXPECT_EQ(sub->folders().first()->files().first()->absoluteFilename(),
              outside + QStringLiteral("/Project/Sub/Deeper/b.txt"));
    // Two files, Sub (1 + c.txt + Deeper (1 + b.txt)).
    EXPECT_EQ(folder->itemCount(), 2 + 1 + 1 + 1 + 1);
    // The size is optional; for a tree whose files can all be read it must hold a value.
    EXPECT_TRUE(folder->size().has_value());
    // A folder node refuses to be copied to a group and returns false, even though its files
    // exist.
    EXPECT_FALSE(folder->copyToGroup(library->libraryGroup()));
}

TEST_F(CopyTreeTest, FolderTreeReadsEachFilesFlagsFromItsAttributes)
{
    // The walk lists each file's attributes once: an invisible file is left out, a hidden extension
    // shows in the display name, and other attributes or none change nothing.
    const QString plain = source(QStringLiteral("Flags/plain.txt"));
    const QString hiddenExtension = source(QStringLiteral("Flags/Report.pdf"));
    const QString invisible = source(QStringLiteral("Flags/secret.txt"));
    const QString other = source(QStringLiteral("Flags/tagged.txt"));
    // Must come before the attributes are set: on a file system without user attributes those
    // assertions would fail for a reason unrelated to the walk.
    if (!platform::ExtendedAttributes::isSupported(plain))
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    ASSERT_TRUE(platform::ExtendedAttributes::setValue(hiddenExtension, platform::FileAttributes::ExtensionHiddenAttribute, "1"));
    ASSERT_TRUE(platform::ExtendedAttributes::setValue(invisible, platform::FileAttributes::InvisibleAttribute, "1"));
    ASSERT_TRUE(platform::ExtendedAttributes::setValue(other, QStringLiteral("user.xdg.comment"), "a comment"));
    // The value counts, not the mere presence of the attribute: with "0" tagged.txt stays in the
    // list, while "1" removes secret.txt.
    ASSERT_TRUE(platform::ExtendedAttributes::setValue(other, platform::FileAttributes::InvisibleAttribute, "0"));

    auto folder = CVCopyFolder::folderWithFilename(outside + QStringLiteral("/Flags"));
    // The map orders its keys, so the comparison does not depend on the order of the walk. Its
    // keys also show that the filename keeps ".pdf" while only the display name drops it.
    QMap<QString, QString> names;
    for (const auto& file : folder->files())
        names.insert(file->filename(), file->displayName());
    EXPECT_EQ(names, (QMap<QString, QString>{{QStringLiteral("Report.pdf"), QStringLiteral("Report")},
                                              {QStringLiteral("plain.txt"), QStringLiteral("plain.txt")},
                                              {QStringLiteral("tagged.txt"), QStringLiteral("tagged.txt")}}));
}

TEST_F(CopyTreeTest, CopyIntoTypeFolderGivesAFreeNameAndLeavesNoPartialFile)
{
    // Both sources have the same name but different contents, so the second clashes by name only.
    const QString first = source(QStringLiteral("one/Report.txt"), "first");
    const QString second = source(QStringLiteral("two/Report.txt"), "second");
    auto a = CVCopyFile::fileWithFilename(first);
    auto b = CVCopyFile::fileWithFilename(second);
    ASSERT_TRUE(a->copyToGroup(library->libraryGroup()));
    // Gives the copied file an item, so that the conflict check below runs against a library that
    // already knows a Report.txt.
    itemAt(a->destinationFilename());
    // A different file under a taken name is no conflict: it gets a numbered name.
    EXPECT_TRUE(CVCopyFile::detectImportConflicts({b}, library->libraryGroup(), library, false).isEmpty());
    ASSERT_TRUE(b->copyToGroup(library->libraryGroup()));
    const QString folder = typeFolder(a->itemType());
    EXPECT_EQ(a->destinationFilename(), folder + QStringLiteral("/Report.txt"));
    EXPECT_EQ(b->destinationFilename(), folder + QStringLiteral("/Report 1.txt"));
    EXPECT_EQ(b->fileSize().value_or(0) > 0, true);
    // The exact listing proves that no temporary file remains. "Report 1.txt" sorts first because
    // a space has a lower code than a dot.
    EXPECT_EQ(tree(folder), (QStringList{QStringLiteral("Report 1.txt"), QStringLiteral("Report.txt")}));

    // A source that vanished fails and leaves nothing behind.
    auto gone = CVCopyFile::fileWithFilename(outside + QStringLiteral("/missing.txt"));
    platform::Error error;
    EXPECT_FALSE(gone->copyToGroup(library->libraryGroup(), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(tree(folder).size(), 2);
}

TEST_F(CopyTreeTest, SameContentsConflictAnswers)
{
    const QString pdf = source(QStringLiteral("Paper.pdf"), "%PDF-1.4 same");
    auto first = CVCopyFile::fileWithFilename(pdf);
    ASSERT_TRUE(first->copyToGroup(library->libraryGroup()));
    CVItem* original = itemAt(first->destinationFilename());

    // A second node for the unchanged source, so its bytes equal those of the copy that the
    // original item stands for.
    auto second = CVCopyFile::fileWithFilename(pdf);
    const auto conflicts = CVCopyFile::detectImportConflicts({second}, library->libraryGroup(), library, false);
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(second->conflictType(), quint64(CVFileCopyConflictSameContents));
    EXPECT_FALSE(second->isIrresolvableConflict());
    EXPECT_EQ(second->originalObjectID(), original->objectID());

    // Replacing copies under the same name over the old file.
    second->setIsReplacingOriginal(true);
    // The source changes only after detection has given its answer. The new bytes let the check
    // below tell a real replacement from an old file left in place.
    test::writeFile(pdf, "%PDF-1.4 newer");
    ASSERT_TRUE(second->copyToGroup(library->libraryGroup()));
    EXPECT_EQ(second->destinationFilename(), first->destinationFilename());
    QFile copy(second->destinationFilename());
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("%PDF-1.4 newer"));
    // Without the replace flag a taken name gets a number, as with "Report 1.txt", so a single
    // entry shows that the old file was overwritten.
    EXPECT_EQ(tree(typeFolder(second->itemType())), QStringList{QStringLiteral("Paper.pdf")});
}

TEST_F(CopyTreeTest, ConflictsAtAFolderAndInFolders)
{
    CVFolder* folder = newFolder(QStringLiteral("Work"));
    const QString work = folder->absoluteFilename();
    // Creates the Work directory too, as the parent of Notes, so the files written into it below
    // have a place to go.
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/Notes")));
    test::writeFile(work + QStringLiteral("/plan.txt"), "old plan");
    CVItem* plan = itemAt(work + QStringLiteral("/plan.txt"), folder);
    test::writeFile(work + QStringLiteral("/Archive"), "a file");
    // Photos and Music stand in the root folder's directory because their cases target the library
    // group, where an incoming folder is compared with the entries of that directory.
    test::writeFile(CVLibraryManager::sharedManager().rootFolderPath() + QStringLiteral("/Photos"), "a file");
    ASSERT_TRUE(QDir().mkpath(CVLibraryManager::sharedManager().rootFolderPath() + QStringLiteral("/Music")));

    source(QStringLiteral("Notes"));                      // a file named as a directory there
    source(QStringLiteral("plan.txt"), "new plan");       // a file over a file
    source(QStringLiteral("Archive/x.txt"));              // a folder over a file
    source(QStringLiteral("Photos/y.jpg"));               // a folder over a file in "Folders"
    source(QStringLiteral("Music/z.mp3"));                // a folder over a directory in "Folders"
    source(QStringLiteral("fresh.txt"));                  // nothing in the way

    // One row per source: which node class to build, where it would go, and the conflict and
    // resolvability expected. Rows are independent except that plan.txt is really copied.
    struct Case {
        QString name;
        bool isFolder;
        CVGroup* destination;
        quint64 expected;
        bool irresolvable;
    };
    const QList<Case> cases = {
        {QStringLiteral("Notes"), false, folder, CVFileCopyConflictFileOverDirectory, true},
        {QStringLiteral("plan.txt"), false, folder, CVFileCopyConflictExistingDeletable, false},
        {QStringLiteral("Archive"), true, folder, CVFileCopyConflictFolderOverFile, true},
        {QStringLiteral("Photos"), true, library->libraryGroup(), CVFileCopyConflictFolderOverFile, true},
        {QStringLiteral("Music"), true, library->libraryGroup(), CVFileCopyConflictExistingDeletable, false},
        {QStringLiteral("fresh.txt"), false, folder, CVFileCopyNoConflict, false},
    };
    for (const Case& c : cases) {
        // Adds the row's name to failure messages, which would otherwise show the same line for
        // all rows.
        SCOPED_TRACE(c.name.toStdString());
        const QString path = outside + QLatin1Char('/') + c.name;
        // Folder nodes are held through the file node type, so the same detection call and checks
        // serve both kinds.
        std::shared_ptr<CVCopyFile> node = c.isFolder ? std::shared_ptr<CVCopyFile>(CVCopyFolder::folderWithFilename(path))
                                                      : CVCopyFile::fileWithFilename(path);
        const auto conflicts = CVCopyFile::detectImportConflicts({node}, c.destination, library, false);
        EXPECT_EQ(node->conflictType(), c.expected);
        EXPECT_EQ(conflicts.size(), c.expected == CVFileCopyNoConflict ? 0 : 1);
        EXPECT_EQ(node->isIrresolvableConflict(), c.irresolvable);
        // The only row carried through to a copy. It is resolvable and names the item it would
        // replace, so it can show the answer being put into effect.
        if (c.name == QStringLiteral("plan.txt")) {
            EXPECT_EQ(node->originalObjectID(), plan->objectID());
            // Replacing the file in a folder takes its name as it is.
            node->setIsReplacingOriginal(true);
            ASSERT_TRUE(node->copyToGroup(folder));
            EXPECT_EQ(node->destinationFilename(), work + QStringLiteral("/plan.txt"));
            QFile copy(node->destinationFilename());
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), QByteArray("new plan"));
        }
    }
    // Nothing but the replaced plan was written into the folder.
    EXPECT_EQ(tree(work), (QStringList{QStringLiteral("Archive"), QStringLiteral("Notes"), QStringLiteral("plan.txt")}));
}

TEST_F(CopyTreeTest, LinkingALinkedFileIsAConflictThatCannotBeResolved)
{
    const QString original = source(QStringLiteral("Scan.txt"));
    auto link = CVCopyFile::fileWithFilename(original);
    ASSERT_TRUE(link->linkToGroup(library->libraryGroup()));
    EXPECT_TRUE(platform::LinkRecord::isLinkFile(link->destinationFilename()));
    // Linking leaves a link file in the library instead of a copy, and the node then reports no
    // size.
    EXPECT_FALSE(link->fileSize().has_value());
    // The library knows the file by the path its item stands for.
    CVItem* item = CVItem::itemWithItemType(link->itemType(), QFileInfo(link->destinationFilename()).fileName(),
                                            context.get());
    library->libraryGroup()->addItemsObject(item);
    // The conflict below rests on this: the item resolves through the link file to the original
    // path, which is what the second node is compared with.
    ASSERT_EQ(item->absoluteFilename(), original);

    auto again = CVCopyFile::fileWithFilename(original);
    // The last argument is true here because the file is to be linked; the copying tests pass
    // false.
    const auto conflicts = CVCopyFile::detectImportConflicts({again}, library->libraryGroup(), library, true);
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(again->conflictType(), quint64(CVFileCopyConflictAlreadyInLibrary));
    EXPECT_TRUE(again->isIrresolvableConflict());
}

TEST_F(CopyTreeTest, ExportOfANoteFileTakesTheDraggedNoteExtension)
{
    const QString note = source(QStringLiteral("Ideas.cvnote"), "note");
    auto node = CVCopyFile::fileWithFilename(note);
    EXPECT_EQ(node->displayName(), QStringLiteral("Ideas.rtfd"));
    const QString target = test::makeTemporaryFolder(QStringLiteral("export"));
    // Takes the target directory, not a full file name. The name comes from the display name, so
    // "Ideas.cvnote" arrives as "Ideas.rtfd".
    ASSERT_TRUE(node->copyToPath(target));
    EXPECT_EQ(node->destinationFilename(), target + QStringLiteral("/Ideas.rtfd"));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/Ideas.rtfd")));
    // A second export fails unless told to replace.
    EXPECT_FALSE(node->copyToPath(target));
    node->setIsReplacingOriginal(true);
    EXPECT_TRUE(node->copyToPath(target));
}

TEST_F(CopyTreeTest, PlaceholdersOfACancelledImportAreDeleted)
{
    auto file = CVCopyFile::fileWithFilename(source(QStringLiteral("late.txt")));
    CVItem* placeholder = CVItem::itemWithItemType(file->itemType(), QStringLiteral("late.txt"), context.get());
    placeholder->setIsPlaceholder(true);
    // The node remembers only an object ID, so the permanent one is obtained before it is handed
    // over.
    ASSERT_TRUE(context->obtainPermanentIDsForObjects({placeholder}));
    file->setObjectID(placeholder->objectID());
    // Differs from the first item only in lacking the placeholder flag. Both nodes get the same
    // call below, so the flag alone must decide which item is deleted.
    CVItem* real = CVItem::itemWithItemType(file->itemType(), QStringLiteral("kept.txt"), context.get());
    auto kept = CVCopyFile::fileWithFilename(source(QStringLiteral("kept.txt")));
    ASSERT_TRUE(context->obtainPermanentIDsForObjects({real}));
    kept->setObjectID(real->objectID());

    file->removePlaceholderItems(context.get());
    kept->removePlaceholderItems(context.get());
    EXPECT_TRUE(placeholder->isDeleted());
    EXPECT_FALSE(real->isDeleted());
}

} // namespace
