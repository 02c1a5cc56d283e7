/*
 * Starts the slideshow for several lists of library items and checks that the controller and the
 * slideshow agree on files, order and options. The controller turns the items into file URLs and
 * gives them out by index, and the slideshow reports its count and current path. Both are shared
 * by the whole process, so state passes from one start to the next and the fixture has to clear
 * it.
 */
#include "items/CVSlideshowController.h"
#include "model/CVItem.h"
#include "model/CVLibrary.h"
#include "model/CVLibraryConstants.h"
#include "model/CVLibraryGroup.h"
#include "model/CVLibraryManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/Slideshow.h"
#include "platform/media/SlideshowView.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>

namespace {

class SlideshowControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = test::makeTemporaryFolder(QStringLiteral("slideshow"));
        manager.setAlertPresenter(&alerts);
        ASSERT_TRUE(manager.loadLibraryAtPath(root + QStringLiteral("/Slides/Slides.cvlibrary")));
    }
    // The slideshow is stopped and the URLs are cleared first; then the events still queued run
    // while the library is open. Closing the library earlier would let them run without it.
    void TearDown() override
    {
        platform::Slideshow::sharedSlideshow().stopSlideshow(nullptr);
        CVSlideshowController::sharedController().setFileURLs({});
        QApplication::processEvents();
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVLibraryManager::CVLastLibraryLocationKey);
    }

    // The contents are the same plain text even for a pdf name, since the test compares paths and
    // not what is drawn.
    CVItem* itemWithFile(int itemType, const QString& name)
    {
        const QString folder = manager.libraryFolderPathForType(itemType);
        QDir().mkpath(folder);
        test::writeFile(QDir(folder).filePath(name), "contents");
        CVItem* item = CVItem::itemWithItemType(itemType, name, manager.managedObjectContext());
        manager.library()->libraryGroup()->addItems({item});
        item->updateAbsoluteFilename();
        return item;
    }

    // Keeps the order and any duplicates, so the same item twice gives two equal URLs, as the
    // controller is expected to do.
    static QList<QUrl> urlsOf(const QList<CVItem*>& items)
    {
        QList<QUrl> urls;
        for (CVItem* item : items)
            urls << QUrl::fromLocalFile(item->absoluteFilename());
        return urls;
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter alerts;
    QString root;
};

TEST_F(SlideshowControllerTest, TheItemsFilesAreShownInTheGivenOrderWhateverTheirType)
{
    // The names are chosen so that the given order, zebra, paper, alpha, is the reverse of the
    // sorted one; a controller that sorted would fail.
    CVItem* zebra = itemWithFile(CVDocumentItemType, QStringLiteral("zebra.txt"));
    CVItem* paper = itemWithFile(CVDocumentItemType, QStringLiteral("paper.pdf"));
    CVItem* alpha = itemWithFile(CVDocumentItemType, QStringLiteral("alpha.rec"));
    CVSlideshowController& controller = CVSlideshowController::sharedController();
    platform::Slideshow& slideshow = platform::Slideshow::sharedSlideshow();

    struct Case {
        const char* what;
        QList<CVItem*> items;
    };
    // The slideshow is not stopped between cases, so each start has to replace a running one. The
    // last case has to stay at two items, as the check after Escape counts them.
    const Case cases[] = {
        {"three selected items, not sorted", {zebra, paper, alpha}},
        {"the item of a tab", {paper}},
        {"nothing", {}},
        {"the same item twice", {alpha, alpha}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.startSlideshowForItems(c.items);
        // A new start replaces the URLs of the one before.
        EXPECT_EQ(controller.fileURLs(), urlsOf(c.items));
        EXPECT_EQ(controller.numberOfSlideshowItems(), c.items.size());
        for (qsizetype index = 0; index < c.items.size(); ++index)
            EXPECT_EQ(controller.slideshowItemAtIndex(index).toUrl(), QUrl::fromLocalFile(c.items[index]->absoluteFilename()));
        // One past the end gives an invalid value. For the empty list that is index 0.
        EXPECT_FALSE(controller.slideshowItemAtIndex(c.items.size()).isValid());

        // An empty list starts a slideshow too; it has no items and its current index is -1.
        ASSERT_TRUE(slideshow.isRunning());
        EXPECT_EQ(slideshow.mode(), platform::Slideshow::ModeOther);
        EXPECT_TRUE(slideshow.options().value(platform::Slideshow::PDFDisplaysAsBookOption).toBool());
        EXPECT_EQ(slideshow.options().value(platform::Slideshow::PDFDisplayModeOption).toInt(), 0);
        EXPECT_EQ(slideshow.itemCount(), c.items.size());
        EXPECT_EQ(slideshow.indexOfCurrentSlideshowItem(), c.items.isEmpty() ? -1 : 0);
        // first() may not be called on an empty list, so the path is compared only when there is
        // an item.
        if (!c.items.isEmpty()) {
            EXPECT_EQ(slideshow.currentPath(), c.items.first()->absoluteFilename());
        }
    }

    // Escape ends the slideshow; the URLs stay until the next start.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Sent straight to the view, so the key arrives at once and does not depend on which window
    // has the focus.
    QApplication::sendEvent(slideshow.view(), &escape);
    EXPECT_FALSE(slideshow.isRunning());
    EXPECT_EQ(controller.numberOfSlideshowItems(), 2);
}

} // namespace
