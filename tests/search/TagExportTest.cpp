/*
 * Checks how library tags are exported to the items' files, as a tag list in extended attributes
 * and as text in the file comment. A test makes items with real files, tags them and saves; a
 * CVOpenMetaManager or CVMetadataManager then answers setting changes and saves by queuing jobs.
 * The wait helpers drain those queues before attributes, comments or log lines are read back. The
 * library manager and the user defaults are shared by the whole process, so SetUp puts them in a
 * known state and TearDown undoes it.
 */
#include "exchange/CVOpenMetaStore.h"
#include "model/CVApplicationServices.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVTag.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/ExtendedAttributes.h"
#include "platform/data/LinkRecord.h"
#include "platform/desktop/XdgFileAttributes.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/PersistentStoreCoordinator.h"
#include "search/CVMetadataManager.h"
#include "search/CVMetadataUpdateOperation.h"
#include "search/CVOpenMetaLibraryUpdateOperation.h"
#include "search/CVOpenMetaManager.h"
#include "util/CVStringExtensions.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

platform::UserDefaults& tagDefaults()
{
    return platform::UserDefaults::standardUserDefaults();
}

// A failed read also comes back as an empty list, so an empty result alone does not prove that the
// file could be read.
QStringList fileTags(const QString& path)
{
    return CVOpenMetaStore::tagsForPath(path).value_or(QStringList());
}

// A failed read gives a marker text, so it cannot pass for a file whose comment is empty.
QString fileComment(const QString& path)
{
    return platform::XdgFileAttributes::comment(path).value_or(QStringLiteral("<unreadable>"));
}

// Sets or clears the immutable flag, which refuses every attribute write, even root's.
bool setImmutable(const QString& path, bool immutable)
{
    // Read-only is enough for the flag calls, and it is needed: an immutable file cannot be opened
    // for writing, so the flag could never be cleared again.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    // The current flags are read first so that setting or clearing this one keeps the others.
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    // False covers a file that did not open, a file system without such flags and a process
    // without the right to set them; the test that locks files then skips.
    return done;
}

// A library of its own for each test, in the test's folder on this machine's disk (which keeps user
// attributes), with items whose files exist.
class TagExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        const QString folder = test::makeTemporaryFolder(QStringLiteral("tagexport"));
        outside = folder + QStringLiteral("/Outside");
        QDir().mkpath(outside);
        ASSERT_TRUE(manager.loadLibraryAtPath(folder + QStringLiteral("/Tagged/Tagged.cvlibrary")));
        // Skipping here leaves out the test body, but TearDown still runs and closes the library.
        if (!platform::ExtendedAttributes::isSupported(manager.libraryFolderPath()))
            GTEST_SKIP() << "the test folder's file system keeps no user extended attributes";
        // Both exports start off, so a test can build and save its library before it chooses the
        // moment the export begins.
        for (const QString& key : {CVOpenMetaManager::CVExportOpenMetaTagsKey, CVMetadataManager::CVExportTagsToSpotlightCommentsKey})
            tagDefaults().setBool(false, key);
        // With prefixing on and "&" as the prefix, the tag Work is written to a comment as
        // "&Work".
        tagDefaults().setBool(true, CVMetadataManager::CVPrefixExportedTagsKey);
        tagDefaults().setObject(QStringLiteral("&"), CVMetadataManager::CVExportedTagsPrefixKey);
    }
    void TearDown() override
    {
        // The flag has to go first: while it is set, the file can be neither changed nor deleted.
        for (const QString& path : immutableFiles)
            setImmutable(path, false);
        // The managers go while the library is still open, and the backups are waited for, so no
        // export work is left running when it closes.
        openMeta.reset();
        metadata.reset();
        CVOpenMetaStore::waitForBackups();
        manager.saveAndCloseLibrary();
        // Unmounted only after the library is closed. MNT_DETACH takes the mount out of the tree
        // even if something still holds a file on it open.
        for (const QString& path : mounts)
            EXPECT_EQ(::umount2(QFile::encodeName(path).constData(), MNT_DETACH), 0) << qPrintable(path) << ": " << strerror(errno);
        // Presenter and terminator are members of this test object, while the manager outlives it,
        // so its pointers must not stay behind.
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        // The keys are removed, not set to false, so that the next reader gets the registered
        // defaults again.
        for (const QString& key : {CVOpenMetaManager::CVExportOpenMetaTagsKey, CVMetadataManager::CVExportTagsToSpotlightCommentsKey,
                                   CVMetadataManager::CVPrefixExportedTagsKey, CVMetadataManager::CVExportedTagsPrefixKey})
            tagDefaults().removeObjectForKey(key);
    }

    platform::ManagedObjectContext* context() { return manager.managedObjectContext(); }

    CVItem* itemWithFile(const QString& name, int itemType = CVDocumentItemType)
    {
        const QString path = manager.libraryFolderPathForType(itemType) + u'/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        test::writeFile(path, "text");
        CVItem* item = CVItem::itemWithItemType(itemType, name, context());
        manager.library()->libraryGroup()->addItemsObject(item);
        return item;
    }
    // The library folder gets only a link record; the text lies in the Outside folder. The item's
    // absoluteFilename therefore differs from its libraryAbsoluteFilename, which marks it as a
    // file the export must leave alone.
    CVItem* linkedItemOutside(const QString& name)
    {
        const QString target = outside + u'/' + name;
        test::writeFile(target, "outside");
        const QString link = manager.libraryFolderPathForType(CVDocumentItemType) + u'/' + name;
        QDir().mkpath(QFileInfo(link).absolutePath());
        EXPECT_TRUE(platform::LinkRecord::writeLink(target, link));
        CVItem* item = CVItem::itemWithItemType(CVDocumentItemType, name, context());
        manager.library()->libraryGroup()->addItemsObject(item);
        return item;
    }
    CVTag* tag(const QString& name, const QList<CVItem*>& items)
    {
        CVTag* tag = CVTag::tagWithName(name, context());
        tag->addItems(items);
        return tag;
    }
    bool save()
    {
        // Pending changes are processed after the save, even a failed one, so the managers have
        // heard of them before a test waits on a queue. The result is that of the save alone.
        const bool saved = manager.saveLibrary();
        context()->processPendingChanges();
        return saved;
    }
    // The manager must exist by now. A failed assertion leaves only this helper, so the test goes
    // on and its later checks report too.
    void waitForOpenMeta() { ASSERT_TRUE(openMeta->operationQueue().waitUntilAllOperationsAreFinished()); }
    void waitForComments() { ASSERT_TRUE(metadata->operationQueue().waitUntilAllOperationsAreFinished()); }
    QVariant storeMetadata(const QString& key)
    {
        return manager.openPersistentStoreCoordinator()->metadataForPersistentStore(manager.persistentStore()).value(key);
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    QString outside;
    QStringList immutableFiles;
    QStringList mounts;
    // Held by pointer so that each test picks the moment a manager starts, before or after its
    // setting is turned on.
    std::unique_ptr<CVOpenMetaManager> openMeta;
    std::unique_ptr<CVMetadataManager> metadata;
};

TEST_F(TagExportTest, TurningTheExportOnExportsEveryItemOnceKeepingTagsOtherProgramsWrote)
{
    CVItem* report = itemWithFile(QStringLiteral("Report.txt"));
    CVItem* notes = itemWithFile(QStringLiteral("Notes.txt"));
    tag(QStringLiteral("Work"), {report, notes});
    tag(QStringLiteral("Home"), {notes});
    ASSERT_TRUE(save());
    // The file already carries "work" and "Travel". The library's "Work" equals the first apart
    // from case, so the export has nothing to add and both stay as they were.
    ASSERT_TRUE(CVOpenMetaStore::setTags({QStringLiteral("work"), QStringLiteral("Travel")}, report->absoluteFilename()));

    // Off: the manager exports nothing, however the tags change.
    openMeta = std::make_unique<CVOpenMetaManager>();
    tag(QStringLiteral("Ignored"), {notes});
    ASSERT_TRUE(save());
    waitForOpenMeta();
    EXPECT_EQ(fileTags(notes->absoluteFilename()), QStringList());

    // The handler takes shared ownership of the operation, so it is still there to check once the
    // queue has let go of it.
    std::shared_ptr<platform::Operation> announced;
    platform::NotificationCenter::defaultCenter().addObserver(
        this, CVOpenMetaLibraryUpdateOperation::CVOpenMetaUpdateLibraryOperationDidEndNotification, nullptr,
        [&](const platform::Notification& n) { announced = n.object ? static_cast<platform::Operation*>(n.object)->shared_from_this() : nullptr; });
    test::StandardErrorCapture log;
    // The manager already exists, so the change of the setting is what has to start the export of
    // the whole library.
    tagDefaults().setBool(true, CVOpenMetaManager::CVExportOpenMetaTagsKey);
    waitForOpenMeta();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    ASSERT_TRUE(announced);
    EXPECT_EQ(fileTags(report->absoluteFilename()), (QStringList{QStringLiteral("work"), QStringLiteral("Travel")}))
        << "Work is the file's work, without case";
    QStringList notesTags = fileTags(notes->absoluteFilename());
    // Sorted because the order in which the three tags were added is not part of the check.
    notesTags.sort();
    EXPECT_EQ(notesTags, (QStringList{QStringLiteral("Home"), QStringLiteral("Ignored"), QStringLiteral("Work")}));
    // This mark in the store's metadata is what lets a later start see that the library has been
    // exported.
    EXPECT_EQ(storeMetadata(CVOpenMetaLibraryUpdateOperation::CVOpenMetaUpdatedForLibraryMetadataKey), QVariant(true));
    EXPECT_TRUE(log.text().contains("Starting update of OpenMeta tags for"));
    EXPECT_TRUE(log.text().contains("Finished update of OpenMeta tags for"));
    // The same tags are expected under the desktop's keyword attribute, so one export serves both
    // readers.
    QStringList desktopTags = platform::XdgFileAttributes::keywords(notes->absoluteFilename()).value_or(QStringList());
    desktopTags.sort();
    EXPECT_EQ(desktopTags, notesTags);

    // A library exported once is not exported again at the next start.
    openMeta.reset();
    // The setting is still on, so only the mark in the store can keep this second manager from
    // queuing the export again.
    openMeta = std::make_unique<CVOpenMetaManager>();
    EXPECT_EQ(openMeta->operationQueue().operationCount(), 0);
}

TEST_F(TagExportTest, TagChangesReachTheFilesAsAdditionsAndRemovals)
{
    // With the setting on beforehand, the manager exports the library when it is made, and the
    // changes below start from files that are already tagged.
    tagDefaults().setBool(true, CVOpenMetaManager::CVExportOpenMetaTagsKey);
    CVItem* report = itemWithFile(QStringLiteral("Report.txt"));
    CVItem* notes = itemWithFile(QStringLiteral("Notes.txt"));
    CVTag* work = tag(QStringLiteral("Work"), {report, notes});
    CVTag* home = tag(QStringLiteral("Home"), {report});
    const QString cafe = QStringLiteral("Caf\u00e9");
    CVTag* cafeTag = tag(cafe, {report});
    ASSERT_TRUE(save());
    openMeta = std::make_unique<CVOpenMetaManager>();
    waitForOpenMeta();
    const QString reportFile = report->absoluteFilename();
    ASSERT_EQ(fileTags(reportFile).size(), 3);

    // A rename takes the old name off and appends the new one.
    work->setName(QStringLiteral("Job"));
    ASSERT_TRUE(save());
    waitForOpenMeta();
    // Checking the last entry shows that the new name was appended, not put in the old one's
    // place. The list now ends in "Job", with "Home" and "Café" before it.
    EXPECT_EQ(fileTags(reportFile).last(), QStringLiteral("Job"));
    EXPECT_FALSE(fileTags(reportFile).contains(QStringLiteral("Work")));
    EXPECT_TRUE(fileTags(reportFile).contains(QStringLiteral("Home")));

    // The library's composed "é" takes the file's decomposed one off.
    cafeTag->removeItems({report});
    ASSERT_TRUE(save());
    waitForOpenMeta();
    EXPECT_EQ(fileTags(reportFile), (QStringList{QStringLiteral("Home"), QStringLiteral("Job")}));

    // Added and taken out again before a save: the file ends without the name.
    CVTag* draft = tag(QStringLiteral("Draft"), {});
    draft->addItems({notes});
    // Processing here makes the addition and the removal two separate changes; without it they
    // could cancel out before anyone saw them.
    context()->processPendingChanges();
    draft->removeItems({notes});
    ASSERT_TRUE(save());
    waitForOpenMeta();
    EXPECT_FALSE(fileTags(notes->absoluteFilename()).contains(QStringLiteral("Draft")));

    // A deleted tag leaves the files of all its former items.
    context()->deleteObject(work);
    ASSERT_TRUE(save());
    waitForOpenMeta();
    EXPECT_EQ(fileTags(reportFile), QStringList{QStringLiteral("Home")});
    // Notes carried only the tag that was Work and then Job, so nothing is left on it.
    EXPECT_EQ(fileTags(notes->absoluteFilename()), QStringList());
    Q_UNUSED(home);

    // Off: changes stay inside the library.
    tagDefaults().setBool(false, CVOpenMetaManager::CVExportOpenMetaTagsKey);
    tag(QStringLiteral("Quiet"), {report});
    ASSERT_TRUE(save());
    // Waiting even though no job is expected makes sure that a stray one would have written before
    // the check.
    waitForOpenMeta();
    EXPECT_EQ(fileTags(reportFile), QStringList{QStringLiteral("Home")});
}

TEST_F(TagExportTest, AFileThatLostItsTagsGetsThemBackWhenItsDateIsNextSet)
{
    tagDefaults().setBool(true, CVOpenMetaManager::CVExportOpenMetaTagsKey);
    CVItem* report = itemWithFile(QStringLiteral("Report.txt"));
    tag(QStringLiteral("Work"), {report});
    ASSERT_TRUE(save());
    openMeta = std::make_unique<CVOpenMetaManager>();
    waitForOpenMeta();
    // A backup still being written could bring back the folder that is deleted next.
    CVOpenMetaStore::waitForBackups();
    const QString path = report->absoluteFilename();
    // Rewritten by another program that keeps no attributes and no backup of its own.
    QDir(CVOpenMetaStore::backupBaseFolderPath()).removeRecursively();
    // Removing the file before writing it gives a new file without the old attributes. With the
    // backups gone too, the tag can only come back from the library.
    QFile::remove(path);
    test::writeFile(path, "rewritten");
    ASSERT_EQ(fileTags(path), QStringList());
    platform::NotificationCenter::defaultCenter().postNotificationName(CVItem::CVItemDateModifiedDidChangeNotification, report);
    // Nothing is waited for: the tag has to be back on the file by the time the posting returns.
    EXPECT_EQ(fileTags(path), QStringList{QStringLiteral("Work")});
}

TEST_F(TagExportTest, FilesThatRefuseAttributesAndLinkedFilesOutsideTheLibraryAreSkippedWithOneLineEach)
{
    QList<CVItem*> locked;
    for (const QString& name : {QStringLiteral("A.txt"), QStringLiteral("B.txt")})
        locked << itemWithFile(name);
    CVItem* linked = linkedItemOutside(QStringLiteral("Linked.txt"));
    CVItem* plain = itemWithFile(QStringLiteral("Plain.txt"));
    tag(QStringLiteral("Work"), {locked[0], locked[1], linked, plain});
    ASSERT_TRUE(save());
    // Locked only after the save, when the files are already in place. Each path is noted once its
    // flag is set, so TearDown unlocks those files even if a later one makes the test skip.
    for (CVItem* item : locked) {
        if (!setImmutable(item->absoluteFilename(), true))
            GTEST_SKIP() << "this file system cannot make a file immutable";
        immutableFiles << item->absoluteFilename();
    }
    // If both names were equal, the item would count as a file inside the library and the skip of
    // linked files would go unchecked.
    ASSERT_NE(linked->absoluteFilename(), linked->libraryAbsoluteFilename());

    test::StandardErrorCapture log;
    tagDefaults().setBool(true, CVOpenMetaManager::CVExportOpenMetaTagsKey);
    openMeta = std::make_unique<CVOpenMetaManager>();
    waitForOpenMeta();
    const QString text = QString::fromUtf8(log.text());
    // Four items share the tag: two are locked, one is linked and one is plain. That gives one
    // line counting 2, one counting 1, and a single file written.
    EXPECT_EQ(text.count(QStringLiteral("skipped 2 read-only file(s)")), 1) << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("skipped 1 linked file(s) outside the library")), 1) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("Error updated tags"))) << qPrintable(text);
    EXPECT_EQ(fileTags(plain->absoluteFilename()), QStringList{QStringLiteral("Work")});
    // The "?" stands for a failed read, so a file whose attributes cannot be listed does not pass
    // as one without any.
    EXPECT_EQ(platform::ExtendedAttributes::names(linked->absoluteFilename()).value_or(QStringList{QStringLiteral("?")}),
              QStringList()) << "the user's own file stays untouched";

    // The comments follow the same rules.
    tagDefaults().setBool(true, CVMetadataManager::CVExportTagsToSpotlightCommentsKey);
    metadata = std::make_unique<CVMetadataManager>();
    // The setting was already on when this manager was made, so no change of it starts a job and
    // the update is asked for directly.
    metadata->updateAllItems();
    waitForComments();
    // The capture keeps growing, so the part already checked is cut off and the counts cover the
    // comment job alone.
    const QString again = QString::fromUtf8(log.text()).mid(text.size());
    EXPECT_EQ(again.count(QStringLiteral("CVMetadataUpdateOperation: skipped 2 read-only file(s)")), 1) << qPrintable(again);
    EXPECT_EQ(again.count(QStringLiteral("skipped 1 linked file(s) outside the library")), 1) << qPrintable(again);
    EXPECT_EQ(fileComment(plain->absoluteFilename()), QStringLiteral("&Work"));
}

TEST_F(TagExportTest, FilesOnAFileSystemWithoutAttributesAreSkippedWithOneLineAndNotRetried)
{
    // ramfs keeps no user attributes; it stands in for a memory card or a share that refuses them. It takes
    // the place of the library's sounds folder.
    const QString bare = manager.libraryFolderPathForType(CVSoundItemType);
    QDir().mkpath(bare);
    // Mounted before the sound files are written, or the mount would hide them. Mounting needs
    // rights that an ordinary user lacks, hence the skip.
    if (::mount("none", QFile::encodeName(bare).constData(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "this machine does not let the test mount a file system without attributes: " << strerror(errno);
    // Noted at once, so that TearDown unmounts the folder even when the next check skips the test.
    mounts << bare;
    if (platform::ExtendedAttributes::isSupported(bare))
        GTEST_SKIP() << "ramfs keeps user attributes here";
    QList<CVItem*> bareItems;
    for (const QString& name : {QStringLiteral("One.wav"), QStringLiteral("Two.wav"), QStringLiteral("Three.wav")})
        bareItems << itemWithFile(name, CVSoundItemType);
    // Proves that the sound files lie on the mounted file system; elsewhere they would simply be
    // tagged and no line would appear.
    ASSERT_TRUE(bareItems[0]->absoluteFilename().startsWith(bare + u'/')) << qPrintable(bareItems[0]->absoluteFilename());
    CVItem* plain = itemWithFile(QStringLiteral("Plain.txt"));
    CVTag* work = tag(QStringLiteral("Work"), {bareItems[0], bareItems[1], bareItems[2], plain});
    ASSERT_TRUE(save());

    test::StandardErrorCapture log;
    tagDefaults().setBool(true, CVOpenMetaManager::CVExportOpenMetaTagsKey);
    tagDefaults().setBool(true, CVMetadataManager::CVExportTagsToSpotlightCommentsKey);
    openMeta = std::make_unique<CVOpenMetaManager>();
    metadata = std::make_unique<CVMetadataManager>();
    metadata->updateAllItems();
    waitForOpenMeta();
    waitForComments();
    const QString text = QString::fromUtf8(log.text());
    // Both exports end their line with the same words, so the operation's name in front tells
    // which of them wrote it.
    const QString line = QStringLiteral("skipped 3 file(s) on a file system without extended attributes");
    EXPECT_EQ(text.count(QStringLiteral("CVOpenMetaLibraryUpdateOperation: ") + line), 1) << qPrintable(text);
    EXPECT_EQ(text.count(QStringLiteral("CVMetadataUpdateOperation: ") + line), 1) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("Error updated tags"))) << qPrintable(text);
    EXPECT_EQ(fileTags(plain->absoluteFilename()), QStringList{QStringLiteral("Work")}) << "the other files are written";
    EXPECT_EQ(fileComment(plain->absoluteFilename()), QStringLiteral("&Work"));
    // Three of the four files were skipped, yet the library still counts as exported; otherwise
    // each start would try them again.
    EXPECT_EQ(storeMetadata(CVOpenMetaLibraryUpdateOperation::CVOpenMetaUpdatedForLibraryMetadataKey), QVariant(true))
        << "skipped files do not keep the export from finishing";

    // A later change to the same files is one more job with one more line, not a loop of retries.
    work->setName(QStringLiteral("Job"));
    ASSERT_TRUE(save());
    waitForOpenMeta();
    waitForComments();
    const QString again = QString::fromUtf8(log.text()).mid(text.size());
    EXPECT_EQ(again.count(QStringLiteral("CVOpenMetaUpdateOperation: ") + line), 1) << qPrintable(again);
    EXPECT_EQ(again.count(QStringLiteral("CVMetadataUpdateOperation: ") + line), 1) << qPrintable(again);
    // An empty queue after the wait shows that the skipped files did not put a new job in line.
    EXPECT_EQ(openMeta->operationQueue().operationCount(), 0);
    EXPECT_EQ(fileTags(plain->absoluteFilename()), QStringList{QStringLiteral("Job")});
}

TEST_F(TagExportTest, TagCommentsFollowTheTagsAndTheSettingsAndKeepTheUsersText)
{
    CVItem* report = itemWithFile(QStringLiteral("Report.txt"));
    CVItem* untagged = itemWithFile(QStringLiteral("Untagged.txt"));
    CVItem* annotated = itemWithFile(QStringLiteral("Annotated.txt"));
    tag(QStringLiteral("Work"), {report, annotated});
    tag(QStringLiteral("Home Office"), {report});
    ASSERT_TRUE(save());
    // Written before the export starts, so this file enters it with a comment of the user's own.
    ASSERT_TRUE(platform::XdgFileAttributes::setComment(annotated->absoluteFilename(), QStringLiteral("call Ann back")));

    metadata = std::make_unique<CVMetadataManager>();
    EXPECT_FALSE(metadata->isExporting());
    tagDefaults().setBool(true, CVMetadataManager::CVExportTagsToSpotlightCommentsKey);
    waitForComments();
    // The space in "Home Office" becomes an underscore, which keeps each tag a single word. The
    // names come in alphabetical order, although Work was tagged first.
    EXPECT_EQ(fileComment(report->absoluteFilename()), QStringLiteral("&Home_Office &Work"));
    EXPECT_EQ(fileComment(untagged->absoluteFilename()), QString());
    const QString annotatedComment = fileComment(annotated->absoluteFilename());
    // Where the user has text, it stays in front and the tags go between markers, without the "&".
    // The markers are what allow the next check to get the user's text back alone.
    EXPECT_EQ(annotatedComment, QStringLiteral("call Ann back ###begin_tags###@Work@###end_tags###"));
    EXPECT_EQ(CVExtensions::commentsFromSpotlightComments(annotatedComment), QStringLiteral("call Ann back"));

    // A changed prefix rewrites every comment; with prefixing off the program still knows its own text.
    tagDefaults().setBool(false, CVMetadataManager::CVPrefixExportedTagsKey);
    waitForComments();
    EXPECT_EQ(fileComment(report->absoluteFilename()), QStringLiteral("Home_Office Work"));
    CVTag* travel = tag(QStringLiteral("Travel"), {report});
    ASSERT_TRUE(save());
    waitForComments();
    // Travel goes between the other two by name, so the whole comment is built anew and not
    // appended to.
    EXPECT_EQ(fileComment(report->absoluteFilename()), QStringLiteral("Home_Office Travel Work"));

    // A renamed tag rewrites its items' comments.
    travel->setName(QStringLiteral("Trips"));
    ASSERT_TRUE(save());
    waitForComments();
    EXPECT_EQ(fileComment(report->absoluteFilename()), QStringLiteral("Home_Office Trips Work"));

    // Off: nothing more is written, and what was written stays.
    tagDefaults().setBool(false, CVMetadataManager::CVExportTagsToSpotlightCommentsKey);
    // The manager follows the setting at once, with no wait in between.
    EXPECT_FALSE(metadata->isExporting());
    tag(QStringLiteral("Later"), {report});
    ASSERT_TRUE(save());
    waitForComments();
    EXPECT_EQ(fileComment(report->absoluteFilename()), QStringLiteral("Home_Office Trips Work"));
}

TEST_F(TagExportTest, ACommentJobCancelledWhileReadingWritesNothing)
{
    CVItem* report = itemWithFile(QStringLiteral("Report.txt"));
    tag(QStringLiteral("Work"), {report});
    ASSERT_TRUE(save());
    auto job = CVMetadataUpdateOperation::metadataUpdateOperation({report->objectID()});
    // Cancelled before it is queued, so the outcome does not hang on how far the job gets.
    job->cancel();
    platform::OperationQueue queue;
    queue.addOperation(job);
    // A cancelled job still has to finish, or the queue would never drain and this wait would
    // fail.
    ASSERT_TRUE(queue.waitUntilAllOperationsAreFinished());
    EXPECT_EQ(job->writtenFileCount(), 0);
    EXPECT_EQ(fileComment(report->absoluteFilename()), QString());
}

} // namespace
