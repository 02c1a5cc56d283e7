/*
 * Puts the image viewer through its paces with real files: decoding, the cache of decoded images,
 * animation, pasted data and Save As. Most tests encode a small picture in memory, write it into
 * the library's image folder, wrap it in an item and open an editor that decodes while the event
 * loop runs. The cache and the user defaults are shared by the whole process, so the fixture
 * clears them around the tests. The Save As test also swaps the installed presenter for a scripted
 * one and has to put the earlier one back.
 */
#include "content/ImagePlugIn/CVImageCache.h"
#include "content/ImagePlugIn/CVImageDisplayView.h"
#include "content/ImagePlugIn/CVImageEditor.h"
#include "content/ImagePlugIn/CVImagePlugIn.h"
#include "content/core/CVPlugInManager.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "platform/core/UserDefaults.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "platform/ui/panel/Alert.h"
#include "platform/ui/panel/ImageSaveOptions.h"
#include "platform/ui/panel/SavePanel.h"
#include "platform/ui/panel/ScriptedPresenter.h"
#include "platform/ui/pasteboard/Pasteboard.h"
#include "platform/ui/pasteboard/PasteboardTypes.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/model/LibraryStoreFixture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>

namespace {

// The writer fills a buffer in memory. A format Qt cannot write fails the expectation under its
// name, and the caller still gets whatever bytes were produced.
QByteArray encoded(const QImage& image, const char* format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return buffer.data();
}

// RGB32 takes four bytes a pixel, so a 10 by 10 picture is 400 bytes, which the memory bound in
// the cache test is built on.
QImage picture(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

class ImagePlugInTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        newLibrary();
        // Images left by an earlier test would count towards the bounds checked here.
        CVImageCache::removeAll();
        // Asked for only now, because the path depends on the library just made.
        folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVImageItemType);
    }
    void TearDown() override
    {
        CVImageCache::removeAll();
        CVImageCache::setMemoryLimit(0);
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(CVAnimateImagesKey);
        LibraryStoreFixture::TearDown();
    }
    // The file is written before the item is made, so the path that updateAbsoluteFilename works
    // out already leads to a real file.
    CVItem* itemWithFile(const QString& name, const QByteArray& contents)
    {
        test::writeFile(folder + QLatin1Char('/') + name, contents);
        CVItem* item = CVItem::itemWithItemType(CVImageItemType, name, context.get());
        item->updateAbsoluteFilename();
        return item;
    }
    // An editor shown offscreen, once its first decode has finished.
    std::unique_ptr<CVImageEditor> shownEditor(CVItem* item)
    {
        // The caller owns the editor. The cast is unchecked and holds only while the plug-in makes
        // a CVImageEditor for image items.
        std::unique_ptr<CVImageEditor> editor(static_cast<CVImageEditor*>(plugIn.editorForItem(item)));
        editor->view()->resize(400, 300);
        editor->view()->show();
        waitForDecode(*editor);
        return editor;
    }
    // Runs the event loop in slices of up to 20 ms until the state leaves Loading, for ten seconds
    // at most. ASSERT_NE needs a void function and returns from this one alone, so a caller goes
    // on with an editor that is still loading.
    static void waitForDecode(CVImageEditor& editor)
    {
        QElapsedTimer timer;
        timer.start();
        while (editor.state() == CVImageEditor::State::Loading && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_NE(editor.state(), CVImageEditor::State::Loading);
    }

    QString folder;
    CVImagePlugIn plugIn;
};

} // namespace

// One fixture per image type the issue names, each shown in the viewer.
TEST_F(ImagePlugInTest, EveryImageTypeDecodesAndShows)
{
    // The manager gets its plug-in from the listed function, not from the fixture's plugIn member,
    // so the check in the loop finds the expected one by identifier.
    const CVPlugInManager manager(CVPlugInLoadList{{}, {&CVPlugIn::plugin<CVImagePlugIn>}, {}, {}});
    for (const char* format : {"png", "jpeg", "tiff", "webp", "bmp", "ico"}) {
        SCOPED_TRACE(format);
        const QString name = QStringLiteral("Picture.") + QString::fromLatin1(format);
        EXPECT_EQ(manager.pluginForFileType(QString::fromLatin1(format)), manager.pluginWithIdentifier(plugIn.identifier()));
        const auto editor = shownEditor(itemWithFile(name, encoded(picture(48, 32), format)));
        EXPECT_EQ(editor->state(), CVImageEditor::State::Shown);
        saveEditorShot(editor->view(), QStringLiteral("image-editor"));
        // JPEG is lossy, so the size is compared and the pixels are not.
        EXPECT_EQ(editor->image().size(), QSize(48, 32));
        EXPECT_TRUE(editor->errorMessage().isEmpty());
        EXPECT_TRUE(editor->saveItem());
    }
    // The platform writes no GIF: a one-pixel one by hand.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7");
    EXPECT_EQ(shownEditor(itemWithFile(QStringLiteral("Dot.gif"), gif))->image().size(), QSize(1, 1));
    // A drawing has no pixels of its own: the expected 20 by 10 comes from its width and height
    // attributes.
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'><rect width='20' "
                           "height='10' fill='blue'/></svg>";
    EXPECT_EQ(shownEditor(itemWithFile(QStringLiteral("Drawing.svg"), svg))->image().size(), QSize(20, 10));
    EXPECT_FALSE(manager.pluginForFileType(QStringLiteral("pict")));
}

TEST_F(ImagePlugInTest, DamagedImagesShowTheFailureAndAreNotCached)
{
    const QByteArray png = encoded(picture(64, 64), "png");
    const QByteArray jpeg = encoded(picture(64, 64), "jpeg");
    // Noise is 240 bytes without a PNG signature. The two Header cases begin like real files but
    // end before any picture data: 30 bytes of PNG stop inside the checksum of its first chunk,
    // which ends at byte 33.
    const struct {
        const char* name;
        QByteArray contents;
    } cases[] = {
        {"Noise.png", QByteArray("not an image").repeated(20)},
        {"Empty.jpg", QByteArray()},
        {"Header.png", png.left(30)},
        {"Header.jpg", jpeg.left(20)},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        const auto editor = shownEditor(itemWithFile(QString::fromLatin1(damaged.name), damaged.contents));
        EXPECT_EQ(editor->state(), CVImageEditor::State::Failed);
        saveEditorShot(editor->view(), QStringLiteral("image-damaged"));
        EXPECT_EQ(editor->errorMessage(), QStringLiteral("Failed To Load Image"));
        EXPECT_FALSE(editor->canExportFiles());
        // The cache goes by absolute path. An entry for a damaged file could be served as a hit
        // the next time it is opened.
        EXPECT_FALSE(CVImageCache::cachedFilenames().contains(editor->item()->absoluteFilename()));
    }
}

TEST_F(ImagePlugInTest, HugeImagesDecodeScaledDown)
{
    const QString path = folder + QStringLiteral("/Wide.jpg");
    test::writeFile(path, encoded(picture(2000, 1000), "jpeg"));
    // The bound counts pixels: 2000 by 1000 is a hundred times 20000, so each side has to shrink
    // about tenfold, to near 200 by 100.
    const QImage scaled = CVImageEditor::decodeImage(path, 20000);
    EXPECT_LE(qint64(scaled.width()) * scaled.height(), 20000);
    // The tolerance leaves room for rounding to whole pixels: 199 by 100 gives 1.99 and still
    // passes.
    EXPECT_NEAR(double(scaled.width()) / scaled.height(), 2.0, 0.05);
    EXPECT_EQ(CVImageEditor::decodeImage(path).size(), QSize(2000, 1000));

    // A header that claims 200 megapixels and then ends: refused at once, nothing that size allocated.
    const QString claimed = folder + QStringLiteral("/Claimed.png");
    test::writeFile(claimed, QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAATiAAACcQCAYAAAD5JEii"));
    // At four bytes a pixel the claimed size would need about 800 MB. The refusal comes back as a
    // null image.
    EXPECT_TRUE(CVImageEditor::decodeImage(claimed).isNull());
}

TEST_F(ImagePlugInTest, CacheServesUnchangedFilesAndKeepsItsBounds)
{
    CVItem* item = itemWithFile(QStringLiteral("One.png"), encoded(picture(16, 16), "png"));
    // The returned editor is destroyed at once, so the hit below shows that the cached image
    // outlives the editor that decoded it.
    shownEditor(item);
    ASSERT_TRUE(CVImageCache::cachedImageWithFilename(item->absoluteFilename()));
    // A hit shows at once, without a decode.
    {
        std::unique_ptr<CVImageEditor> again(static_cast<CVImageEditor*>(plugIn.editorForItem(item)));
        // No events are processed between this call and the check, so a decode started here would
        // still read as Loading.
        again->view();
        EXPECT_EQ(again->state(), CVImageEditor::State::Shown);
    }
    // Changed on disk: decoded again.
    platform::FileAttributes attributes;
    // The bytes stay the same and the date moves an hour back, not forward: a different date is
    // enough to make the entry stale, even an older one.
    attributes.modificationDate = QDateTime::currentDateTimeUtc().addSecs(-3600);
    ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(attributes, item->absoluteFilename()));
    EXPECT_FALSE(CVImageCache::cachedImageWithFilename(item->absoluteFilename()));
    {
        std::unique_ptr<CVImageEditor> changed(static_cast<CVImageEditor*>(plugIn.editorForItem(item)));
        changed->view();
        EXPECT_EQ(changed->state(), CVImageEditor::State::Loading);
        // Lets the decode finish before the editor goes away at the end of the block.
        waitForDecode(*changed);
    }

    // Six images: the first one used is gone.
    CVImageCache::removeAll();
    QStringList paths;
    for (int index = 0; index < 6; ++index) {
        paths.append(folder + QStringLiteral("/%1.png").arg(index));
        // Empty files will do, because the image is handed to the cache along with the path and is
        // not read from disk.
        test::writeFile(paths.last(), QByteArray());
        CVImageCache::addCachedImage(picture(10, 10), paths.last());
    }
    // The names run from least to most recently used. Of images 0 to 5 the cache keeps five, so 0
    // is gone and 1 to 5 remain in order.
    EXPECT_EQ(CVImageCache::cachedFilenames(), paths.mid(1));
    // A lookup makes an image the most recent one.
    ASSERT_TRUE(CVImageCache::cachedImageWithFilename(paths[1]));
    // The order is now 2, 3, 4, 5, 1.
    EXPECT_EQ(CVImageCache::cachedFilenames().last(), paths[1]);

    // One image over the memory bound stays; the older ones make room.
    CVImageCache::setMemoryLimit(picture(10, 10).sizeInBytes() * 3);
    const QString huge = folder + QStringLiteral("/Huge.png");
    test::writeFile(huge, QByteArray());
    // The limit is three times 400 bytes, so 1200, and this picture alone takes 40000. The newest
    // image is kept all the same, and the five small ones are dropped.
    CVImageCache::addCachedImage(picture(100, 100), huge);
    EXPECT_EQ(CVImageCache::cachedFilenames(), QStringList{huge});
}

TEST_F(ImagePlugInTest, AnimationFollowsTheSettingWhileShown)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Stored before the editor opens, so the first check sees the value the viewer starts with and
    // the later ones see changes made while it is shown.
    defaults.setBool(false, CVAnimateImagesKey);
    const auto editor = shownEditor(itemWithFile(QStringLiteral("Still.png"), encoded(picture(8, 8), "png")));
    EXPECT_FALSE(editor->imageView()->animates());
    defaults.setBool(true, CVAnimateImagesKey);
    // Gives the open viewer a turn of the event loop to take up the new value before it is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor->imageView()->animates());
    // A still image has no frames to play.
    EXPECT_FALSE(editor->imageView()->isAnimating());
    defaults.setBool(false, CVAnimateImagesKey);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->imageView()->animates());
}

TEST_F(ImagePlugInTest, PastedTIFFBecomesAnImageFile)
{
    // A pasteboard of its own keeps the test away from the user's clipboard, and it starts empty:
    // the name falls back to a default and writing is refused.
    const auto pasteboard = platform::Pasteboard::pasteboardWithUniqueName();
    const QString tiff = platform::PasteboardType::Tiff;
    const QString target = test::makeTemporaryFolder();
    EXPECT_EQ(plugIn.suggestedNameForDataOfType(tiff, *pasteboard), QStringLiteral("New Image.tiff"));
    EXPECT_FALSE(plugIn.writeDataOfType(tiff, *pasteboard, target + QStringLiteral("/None.tiff")));

    const QByteArray data = encoded(picture(8, 8, Qt::green), "tiff");
    pasteboard->declareTypes({tiff, platform::PasteboardType::PublicUrlName, platform::PasteboardType::FilesPromise},
                             nullptr);
    // The data is TIFF, while the name and the promised file type that come with it both say PNG.
    pasteboard->setData(data, tiff);
    pasteboard->setString(QStringLiteral("Holiday.png"), platform::PasteboardType::PublicUrlName);
    pasteboard->setPropertyList(QStringList{QStringLiteral("png")}, platform::PasteboardType::FilesPromise);
    EXPECT_EQ(plugIn.suggestedNameForDataOfType(tiff, *pasteboard), QStringLiteral("Holiday.png"));
    ASSERT_TRUE(plugIn.writeDataOfType(tiff, *pasteboard, target + QStringLiteral("/Holiday.png")));
    QImageReader written(target + QStringLiteral("/Holiday.png"));
    // Copying the bytes as they are would leave TIFF data under a .png name. The format read back
    // shows that they were encoded again.
    EXPECT_EQ(written.format(), QByteArray("png"));
    EXPECT_EQ(written.read().pixelColor(3, 3), QColor(Qt::green));
    // PNG was not among the declared types, so there is nothing to write, although the pasteboard
    // does hold a picture.
    EXPECT_FALSE(plugIn.writeDataOfType(platform::PasteboardType::Png, *pasteboard, target + QStringLiteral("/X.png")));
}

TEST_F(ImagePlugInTest, SaveAsWritesACopyInTheChosenTypeAndQuality)
{
    // The installed presenter is owned elsewhere. This plain pointer is kept to queue answers and
    // stays good until the earlier presenter goes back in at the end.
    auto* script = new platform::ScriptedPresenter;
    std::unique_ptr<platform::Presenter> previous =
        platform::Presenter::install(std::unique_ptr<platform::Presenter>(script));
    const QString out = test::makeTemporaryFolder();
    // A noisy picture, so the quality setting shows in the size of the file.
    QImage noisy(120, 80, QImage::Format_RGB32);
    // Neighbouring pixels differ strongly: at x 10, y 5 red is 425 % 256 = 169, green 50 and blue
    // 70. A flat colour would compress to nearly the same size at either quality.
    for (int y = 0; y < noisy.height(); ++y)
        for (int x = 0; x < noisy.width(); ++x)
            noisy.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 7) % 256));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    QImageWriter writer(&png, "png");
    // Text has to be set before write, which is why this picture does not go through encoded().
    writer.setText(QStringLiteral("Description"), QStringLiteral("Stripes"));
    writer.write(noisy);
    CVItem* item = itemWithFile(QStringLiteral("Stripes.png"), png.data());
    // Kept for the comparison near the end: none of the saves may touch the item's own file.
    const QByteArray original = test::readFile(item->absoluteFilename());
    const auto editor = shownEditor(item);
    ASSERT_TRUE(editor->canExportFiles());

    // Offered first in the item's own type, with its properties.
    script->answerPanel(platform::SavePanel::OKButton, {QUrl::fromLocalFile(out + QStringLiteral("/Copy.png"))});
    // The answer is queued beforehand, because the panel is asked and answered while this call
    // runs.
    editor->saveDocumentAs(nullptr);
    ASSERT_TRUE(editor->saveOptions());
    EXPECT_EQ(editor->saveOptions()->imageUTType(), QStringLiteral("public.png"));
    QImageReader copy(out + QStringLiteral("/Copy.png"));
    EXPECT_EQ(copy.format(), "png");
    EXPECT_EQ(copy.text(QStringLiteral("Description")), QStringLiteral("Stripes"));
    EXPECT_EQ(copy.read().size(), QSize(120, 80));

    // JPEG at two qualities: the panel follows the type, the lower quality writes the smaller file.
    platform::SavePanel panel;
    // Prepares a panel the test holds itself, so that its allowed types can be read after the type
    // is changed.
    editor->prepareSavePanel(panel);
    editor->saveOptions()->setImageUTType(QStringLiteral("public.jpeg"));
    EXPECT_EQ(panel.allowedFileTypes().size(), 1);
    EXPECT_TRUE(platform::ImageSaveOptions::isLossy(editor->saveOptions()->imageUTType()));
    qint64 sizes[2] = {};
    for (const int quality : {20, 95}) {
        // Type and quality are set outside the Save As that follows, so they have to be carried
        // into it.
        editor->saveOptions()->setImageProperty(QStringLiteral("quality"), quality);
        const QString path = out + QStringLiteral("/Copy %1.jpg").arg(quality);
        script->answerPanel(platform::SavePanel::OKButton, {QUrl::fromLocalFile(path)});
        editor->saveDocumentAs(nullptr);
        EXPECT_EQ(QImageReader(path).format(), "jpeg");
        // The comparison serves as the index: quality 20 goes to slot 0 and 95 to slot 1.
        sizes[quality == 95] = QFileInfo(path).size();
    }
    EXPECT_LT(sizes[0], sizes[1]);

    // Cancelled: nothing written. A place that cannot be written: said so.
    script->answerPanel(platform::SavePanel::CancelButton, {QUrl::fromLocalFile(out + QStringLiteral("/No.jpg"))});
    editor->saveDocumentAs(nullptr);
    // The cancelled answer still carries a path, so a save that ignored the button would leave
    // this file behind.
    EXPECT_FALSE(QFile::exists(out + QStringLiteral("/No.jpg")));
    const qsizetype shown = script->presentations().size();
    // The folder Gone was not created, so the write has to fail after the panel was accepted.
    script->answerPanel(platform::SavePanel::OKButton, {QUrl::fromLocalFile(out + QStringLiteral("/Gone/No.jpg"))});
    script->answerAlert(platform::Alert::FirstButtonReturn);
    editor->saveDocumentAs(nullptr);
    // Two more than before: the save panel and, last, the alert about the failure.
    ASSERT_EQ(script->presentations().size(), shown + 2);
    EXPECT_EQ(script->presentations().last().messageText, QStringLiteral("The file could not be saved."));
    EXPECT_EQ(test::readFile(item->absoluteFilename()), original);

    // Nothing shown, nothing to save.
    const auto failed = shownEditor(itemWithFile(QStringLiteral("Bad.png"), "not an image"));
    EXPECT_FALSE(failed->canExportFiles());
    // Puts the earlier presenter back. The scripted one is destroyed here, so script must not be
    // used after this line.
    platform::Presenter::install(std::move(previous));
}
