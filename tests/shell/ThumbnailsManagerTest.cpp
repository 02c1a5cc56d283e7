/*
 * Exercises the thumbnail cache against a real library in a temporary folder, from an icon request
 * through rendering and the pending table to the store file and the web icon files. The fixture
 * opens the library, gives its manager scripted alerts and makes items with or without a file;
 * tests wait for the cache to go idle before they look into the store through a connection of
 * their own. The cache, the library manager and the user defaults are shared by the process, so a
 * test has to close its library and put back what it set.
 */
#include "shell/CVThumbnailsManager.h"

#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/OperationQueue.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/LinkRecord.h"
#include "platform/store/ManagedObjectContext.h"
#include "content/QuickLookPlugIn/CVQuickLookPreviewOperation.h"
#include "platform/desktop/ThumbnailService.h"
#include "platform/web/WebArchive.h"
#include "shell/CVActivityView.h"
#include "shell/CVGenerateThumbnailOperation.h"
#include "shell/CVItemViewing.h"
#include "shell/CVGenerateWebThumbnailsJob.h"
#include "shell/CVThumbnailsCacheStore.h"
#include "shell/CVWebThumbnailsActivityItemView.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/control/ProgressIndicator.h"
#include "model/CVLibraryObject.h"

#include "tests/framework/LoopbackHttpServer.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"
#include "platform/desktop/PictureDecoderProcess.h"
#include "platform/desktop/ThumbnailService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPointer>

namespace {

// The cache acts on a write to these settings before the write returns: turning web thumbnails on
// announces a job at once, which the bookmark test relies on.
platform::UserDefaults& thumbnailDefaults()
{
    return platform::UserDefaults::standardUserDefaults();
}

// A library open with item thumbnails on, taken up by the one thumbnail cache of the process.
class ThumbnailsManagerTest : public ::testing::Test {
protected:
    // The alert presenter and the terminator go in before the library is loaded, so that loading
    // already uses them. The two settings are also written before open(), which keeps web
    // thumbnails off until a test turns them on and has a job started for it.
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        outside = test::makeTemporaryFolder(QStringLiteral("outside"));
        libraryPath = root + QStringLiteral("/Pictures/Pictures.cvlibrary");
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        thumbnailDefaults().setBool(true, CVThumbnailsManager::GenerateItemThumbnailsKey);
        thumbnailDefaults().setBool(false, CVThumbnailsManager::GenerateWebThumbnailsKey);
        open();
    }
    // The library is closed while the presenter and the terminator are still in place. The manager
    // outlives the fixture and holds the addresses of two of its members, so both are cleared
    // before those members are destroyed.
    void TearDown() override
    {
        close();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        thumbnailDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
        thumbnailDefaults().removeObjectForKey(CVThumbnailsManager::GenerateItemThumbnailsKey);
        thumbnailDefaults().removeObjectForKey(CVThumbnailsManager::GenerateWebThumbnailsKey);
    }

    // Also called by tests to reopen the library after close(). It has to stay void, because the
    // ASSERT macros return from the function they stand in.
    void open()
    {
        ASSERT_TRUE(manager.loadLibraryAtPath(libraryPath));
        cache = CVThumbnailsManager::sharedManager();
        // Made once per process: each test's library is taken up as after a switch.
        cache->activeLibraryWillSwitch();
        cache->activeLibraryDidSwitch();
        // The store file is there as soon as the library is taken up, before anything has been
        // saved to it, so storeHolds() and storeCount() have a file to open.
        ASSERT_TRUE(QFileInfo::exists(cache->cacheFilePath()));
    }
    // The cache is told first, while the library is still open. A reopen calls
    // activeLibraryWillSwitch() a second time from open(), so that call has to bear being made
    // twice in a row.
    void close()
    {
        cache->activeLibraryWillSwitch();
        manager.saveAndCloseLibrary();
    }

    platform::ManagedObjectContext* context() { return manager.managedObjectContext(); }

    // Writes the picture into the folder of the item's kind before the item is made, so the file
    // is there at the first request for an icon. One flat colour survives scaling, which lets
    // tests check a single pixel in the middle.
    CVItem* pictureItem(const QString& name, const QColor& colour, int itemType = CVImageItemType)
    {
        const QString path = QDir(manager.libraryFolderPathForType(itemType)).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage picture(240, 160, QImage::Format_RGB32);
        picture.fill(colour);
        EXPECT_TRUE(picture.save(path, "PNG"));
        return addItem(itemType, name);
    }
    // Makes an item without touching the disk; a test that needs the file writes it itself.
    // Pending changes are processed here so that the insertion has been dealt with before the
    // caller goes on.
    CVItem* addItem(int itemType, const QString& name)
    {
        CVItem* item = CVItem::itemWithItemType(itemType, name, context());
        manager.library()->libraryGroup()->addItemsObject(item);
        context()->processPendingChanges();
        return item;
    }
    // A ready picture to hand to saveIcon(), for tests of storing and lookup that need no
    // renderer.
    static QImage card(const QColor& colour)
    {
        QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
        image.fill(colour);
        return image;
    }
    // What the store file holds for the item, read through a connection of the test's own.
    bool storeHolds(const CVItem* item)
    {
        // Answers false for a store that cannot be opened as well as for a missing entry. An icon
        // still waiting to be written is not seen here, so callers wait for the cache to go idle
        // first. Unlike a lookup through the cache, this does not count as a read of the entry.
        CVThumbnailsCacheStore store;
        return store.open(cache->cacheFilePath()) && store.hasThumbnailForIdentifier(item->identifier());
    }
    qint64 storeCount()
    {
        // Answers -1 when the store cannot be opened, which keeps that apart from an empty store.
        CVThumbnailsCacheStore store;
        return store.open(cache->cacheFilePath()) ? store.count() : -1;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    // Lent to the manager by address in SetUp() and taken back in TearDown().
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
    // The shared cache, not owned; set by open(), so it is null until the library has loaded.
    CVThumbnailsManager* cache = nullptr;
    QString root;
    // A folder apart from the library's, for the file that a linked item points to.
    QString outside;
    QString libraryPath;
};

} // namespace

TEST_F(ThumbnailsManagerTest, ANewThumbnailShowsFromThePendingTableThenFromTheStore)
{
    CVItem* item = pictureItem(QStringLiteral("Green.png"), QColor(30, 170, 60));
    // A lookup by itself finds nothing, which shows that the picture seen further down comes from
    // the request made next.
    EXPECT_TRUE(cache->cachedIconImageForItem(item).isNull());
    // Asking for the icon queues one thumbnail, rendered off the main thread.
    item->iconImage();
    // The attempt is marked as soon as the icon is asked for, without waiting for the rendering.
    EXPECT_TRUE(item->attemptedToGenerateThumbnail());
    ASSERT_TRUE(test::runUntil([&] { return !cache->cachedIconImageForItem(item).isNull(); }, 30000));
    const QImage shown = cache->cachedIconImageForItem(item);
    // The file is 240 by 160, so both sides must have been scaled down to pass.
    EXPECT_LE(shown.width(), 128);
    EXPECT_LE(shown.height(), 128);
    EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(30, 170, 60));
    EXPECT_EQ(QColor(item->iconImage().pixel(shown.width() / 2, shown.height() / 2)), QColor(30, 170, 60))
        << "the item's icon is its thumbnail";

    // Waits for the write to the store. Before that the picture can come from the pending table,
    // and the checks below could not tell the two sources apart.
    ASSERT_TRUE(cache->waitUntilIdle());
    EXPECT_FALSE(cache->hasPendingRecordForItem(item)) << "once stored, the store serves it";
    EXPECT_TRUE(storeHolds(item));
    const QImage stored = cache->cachedIconImageForItem(item);
    EXPECT_EQ(stored.size(), shown.size());
    EXPECT_EQ(QColor(stored.pixel(shown.width() / 2, shown.height() / 2)), QColor(30, 170, 60));
    EXPECT_TRUE(cache->hasCachedIconForItem(item));
}

TEST_F(ThumbnailsManagerTest, AChangedFileDropsItsThumbnailAndEncryptedItemsGetNone)
{
    CVItem* item = pictureItem(QStringLiteral("Blue.png"), QColor(20, 60, 200));
    CVItem* other = pictureItem(QStringLiteral("Red.png"), Qt::red);
    // Icons are handed in directly, so the entries exist without any rendering. The second
    // argument says whether the icon is a web thumbnail.
    cache->saveIcon(card(Qt::blue), false, item);
    cache->saveIcon(card(Qt::red), false, other);
    ASSERT_TRUE(cache->waitUntilIdle());
    ASSERT_TRUE(storeHolds(item));
    ASSERT_TRUE(storeHolds(other));

    // A date change the program makes itself moves with the entry: it stays valid.
    item->setDateModified(item->dateModified().addSecs(-60));
    // The new date has to reach the store's entry too, or the lookup that follows would compare it
    // with the old one and find the entry stale.
    ASSERT_TRUE(cache->waitUntilIdle());
    EXPECT_FALSE(cache->cachedIconImageForItem(item).isNull());

    // An entry made when the file had another date is stale: nothing is answered, and it goes from the
    // store at the next write.
    {
        // Changes the entry behind the cache's back through a second connection. The block commits
        // and closes it before the cache reads again. The date, 1000 seconds after the start of
        // 1970, cannot match that of a file written a moment ago.
        CVThumbnailsCacheStore store;
        ASSERT_TRUE(store.open(cache->cacheFilePath()));
        ASSERT_TRUE(store.begin());
        ASSERT_TRUE(store.setFileModificationDate(other->identifier(), QDateTime::fromSecsSinceEpoch(1000)));
        ASSERT_TRUE(store.commit());
    }
    // Turning thumbnails off and on again starts the reading side afresh.
    thumbnailDefaults().setBool(false, CVThumbnailsManager::GenerateItemThumbnailsKey);
    thumbnailDefaults().setBool(true, CVThumbnailsManager::GenerateItemThumbnailsKey);
    // This lookup is what finds the entry stale. Its removal is a write that follows later, hence
    // the wait before the store is checked.
    EXPECT_TRUE(cache->cachedIconImageForItem(other).isNull());
    ASSERT_TRUE(cache->waitUntilIdle());
    EXPECT_FALSE(storeHolds(other));
    EXPECT_TRUE(storeHolds(item));

    // An encrypted item gets nothing, even with an entry, and asks for nothing.
    ASSERT_FALSE(cache->cachedIconImageForItem(item).isNull());
    // The item still has a valid entry, as the line above makes sure, so the empty answer that
    // follows can come from nothing but the encryption.
    item->setIsEncrypted(true);
    EXPECT_TRUE(cache->cachedIconImageForItem(item).isNull());
    EXPECT_FALSE(cache->hasCachedIconForItem(item));
    cache->generateNewThumbnailForItem(item);
    EXPECT_EQ(cache->quickLookQueue().operationCount(), 0);
    // Even a finished icon handed in from outside is turned away, so no picture of an encrypted
    // item gets as far as the pending table.
    cache->saveIcon(card(Qt::blue), false, item);
    EXPECT_FALSE(cache->hasPendingRecordForItem(item));
}

TEST_F(ThumbnailsManagerTest, TheStoreKeepsTheMostRecentlyRead400)
{
    // One item more than the store may hold: the first MaximumEntries get an icon now, and the
    // last is kept back to push one out later.
    QList<CVItem*> items;
    for (int i = 0; i < CVThumbnailsCacheStore::MaximumEntries + 1; ++i)
        items << addItem(CVDocumentItemType, QStringLiteral("Item %1.txt").arg(i));
    // The red value wraps at 256 because a colour channel ends at 255, so item 256 has the same
    // colour as item 0. That does no harm, as the colours are not compared here.
    for (int i = 0; i < CVThumbnailsCacheStore::MaximumEntries; ++i)
        cache->saveIcon(card(QColor(i % 256, 0, 0)), false, items[i]);
    ASSERT_TRUE(cache->waitUntilIdle());
    ASSERT_EQ(storeCount(), CVThumbnailsCacheStore::MaximumEntries);
    // Every entry but the first is read (the first keeps no last-access date), the second one first.
    for (int i = 1; i < CVThumbnailsCacheStore::MaximumEntries; ++i)
        ASSERT_FALSE(cache->cachedIconImageForItem(items[i]).isNull()) << i;
    // Lets the cache finish its work on the reads, since the order in which they happened decides
    // which entry the next save pushes out.
    ASSERT_TRUE(cache->waitUntilIdle());
    // The icons were saved directly, so the mark is set by hand. Otherwise the check below that
    // eviction clears it would pass without anything having been cleared.
    items[0]->setAttemptedToGenerateThumbnail(true);

    // One more: the never-read entry goes, not the one just stored (which has no date either).
    CVItem* newest = items.last();
    cache->saveIcon(card(Qt::green), false, newest);
    ASSERT_TRUE(cache->waitUntilIdle());
    EXPECT_EQ(storeCount(), CVThumbnailsCacheStore::MaximumEntries);
    EXPECT_FALSE(storeHolds(items[0]));
    EXPECT_TRUE(storeHolds(newest));
    // Asked of the store and not of the cache, because a lookup through the cache would count as a
    // read and move this entry from the end of the line to the front.
    EXPECT_TRUE(storeHolds(items[1]));
    EXPECT_FALSE(items[0]->attemptedToGenerateThumbnail()) << "it asks again the next time it is shown";
    EXPECT_TRUE(cache->cachedIconImageForItem(items[0]).isNull());
    // This read gives the newest entry an access date as well. From here on items[1], read first
    // in the loop above, is the one least recently read.
    EXPECT_FALSE(cache->cachedIconImageForItem(newest).isNull());

    // With the oldest read entry next in line, another one takes its place.
    CVItem* another = addItem(CVDocumentItemType, QStringLiteral("Another.txt"));
    cache->saveIcon(card(Qt::green), false, another);
    ASSERT_TRUE(cache->waitUntilIdle());
    EXPECT_EQ(storeCount(), CVThumbnailsCacheStore::MaximumEntries);
    EXPECT_FALSE(storeHolds(items[1])) << "the least recently read";
    EXPECT_TRUE(storeHolds(another));
}

TEST_F(ThumbnailsManagerTest, WebIconsOutliveTheStoreAndShowAfterAReopen)
{
    // Turned on before the bookmark is made, because web icons are shown only while this setting
    // is on.
    thumbnailDefaults().setBool(true, CVThumbnailsManager::GenerateWebThumbnailsKey);
    // A bookmark nobody can load, so the library's own web thumbnails job skips it.
    CVItem* bookmark = CVItem::bookmarkItemWithName(QStringLiteral("Nowhere"), QUrl(QStringLiteral("http://127.0.0.1:9/")), nullptr);
    ASSERT_TRUE(bookmark);
    context()->processPendingChanges();
    // The item object belongs to the context that close() does away with, so the identifier is
    // what finds the bookmark again after the reopen.
    const QString identifier = bookmark->identifier();
    cache->saveIcon(card(QColor(200, 120, 40)), true, bookmark);
    const QString iconFile = cache->webIconFilePathForItem(bookmark);
    // Checked before waiting: the web icon file is written by saveIcon() itself, while the entry
    // in the store follows later.
    EXPECT_TRUE(QFileInfo::exists(iconFile));
    EXPECT_EQ(QFileInfo(iconFile).fileName(), identifier + QStringLiteral(".tiff"));
    ASSERT_TRUE(cache->waitUntilIdle());
    // Without a save the bookmark would not be in the library when it is opened again.
    ASSERT_TRUE(manager.saveLibrary());

    // With web thumbnails off, a web thumbnail waiting to be stored is neither shown nor counted as cached.
    CVItem* other = CVItem::bookmarkItemWithName(QStringLiteral("Other"), QUrl(QStringLiteral("http://127.0.0.1:9/other")), nullptr);
    context()->processPendingChanges();
    thumbnailDefaults().setBool(false, CVThumbnailsManager::GenerateWebThumbnailsKey);
    // Holding the queue back keeps the record in the pending table, where the next three checks
    // need it. The queue has to run again before waitUntilIdle(), as the record cannot be stored
    // while it is held.
    cache->saveQueue().setSuspended(true);
    cache->saveIcon(card(Qt::black), true, other);
    EXPECT_TRUE(cache->hasPendingRecordForItem(other));
    EXPECT_TRUE(cache->cachedIconImageForItem(other).isNull());
    EXPECT_FALSE(cache->hasCachedIconForItem(other));
    cache->saveQueue().setSuspended(false);
    ASSERT_TRUE(cache->waitUntilIdle());
    thumbnailDefaults().setBool(true, CVThumbnailsManager::GenerateWebThumbnailsKey);
    ASSERT_TRUE(cache->waitUntilIdle());

    // The path is taken before closing, while the cache still has the library it belongs to.
    const QString store = cache->cacheFilePath();
    close();
    EXPECT_FALSE(QFileInfo::exists(store)) << "the store lasts as long as the library stays open";
    EXPECT_TRUE(QFileInfo::exists(iconFile)) << "web icons stay";

    open();
    // Looked up anew in the context of the reopened library; the earlier pointer must not be used
    // after close().
    bookmark = dynamic_cast<CVItem*>(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Item"), context(), identifier));
    ASSERT_TRUE(bookmark);
    EXPECT_TRUE(cache->hasCachedIconForItem(bookmark));
    const QImage shown = cache->cachedIconImageForItem(bookmark);
    ASSERT_FALSE(shown.isNull()) << "shown from its file at the first request";
    EXPECT_EQ(QColor(shown.pixel(10, 10)), QColor(200, 120, 40));
    ASSERT_TRUE(cache->waitUntilIdle());
}

TEST_F(ThumbnailsManagerTest, ALinkedItemsThumbnailCarriesTheAliasBadge)
{
    // The same picture, once copied in and once linked from outside.
    CVItem* copied = pictureItem(QStringLiteral("Copied.png"), QColor(240, 240, 240));
    // The copy outside and the link record inside the library share one name, and the record is
    // written before the item is added, so the item finds a link where its file should be.
    const QString target = outside + QStringLiteral("/Linked.png");
    ASSERT_TRUE(QFile::copy(copied->absoluteFilename(), target));
    ASSERT_TRUE(platform::LinkRecord::writeLink(
        target, QDir(manager.libraryFolderPathForType(CVImageItemType)).filePath(QStringLiteral("Linked.png"))));
    CVItem* linked = addItem(CVImageItemType, QStringLiteral("Linked.png"));
    // If both items were of the same sort, the comparison of their icons would say nothing about
    // the badge.
    ASSERT_TRUE(linked->isAlias());
    ASSERT_FALSE(copied->isAlias());
    cache->generateNewThumbnailForItem(copied);
    cache->generateNewThumbnailForItem(linked);
    ASSERT_TRUE(cache->waitUntilIdle());
    const QImage plain = cache->cachedIconImageForItem(copied);
    const QImage badged = cache->cachedIconImageForItem(linked);
    ASSERT_FALSE(plain.isNull());
    ASSERT_FALSE(badged.isNull());
    // The badged icon is the plain one centred in a square with the badge drawn over it.
    const int side = std::max(plain.width(), plain.height());
    ASSERT_EQ(badged.size(), QSize(side, side));
    // Rebuilds what the icon would be without its badge. A plain icon of 128 by 85, for example,
    // gives a side of 128 and is drawn at x 0 and y 21, since (128 - 85) / 2 is cut down to 21.
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.drawImage((side - plain.width()) / 2, (side - plain.height()) / 2, plain);
    }
    // Both pictures are brought to the same format, so that equal pixels also compare as equal.
    const QImage converted = badged.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int differing = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            if (converted.pixel(x, y) != square.pixel(x, y))
                ++differing;
    // Asks for more than a handful of pixels, so that a stray rounding difference is not taken for
    // a badge.
    EXPECT_GT(differing, 20);
}

TEST_F(ThumbnailsManagerTest, AFileNoRendererTakesGetsNothingAndIsNotAskedAgain)
{
    CVItem* item = addItem(CVDocumentItemType, QStringLiteral("Data.unknownkind"));
    // The file does exist and has contents, so the missing thumbnail is due to its kind and not to
    // an absent file.
    test::writeFile(item->absoluteFilename(), QByteArray(64, '\x01'));
    item->iconImage();
    ASSERT_TRUE(cache->waitUntilIdle());
    EXPECT_TRUE(cache->cachedIconImageForItem(item).isNull());
    // The second request must queue nothing. The count is read straight after it, with no turn of
    // the event loop in between.
    item->iconImage();
    EXPECT_EQ(cache->quickLookQueue().operationCount(), 0) << "the attempt is remembered";
}

namespace {

// A note package: a red picture above a few lines of text.
void writeNote(const QString& note)
{
    // A note is a folder, which has to be there before the picture and the text can be written
    // into it.
    QDir().mkpath(note);
    QImage picture(200, 150, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(note + QStringLiteral("/red.png"), "PNG");
    // The text names red.png, so the picture has to be saved under that name beside it. RTF
    // measures in twentieths of a point: a width of 4000 and a height of 3000 make 200 by 150
    // points, one point for each pixel of the picture.
    test::writeFile(note + QStringLiteral("/TXT.rtf"),
                    "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 Trip plans\\par\n"
                    "{{\\NeXTGraphic red.png \\width4000 \\height3000\n}\\'ac}\\par\n"
                    "Day 1: a walk along the river.\\par\n}");
}

// Counts clearly red pixels, each comparison adding 0 or 1. Pure red (255, 0, 0) counts, while an
// edge pixel blended half with white, about (255, 128, 128), does not, so smoothing at the
// picture's edges cannot raise the count.
int redPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            count += colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
        }
    return count;
}

} // namespace

// A note's thumbnail is its first page as the note generator draws it, with the "NOTE" badge, made in a
// process of the generator's own and cached like any other; a note the generator cannot picture, an
// encrypted note and a copy decrypted for viewing get none.
TEST_F(ThumbnailsManagerTest, ANoteGetsItsFirstPageFromTheNoteGenerator)
{
    // The path is shared by the process and stays set, so this test puts it back to the same
    // program after trying one that does not exist.
    CVQuickLookPreviewOperation::setNoteGeneratorPath(QString::fromLocal8Bit(test::testProgramPath("corvale-quicklook")));
    writeNote(QDir(manager.libraryFolderPathForType(CVNoteItemType)).filePath(QStringLiteral("Trip.cvnote")));
    CVItem* note = addItem(CVNoteItemType, QStringLiteral("Trip.cvnote"));
    note->iconImage();
    ASSERT_TRUE(test::runUntil([&] { return !cache->cachedIconImageForItem(note).isNull(); }, 60000));
    const QImage icon = cache->cachedIconImageForItem(note);
    // A page taller than it is wide is limited by its height, which therefore comes out at the
    // full 128 while the width stays below it.
    EXPECT_EQ(icon.height(), 128);
    EXPECT_LT(icon.width(), 110) << "a portrait page";
    EXPECT_GT(redPixels(icon), 100) << "the note's picture";
    // The badge: dark letters at the bottom centre of the page, below the picture.
    int dark = 0;
    // For an icon 128 high these are rows 112 to 123, and the columns are the 24 around the
    // middle, 288 pixels in all. The limit on alpha leaves out transparent pixels, and the limit
    // on grey leaves out the paper.
    for (int y = icon.height() - 16; y < icon.height() - 4; ++y)
        for (int x = icon.width() / 2 - 12; x < icon.width() / 2 + 12; ++x)
            dark += qAlpha(icon.pixel(x, y)) > 200 && qGray(icon.pixel(x, y)) < 180;
    EXPECT_GT(dark, 5);
    ASSERT_TRUE(cache->waitUntilIdle());
    EXPECT_TRUE(storeHolds(note));

    // The same program, asked the same way, for what must not or cannot be pictured.
    const QString folder = test::makeTemporaryFolder(QStringLiteral("notes"));
    // Written like any other note, with readable contents, so a refusal has to come from what the
    // file is called and not from a failure to read it.
    writeNote(folder + QStringLiteral("/Secret.cvencryptnote"));
    const QString viewing = CVItemViewing::viewingFolder();
    QDir().mkpath(viewing);
    writeNote(viewing + QStringLiteral("/Diary.cvnote"));
    EXPECT_TRUE(CVGenerateThumbnailOperation::noteThumbnailForFile(folder + QStringLiteral("/Secret.cvencryptnote"), 128).isNull());
    // This note has an ordinary name; what rules it out is the folder it lies in. It is asked for
    // through the thumbnail service, so that route is covered besides the direct call.
    EXPECT_TRUE(platform::ThumbnailService::shared().thumbnailForFile(viewing + QStringLiteral("/Diary.cvnote")).isNull());
    QDir(viewing + QStringLiteral("/Diary.cvnote")).removeRecursively();
    CVQuickLookPreviewOperation::setNoteGeneratorPath(QStringLiteral("/nonexistent/corvale-quicklook"));
    // The same note was pictured above, so the generator's path is all that differs: a program
    // that cannot be started gives no picture.
    EXPECT_TRUE(CVGenerateThumbnailOperation::noteThumbnailForFile(note->absoluteFilename(), 128).isNull());
    CVQuickLookPreviewOperation::setNoteGeneratorPath(QString::fromLocal8Bit(test::testProgramPath("corvale-quicklook")));
}

// Pictures that make the decoder program crash, hang or answer a huge picture, queued among good ones: they
// get nothing and a log line each, the good ones their thumbnails, and the queue empties.
TEST_F(ThumbnailsManagerTest, PicturesThatBreakTheDecoderCostOnlyTheirOwnThumbnails)
{
    // The decoder program with its faults, a short limit for the hang, and not the desktop's thumbnailers,
    // which would picture these files after it; all put back however the test ends.
    struct Faults {
        // The environment is set before any picture is asked for, because a decoder process takes
        // it over when it starts and keeps it from then on.
        Faults()
        {
            qputenv("CORVALE_RENDER_TEST_FAULTS", "1");
            platform::PictureDecoderProcess::setDecoderPath(test::programPath("corvale-render"));
            platform::ThumbnailService::shared().setDecodeTimeLimit(8000);
            platform::ThumbnailService::shared().setUsesDesktopThumbnailers(false);
        }
        // Idle decoder processes are ended here because they were started with the faults in their
        // environment; one of them taken up again would carry the faults into a later test.
        ~Faults()
        {
            platform::ThumbnailService::shared().setDecodeTimeLimit(platform::ThumbnailService::DecodeTimeLimitMs);
            platform::ThumbnailService::shared().setUsesDesktopThumbnailers(true);
            platform::ThumbnailService::shared().decoder().endIdleProcesses();
            platform::PictureDecoderProcess::setDecoderPath(QString());
            qunsetenv("CORVALE_RENDER_TEST_FAULTS");
        }
    } faults;
    // All seven files are sound PNG pictures made the same way; the broken ones differ from the
    // good ones in name and colour alone.
    QList<CVItem*> good;
    QList<CVItem*> broken;
    for (const char* name : {"crash.png", "hang.png", "huge.png"})
        broken << pictureItem(QString::fromLatin1(name), Qt::red);
    for (int i = 0; i < 4; ++i)
        good << pictureItem(QStringLiteral("Good %1.png").arg(i), QColor(30, 170, 60));
    {
        // The capture spans both the requests and the wait, since the log lines are written while
        // the queue is being worked off.
        test::StandardErrorCapture log;
        for (CVItem* item : broken + good)
            item->iconImage();
        // The limit has to leave room for the hanging picture, which by itself takes the whole 8
        // seconds allowed for decoding.
        EXPECT_TRUE(cache->waitUntilIdle(60000));
        // Exactly three, one line for each broken picture: a second try that logged again, or a
        // good picture that failed, would raise the count.
        EXPECT_EQ(QString::fromUtf8(log.text()).count(QStringLiteral("The picture decoder gave no picture of ")), 3)
            << log.text().toStdString();
    }
    for (CVItem* item : broken)
        EXPECT_TRUE(cache->cachedIconImageForItem(item).isNull()) << item->name().toStdString();
    for (CVItem* item : good) {
        const QImage shown = cache->cachedIconImageForItem(item);
        ASSERT_FALSE(shown.isNull()) << item->name().toStdString();
        EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(30, 170, 60));
    }
}

// -- Web-page thumbnails

TEST(WebThumbnailCard, AWidePageIsCentredAndATallOneCroppedWithAFade)
{
    // The card is 512 wide and the sheet at most 416, which leaves a margin of 48 on each side. A
    // page of 800 by 400 is scaled by 416 / 800 = 0.52 to 416 by 208, and (512 - 208) / 2 puts its
    // top at 152.
    QImage wide(800, 400, QImage::Format_RGB32);
    wide.fill(QColor(200, 0, 0));
    const QImage card = CVGenerateWebThumbnailsJob::thumbnailCardForPage(wide);
    ASSERT_EQ(card.size(), QSize(512, 512));
    // 416 x 208, from y 152 to 360, x 48 to 464.
    EXPECT_EQ(QColor(card.pixel(256, 153)), QColor(200, 0, 0));
    // The points at 153, 358, 49 and 462 lie just inside the four edges, and the one at y 148 lies
    // just above the sheet, so a shift or a wrong scale of a few pixels is noticed.
    EXPECT_EQ(QColor(card.pixel(256, 358)), QColor(200, 0, 0));
    EXPECT_EQ(QColor(card.pixel(49, 256)), QColor(200, 0, 0));
    EXPECT_EQ(QColor(card.pixel(462, 256)), QColor(200, 0, 0));
    EXPECT_NE(QColor(card.pixel(256, 148)), QColor(200, 0, 0));
    // Row 368 is 8 below the sheet's lower edge and row 140 is 12 above its upper one; comparing
    // the two shows which way the shadow falls.
    EXPECT_GT(qAlpha(card.pixel(256, 368)), 20) << "the shadow falls below the sheet";
    EXPECT_LT(qAlpha(card.pixel(256, 140)), qAlpha(card.pixel(256, 368))) << "and less above it";
    EXPECT_EQ(qAlpha(card.pixel(5, 5)), 0);

    // A page of 400 by 800 is scaled by 1.04 to 416 by 832, and half of that is cut off. The sheet
    // then covers rows 48 to 463, with the fade over the last 48, from row 416 on.
    QImage tall(400, 800, QImage::Format_RGB32);
    tall.fill(QColor(0, 0, 200));
    const QImage cropped = CVGenerateWebThumbnailsJob::thumbnailCardForPage(tall);
    // The top 416 x 416 of the page, its bottom 48 fading into the white sheet.
    EXPECT_EQ(QColor(cropped.pixel(256, 50)), QColor(0, 0, 200));
    // Row 412, four above the start of the fade, still has the page's full colour.
    EXPECT_EQ(QColor(cropped.pixel(256, 460 - 48)), QColor(0, 0, 200));
    const QColor faded(cropped.pixel(256, 462));
    EXPECT_GT(faded.red(), 200) << "nearly white at the bottom";
    // Row 440 is 24 of 48 rows into the fade. The page has no red and white has 255, so an even
    // fade gives about 128 here; the wide bounds also accept a curve that is not straight.
    const QColor halfway(cropped.pixel(256, 440));
    EXPECT_GT(halfway.red(), 40);
    EXPECT_LT(halfway.red(), 220);
}

TEST_F(ThumbnailsManagerTest, ABookmarkOfALoopbackPageGetsItsPageAsThumbnail)
{
    test::LoopbackHttpServer server;
    // The background fills the page and the text stands in its top left corner, so the middle of
    // the thumbnail shows the plain colour.
    server.setResponse("/page", test::LoopbackHttpServer::ok(
        "<html><body style='margin:0;background:rgb(10,130,200)'><div style='height:300px'>Page</div></body></html>",
        "text/html"));
    // The error answer has a body that could be drawn, and its length of 9 matches it, so the
    // bookmark is passed over for its status and not for a broken reply.
    server.setResponse("/missing", "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n"
                                   "Connection: close\r\n\r\nNot found");
    // The bookmarks are made while web thumbnails are still off, so no job starts before the
    // observers below are in place.
    CVItem* page = CVItem::bookmarkItemWithName(QStringLiteral("Page"), QUrl(server.url(QStringLiteral("/page"))), nullptr);
    CVItem* missing = CVItem::bookmarkItemWithName(QStringLiteral("Missing"), QUrl(server.url(QStringLiteral("/missing"))), nullptr);
    CVItem* ftp = CVItem::bookmarkItemWithName(QStringLiteral("Files"), QUrl(QStringLiteral("ftp://127.0.0.1/")), nullptr);
    ASSERT_TRUE(page && missing && ftp);
    context()->processPendingChanges();

    // The activity window's rows come and go with the cache's announcements.
    CVActivityView view(QRectF(0, 0, 420, CVActivityItemViewHeight));
    platform::NotificationCenter& center = platform::NotificationCenter::defaultCenter();
    // Its value is not used; its address names the observer, so that one removeObserver() call
    // takes back both registrations.
    int tag = 0;
    // A QPointer turns null when its row is destroyed, which is how the test sees at the end that
    // the row is gone.
    QList<QPointer<CVWebThumbnailsActivityItemView>> rows;
    QStringList informationAtEnd;
    center.addObserver(&tag, CVThumbnailsManager::CVThumbnailsManagerDidAddWebThumbnailsJobNotification, nullptr,
                       [&](const platform::Notification& n) {
                           view.addJob(n.object);
                           rows << qobject_cast<CVWebThumbnailsActivityItemView*>(view.itemViewForJob(n.object));
                       });
    center.addObserver(&tag, CVThumbnailsManager::CVThumbnailsManagerDidRemoveWebThumbnailsJobNotification, nullptr,
                       [&](const platform::Notification& n) {
                           // The message is read before removeJob(), because the row goes with its
                           // job.
                           if (auto* row = qobject_cast<CVWebThumbnailsActivityItemView*>(view.itemViewForJob(n.object)))
                               informationAtEnd << row->informationMessage();
                           view.removeJob(n.object);
                       });
    // Turning web thumbnails on brings every bookmark up to date in one job.
    thumbnailDefaults().setBool(true, CVThumbnailsManager::GenerateWebThumbnailsKey);
    // No event loop has run since the setting was written, so the job must have been announced
    // from within that call.
    ASSERT_EQ(rows.size(), 1);
    ASSERT_TRUE(rows.first());
    EXPECT_FALSE(rows.first()->automaticallyShowActivityWindow());
    EXPECT_EQ(rows.first()->titleMessage(), QStringLiteral("Preparing to generate thumbnails..."));
    ASSERT_TRUE(test::runUntil([&] { return cache->webThumbnailJobs().isEmpty(); }, 90000));
    // The handlers hold references to locals of this test, so they are taken out before those go
    // out of scope.
    center.removeObserver(&tag);
    EXPECT_EQ(informationAtEnd, QStringList{QStringLiteral("Completed 3 of 3 items")}) << "skipped items count too";
    // The row is deleted on a later turn of the event loop than the one that ended the job.
    EXPECT_TRUE(test::runUntil([&] { return !rows.first(); })) << "the row went with its job";

    ASSERT_TRUE(cache->hasCachedIconForItem(page));
    EXPECT_TRUE(QFileInfo::exists(cache->webIconFilePathForItem(page)));
    const QImage shown = cache->cachedIconImageForItem(page);
    // A web thumbnail keeps the size of its card, 512 by 512, and is not brought down to the 128
    // of the other icons.
    ASSERT_EQ(shown.size(), QSize(512, 512));
    // Each channel may be off by up to 15, which allows for small colour changes in rendering and
    // scaling but not for the white of an empty sheet.
    const QColor middle(shown.pixel(256, 256));
    EXPECT_LT(qAbs(middle.red() - 10), 16);
    EXPECT_LT(qAbs(middle.green() - 130), 16);
    EXPECT_LT(qAbs(middle.blue() - 200), 16);
    EXPECT_FALSE(cache->hasCachedIconForItem(missing)) << "a 404 for the page itself is skipped";
    EXPECT_FALSE(cache->hasCachedIconForItem(ftp));
    ASSERT_TRUE(cache->waitUntilIdle());
}

// A web archive is pictured as its rendered page, like a bookmark, and shows that page again after the
// library is reopened (the icon thumbnails draw no pages).
TEST_F(ThumbnailsManagerTest, AWebArchiveKeepsItsRenderedPageAcrossAReopen)
{
    thumbnailDefaults().setBool(true, CVThumbnailsManager::GenerateWebThumbnailsKey);
    // Turning the setting on can start a job of its own. It is waited out, so that the next wait
    // is for the archive's job.
    ASSERT_TRUE(test::runUntil([&] { return cache->webThumbnailJobs().isEmpty(); }, 90000));
    // The page travels inside the archive, and its address uses a name reserved for examples, so
    // the picture has to come from the stored data and not from the network.
    platform::WebResource page;
    page.data = "<html><body style='margin:0;background:rgb(200,40,120)'><div style='height:300px'>Walks</div></body></html>";
    page.mimeType = QStringLiteral("text/html");
    page.url = QStringLiteral("http://walks.example/");
    page.textEncodingName = QStringLiteral("UTF-8");
    const QString pages = manager.libraryFolderPathForType(CVWebPageItemType);
    QDir().mkpath(pages);
    test::writeFile(QDir(pages).filePath(QStringLiteral("Walks.webarchive")), platform::WebArchive(page).data());
    CVItem* archive = addItem(CVWebPageItemType, QStringLiteral("Walks.webarchive"));
    EXPECT_TRUE(cache->itemNeedsWebThumbnail(archive));
    cache->generateNewThumbnailForItem(archive);
    // This wait relies on the job being listed by the time generateNewThumbnailForItem() returns;
    // with an empty list it would end at once, and the checks below would come too early.
    ASSERT_TRUE(test::runUntil([&] { return cache->webThumbnailJobs().isEmpty(); }, 90000));
    const auto pink = [](const QImage& image) {
        const QColor middle(image.pixel(image.width() / 2, image.height() / 2));
        return qAbs(middle.red() - 200) < 16 && qAbs(middle.green() - 40) < 16 && qAbs(middle.blue() - 120) < 16;
    };
    ASSERT_FALSE(cache->cachedIconImageForItem(archive).isNull());
    EXPECT_TRUE(pink(cache->cachedIconImageForItem(archive)));
    ASSERT_TRUE(cache->waitUntilIdle());
    const QString identifier = archive->identifier();
    ASSERT_TRUE(manager.saveLibrary());

    close();
    open();
    archive = dynamic_cast<CVItem*>(CVLibraryObject::libraryObjectForEntityName(QStringLiteral("Item"), context(), identifier));
    ASSERT_TRUE(archive);
    EXPECT_TRUE(cache->hasCachedIconForItem(archive));
    // The first answer is dropped and the second one checked, so the page has to be there for a
    // repeated request as well.
    cache->cachedIconImageForItem(archive);
    const QImage shown = cache->cachedIconImageForItem(archive);
    ASSERT_FALSE(shown.isNull()) << "shown from its web icon file";
    EXPECT_TRUE(pink(shown));
}

TEST_F(ThumbnailsManagerTest, TheActivityRowCountsItemsAndShowsCancelling)
{
    thumbnailDefaults().setBool(true, CVThumbnailsManager::GenerateWebThumbnailsKey);
    // A job of no items ends at once and takes its row with it.
    int removed = 0;
    int tag = 0;
    auto empty = CVGenerateWebThumbnailsJob::generateWebThumbnailOperationForItems({});
    // Registered before the job is added, as a job without items can be over very soon. The
    // handler compares the job itself, so the end of another job is not counted.
    platform::NotificationCenter::defaultCenter().addObserver(
        &tag, CVThumbnailsManager::CVThumbnailsManagerDidRemoveWebThumbnailsJobNotification, nullptr,
        [&](const platform::Notification& n) { removed += n.object == empty.get() ? 1 : 0; });
    cache->addWebThumbnailsJob(empty);
    ASSERT_TRUE(test::runUntil([&] { return empty->isFinished(); }, 30000));
    EXPECT_EQ(removed, 1);
    EXPECT_TRUE(cache->webThumbnailJobs().isEmpty());
    platform::NotificationCenter::defaultCenter().removeObserver(&tag);

    // This job is not given to the cache. The test makes the delegate calls in its place, which
    // fixes their number and order.
    auto job = CVGenerateWebThumbnailsJob::generateWebThumbnailOperationForItems({});
    CVWebThumbnailsActivityItemView row(QRectF(0, 0, 420, CVActivityItemViewHeight));
    row.setJob(job.get());
    ASSERT_EQ(job->delegate(), static_cast<CVWebThumbnailsJobDelegate*>(&row));
    // The row does not ask to be told of the end; it is taken away when the cache announces that
    // the job was removed.
    EXPECT_FALSE(row.answersCallback(CVWebThumbnailsJobDelegate::Callback::DidEnd));
    CVWebThumbnailsJobDelegate* delegate = job->delegate();
    CVItem* item = addItem(CVDocumentItemType, QStringLiteral("Site.webloc"));
    // The total comes from this call alone; the job itself holds no items. With a total known, the
    // progress bar can show a share of the work.
    delegate->webThumbnailsJobWillProcessItems(job.get(), 12);
    EXPECT_EQ(row.informationMessage(), QStringLiteral("Completed 0 of 12 items"));
    EXPECT_FALSE(row.generateProgress()->isIndeterminate());
    // The same item is reported 12 times and still counts as 12, so the row counts calls and not
    // different items.
    for (int i = 0; i < 12; ++i) {
        delegate->webThumbnailsJobDidStartThumbnailForItem(job.get(), item);
        delegate->webThumbnailsJobDidFinishThumbnailForItem(job.get(), item);
    }
    EXPECT_EQ(row.titleMessage(), QStringLiteral("Creating thumbnail for \"Site.webloc\""));
    EXPECT_EQ(row.informationMessage(), QStringLiteral("Completed 12 of 12 items"));
    // Stopping shows at once, without a turn of the event loop. The count is cleared and the bar
    // goes back to showing no share, since how much is still to come is no longer known.
    row.stopJob(nullptr);
    EXPECT_TRUE(job->isCancelled());
    EXPECT_EQ(row.titleMessage(), QStringLiteral("Cancelling..."));
    EXPECT_TRUE(row.informationMessage().isEmpty());
    EXPECT_TRUE(row.generateProgress()->isIndeterminate());
}
