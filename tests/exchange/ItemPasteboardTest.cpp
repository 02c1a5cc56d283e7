/*
 * Checks what library items become on a pasteboard and what pasteboard data becomes in a library.
 * Items are written as references, file names or links and read back from the same pasteboard; in
 * the other direction, web links and file names turn into bookmarks or an import request. The
 * fixture loads a library in a temporary folder through the shared manager and gives each test a
 * uniquely named pasteboard. Types are declared before data is set, except in the link test, which
 * leaves that to the writer.
 */
#include "exchange/CVImportInfo.h"
#include "exchange/CVItemPasteboard.h"
#include "model/CVFolder.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "model/CVRootFolder.h"
#include "platform/core/UserDefaults.h"
#include "platform/store/PersistentStore.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

namespace type = platform::PasteboardType;

class ItemPasteboardTest : public ::testing::Test {
protected:
    // The presenter goes in before the load, so an alert raised while loading reaches it. A failed
    // load is fatal here: gtest then skips the test body but still runs TearDown, with pasteboard
    // null.
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("library"));
        manager.setAlertPresenter(&presenter);
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Paste/Paste.cvlibrary")));
        pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    }
    // The library is closed before its folder is deleted, and the manager, which outlives the
    // fixture, must let go of the presenter member. Clearing the last-location key keeps the
    // deleted path from staying behind in the user defaults.
    void TearDown() override
    {
        pasteboard.reset();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // An item of itemType whose file (name, contents) lies in its type folder.
    CVItem* itemWithFile(int itemType, const QString& name, const QByteArray& contents = "text")
    {
        // The file is written under the name and type folder that the item is created with, so the
        // item starts out with a file of its own.
        const QString folder = manager.libraryFolderPathForType(itemType);
        QDir().mkpath(folder);
        test::writeFile(QDir(folder).filePath(name), contents);
        CVItem* item = CVItem::itemWithItemType(itemType, name, manager.managedObjectContext());
        manager.library()->libraryGroup()->addItems({item});
        return item;
    }

    // Shared by the whole process, so anything left set in it carries over into the next test.
    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    QString root;
    std::unique_ptr<platform::Pasteboard> pasteboard;
};

TEST_F(ItemPasteboardTest, ItemReferencesReadBackAsTheSameItemsAndSkipOtherLibraries)
{
    CVItem* first = itemWithFile(CVDocumentItemType, QStringLiteral("a.txt"));
    CVItem* second = itemWithFile(CVDocumentItemType, QStringLiteral("b.txt"));
    // The items are new and no save has been asked for, so permanent IDs are obtained before
    // references to them are written.
    manager.managedObjectContext()->obtainPermanentIDsForObjects({first, second});
    pasteboard->declareTypes({CVItemPasteboard::CVItemsPboardType}, nullptr);
    // The second item goes first, so the result can only match if the written order is kept, not
    // the order of creation or name.
    ASSERT_TRUE(CVItemPasteboard::writeItems({second, first}, *pasteboard));
    EXPECT_EQ(CVItemPasteboard::itemsFromPasteboard(*pasteboard, {CVItemPasteboard::CVItemsPboardType}),
              (QList<CVItem*>{second, first}));
    // Another type preferred by the caller reads nothing; a reference into another store is skipped.
    EXPECT_TRUE(CVItemPasteboard::itemsFromPasteboard(*pasteboard, {type::String}).isEmpty());
    QVariantList references = pasteboard->propertyListForType(CVItemPasteboard::CVItemsPboardType).toList();
    // The foreign reference stands at the front: of three entries two come back, so skipping one
    // does not end the reading.
    references.prepend(QStringLiteral("x-coredata://00000000-0000-0000-0000-000000000000/Item/p7"));
    pasteboard->setPropertyList(references, CVItemPasteboard::CVItemsPboardType);
    EXPECT_EQ(CVItemPasteboard::itemsFromPasteboard(*pasteboard, {CVItemPasteboard::CVItemsPboardType}).size(), 2);
}

TEST_F(ItemPasteboardTest, FileNamesGiveNotesAsCopiesAndOtherItemsAsTheirOwnFiles)
{
    CVItem* note = itemWithFile(CVNoteItemType, QStringLiteral("Plan.cvnote"), "note");
    CVItem* document = itemWithFile(CVDocumentItemType, QStringLiteral("Paper.pdf"));
    CVItem* gone = itemWithFile(CVDocumentItemType, QStringLiteral("gone.txt"));
    // The item stays in the library while its file is gone, so three items give only two paths.
    QFile::remove(gone->absoluteFilename());
    pasteboard->declareTypes({type::FileNames}, nullptr);
    ASSERT_TRUE(CVItemPasteboard::writeItemsFilenames({note, document, gone}, *pasteboard));
    const QStringList paths = pasteboard->fileNames();
    ASSERT_EQ(paths.size(), 2);
    EXPECT_EQ(QFileInfo(paths.at(0)).fileName(), QStringLiteral("Plan.rtfd"));
    // The note is handed out as a copy with another extension in the temporary folder, while the
    // document below gives its own path.
    EXPECT_TRUE(paths.at(0).startsWith(manager.tempFolderPath()));
    EXPECT_EQ(test::readFile(paths.at(0)), QByteArray("note"));
    EXPECT_EQ(paths.at(1), document->absoluteFilename());
    QDir(QFileInfo(paths.at(0)).path()).removeRecursively();
}

TEST_F(ItemPasteboardTest, AnItemLinkNamesTheStoreAndTheItemInEveryForm)
{
    CVItem* item = itemWithFile(CVDocumentItemType, QStringLiteral("Report.txt"));
    const QUrl link = CVItemPasteboard::linkURL(item);
    EXPECT_EQ(link.scheme(), QStringLiteral("x-corvale-item"));
    // QUrl lower-cases the host, so the store identifier has to be lower-cased before the two can
    // match.
    EXPECT_EQ(link.host(), manager.persistentStore()->identifier().toLower());
    EXPECT_EQ(link.query(), item->linkIdentifier());
    ASSERT_TRUE(CVItemPasteboard::writeLinkToPasteboard(item, *pasteboard));
    // The item's own type leads the list, ahead of the plain text and URL forms of the same link.
    EXPECT_EQ(pasteboard->types().first(), CVItemPasteboard::CVItemLinkPboardType);
    EXPECT_EQ(pasteboard->stringForType(type::String), link.toString());
    EXPECT_EQ(pasteboard->stringForType(type::PublicUrlName), item->name());
    EXPECT_EQ(pasteboard->url(), link);
    // Two parallel lists: the URLs at index 0, their titles at index 1.
    EXPECT_EQ(pasteboard->propertyListForType(type::WebUrlsWithTitles).toList().at(1).toList().value(0).toString(),
              item->name());
}

TEST_F(ItemPasteboardTest, WebLinksBecomeBookmarksInOrderAndOtherSchemesAreRefused)
{
    pasteboard->declareTypes({type::WebUrlsWithTitles}, nullptr);
    // URL and title belong together by index, so dropping the middle URL must drop "Script" with
    // it and leave "Second" with the third URL.
    pasteboard->setPropertyList(
        QVariantList{QVariantList{QStringLiteral("https://example.org/a"), QStringLiteral("javascript:alert(1)"),
                                  QStringLiteral("http://example.net/")},
                     QVariantList{QStringLiteral("First"), QStringLiteral("Script"), QStringLiteral("Second")}},
        type::WebUrlsWithTitles);
    const QList<CVItem*> items = CVItemPasteboard::itemsFromDataOnPasteboard(*pasteboard, {type::WebUrlsWithTitles},
                                                                             manager.library()->libraryGroup());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0)->itemType(), CVBookmarkItemType);
    // Only the start of the name is compared, which leaves its ending open.
    EXPECT_TRUE(items.at(0)->filename().startsWith(QStringLiteral("First")));
    EXPECT_TRUE(items.at(1)->filename().startsWith(QStringLiteral("Second")));
    EXPECT_TRUE(QFileInfo::exists(items.at(1)->absoluteFilename()));
}

TEST_F(ItemPasteboardTest, APasteBuildsTheRequestItsDataAsks)
{
    // Dropped files are imported by a job; item references are items already; links are made at once.
    pasteboard->declareTypes({type::FileNames}, nullptr);
    // The file is not created here: the request is only expected to carry the path.
    pasteboard->setFileNames({root + QStringLiteral("/one.txt")});
    auto files = CVItemPasteboard::importInfoFromPasteboard(*pasteboard, {type::FileNames, type::String},
                                                            manager.library()->libraryGroup(), 2);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->importType(), CVImportInfo::Files);
    EXPECT_EQ(files->filenames(), QStringList{root + QStringLiteral("/one.txt")});
    // The 2 passed as the last argument above comes through unchanged.
    EXPECT_EQ(files->fileImportOperationType(), 2);

    pasteboard->declareTypes({CVItemPasteboard::CVItemsPboardType}, nullptr);
    pasteboard->setPropertyList(QVariantList{}, CVItemPasteboard::CVItemsPboardType);
    // An empty reference list gives no request at all, so callers have to check the result for
    // null.
    EXPECT_FALSE(CVItemPasteboard::importInfoFromPasteboard(*pasteboard, {CVItemPasteboard::CVItemsPboardType}, nullptr));

    pasteboard->declareTypes({type::Url, type::PublicUrlName}, nullptr);
    pasteboard->setUrl(QUrl(QStringLiteral("https://example.org/page")));
    pasteboard->setString(QStringLiteral("Page"), type::PublicUrlName);
    auto made = CVItemPasteboard::importInfoFromPasteboard(*pasteboard, {type::Url}, manager.library()->libraryGroup());
    ASSERT_TRUE(made);
    EXPECT_EQ(made->importType(), CVImportInfo::CreatedItems);
    ASSERT_EQ(made->createdItems().size(), 1);
    EXPECT_EQ(made->createdItems().first()->itemType(), CVBookmarkItemType);
}

TEST_F(ItemPasteboardTest, TheDragImageStacksAtMostThreeIconsBesideItsTitle)
{
    QList<CVItem*> items;
    for (int i = 0; i < 5; ++i)
        items << itemWithFile(CVDocumentItemType, QStringLiteral("Item with a long name number %1.txt").arg(i));
    // The offset goes in and out: x is replaced by half the image width less 19, y stays as
    // passed.
    QPointF offset(0, 7);
    const QImage one = CVItemPasteboard::dragImageForItems({items.first()}, offset);
    EXPECT_EQ(one.height(), 34);
    EXPECT_DOUBLE_EQ(offset.x(), CVItemPasteboard::dragImageSizeForItems({items.first()}).width() / 2.0 - 19.0);
    EXPECT_EQ(offset.y(), 7) << "the caller's y is kept";
    const QSizeF five = CVItemPasteboard::dragImageSizeForItems(items);
    // One icon gives 34, which is 32 + 2; the 8 comes from the two icons stacked with the first.
    EXPECT_EQ(five.height(), 32 + 8 + 2) << "three icons, however many items";
    EXPECT_LE(five.width(), 400.0);
    // The plate is half-transparent black; the title is white.
    const QImage image = CVItemPasteboard::dragImageForItems(items, offset);
    // Sampled two pixels from the right edge at half height, to meet the plate and not the title;
    // 128 of 255 is half opacity.
    EXPECT_NEAR(qAlpha(image.pixel(image.width() - 2, image.height() / 2)), 128, 1);
}

} // namespace
