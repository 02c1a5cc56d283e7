/*
 * Checks the rendering of thumbnails away from the main thread. Requests of a key, a path and a
 * size go to requestThumbnails(); the images come back through the handler on the main thread and
 * stay cached under their key. RecordingRenderer notes what is rendered, and can hold the first
 * render so that a newer request arrives at a known moment. waitUntilIdle() has to come before
 * results that need rendering are read. Variables captured by a handler are declared before the
 * renderer, so they outlive it.
 */
#include "items/CVThumbnailRenderingStandIn.h"

#include "platform/core/MainThread.h"
#include "tests/support/TestHelpers.h"

#include <QImage>
#include <QImageReader>
#include <QMutex>
#include <QSemaphore>
#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Records what the worker renders and on which thread; can hold the first render until released.
class RecordingRenderer : public CVThumbnailRenderingStandIn {
public:
    explicit RecordingRenderer(Handler handler) : CVThumbnailRenderingStandIn(std::move(handler)) {}
    // Stops the worker here and not in the base class: renderThumbnail() uses the mutex and
    // semaphores of this class, which are already gone when the base destructor runs.
    ~RecordingRenderer() override
    {
        // Comes before stopRendering(), since a render still held at the gate could not finish. At
        // most one render acquires the gate, so 1000 is more than enough.
        gate.release(1000);
        stopRendering();
    }

    // Returns a copy made under the lock, because the worker may be appending while a test reads.
    QStringList renderedKeys() const
    {
        QMutexLocker lock(&mutex);
        return rendered;
    }
    bool renderedOnMainThread() const
    {
        QMutexLocker lock(&mutex);
        return onMainThread;
    }

    // Set it before the first request: the worker reads it without a lock.
    bool holdFirst = false;
    // Starts with no permits, so the held render blocks until a test releases it. It is mutable,
    // like the other recording members, because renderThumbnail() is const.
    mutable QSemaphore gate;
    // Released by the worker once it is inside the first render, so a test can wait for that
    // moment.
    mutable QSemaphore started;

protected:
    QImage renderThumbnail(const Request& request) const override
    {
        bool first;
        {
            // The lock covers the record only. Kept while waiting at the gate, it would block
            // renderedKeys() for as long as the render is held.
            QMutexLocker lock(&mutex);
            // Must be read before the append, or no render would ever count as the first.
            first = rendered.isEmpty();
            rendered.append(request.key);
            // Once true it stays true, so a single render on the main thread is enough to show.
            onMainThread = onMainThread || platform::MainThread::isMainThread();
        }
        if (first && holdFirst) {
            started.release();
            gate.acquire();
        }
        return CVThumbnailRenderingStandIn::renderThumbnail(request);
    }

private:
    mutable QMutex mutex;
    mutable QStringList rendered;
    mutable bool onMainThread = false;
};

// Uses the row number as the key, so expected keys can be written as numbers. The files are never
// created; a missing file still yields an image, its icon.
QList<CVThumbnailRenderingStandIn::Request> requestsForRows(const QList<qsizetype>& rows, const QString& folder)
{
    QList<CVThumbnailRenderingStandIn::Request> requests;
    for (qsizetype row : rows)
        requests.append({QString::number(row), folder + QStringLiteral("/Item %1.txt").arg(row), 32});
    return requests;
}

} // namespace

TEST(ThumbnailRenderingStandInTest, RowsAskedForAreTheVisibleOnesThenTheMarginNearestFirst)
{
    using Rows = QList<qsizetype>;
    struct Case {
        qsizetype first, last, count, margin;
        Rows expected;
    };
    // In the first case the visible rows 10 to 12 come first, then the margin by distance, the row
    // below before the row above: 13, 9, 14, 8. A side that runs out of rows is skipped and the
    // other goes on. In the fourth case the last row, 50, is cut to the list's 3.
    const Case cases[] = {
        {10, 12, 100, 2, Rows{10, 11, 12, 13, 9, 14, 8}},
        {0, 2, 100, 2, Rows{0, 1, 2, 3, 4}},           // nothing above the first row
        {97, 99, 100, 2, Rows{97, 98, 99, 96, 95}},    // nothing below the last
        {0, 50, 3, 10, Rows{0, 1, 2}},                 // a short list: every row once
        {0, 0, 0, 10, Rows{}},
    };
    for (const Case& each : cases)
        EXPECT_EQ(CVThumbnailRenderingStandIn::rowsToRequest(each.first, each.last, each.count, each.margin), each.expected)
            << each.first << "-" << each.last << " of " << each.count;
}

TEST(ThumbnailRenderingStandInTest, RendersOnlyTheAskedRowsOnAWorker)
{
    const QString folder = test::makeTemporaryFolder();
    // Needs no lock: the handler fills it on the main thread, where the test also reads it.
    QStringList announced;
    RecordingRenderer renderer([&](const QString& key, const QImage& image) {
        EXPECT_TRUE(platform::MainThread::isMainThread());
        EXPECT_FALSE(image.isNull());
        announced.append(key);
    });
    // 1,000 rows, 12 of them on screen, a margin of 5 each way.
    const QList<qsizetype> rows = CVThumbnailRenderingStandIn::rowsToRequest(400, 411, 1000, 5);
    renderer.requestThumbnails(requestsForRows(rows, folder));
    // Waits for the deliveries too, not just the rendering, as announced is compared right after.
    ASSERT_TRUE(renderer.waitUntilIdle());

    QStringList expected;
    for (qsizetype row : rows)
        expected.append(QString::number(row));
    // 12 visible rows and 5 on each side make 22, and they must be rendered in the order asked, so
    // the rows on screen are served first.
    EXPECT_EQ(renderer.renderedKeys(), expected);
    EXPECT_EQ(announced, expected);
    EXPECT_FALSE(renderer.renderedOnMainThread());

    // Asked again, the cached images answer at once and nothing is rendered twice.
    announced.clear();
    renderer.requestThumbnails(requestsForRows(rows.mid(0, 3), folder));
    // Checked before waiting: cached images must reach the handler within requestThumbnails()
    // itself.
    EXPECT_EQ(announced, expected.mid(0, 3));
    ASSERT_TRUE(renderer.waitUntilIdle());
    EXPECT_EQ(renderer.renderedKeys().size(), rows.size());
}

TEST(ThumbnailRenderingStandInTest, ANewRequestDropsWhatTheOldOneStillHadWaiting)
{
    const QString folder = test::makeTemporaryFolder();
    // A null handler is allowed; this test reads only the record of renders.
    RecordingRenderer renderer(nullptr);
    renderer.holdFirst = true;
    QList<qsizetype> scrolledPast;
    for (qsizetype row = 0; row < 50; ++row)
        scrolledPast.append(row);
    renderer.requestThumbnails(requestsForRows(scrolledPast, folder));
    // Waits until row 0 is being rendered. Without this the second request could replace row 0
    // while it was still queued, and "0" would be missing from the result.
    ASSERT_TRUE(renderer.started.tryAcquire(1, 5000));
    // The user scrolled on: rows 900 to 904 are on screen now.
    renderer.requestThumbnails(requestsForRows({900, 901, 902, 903, 904}, folder));
    renderer.gate.release();
    ASSERT_TRUE(renderer.waitUntilIdle());
    // Row 0 had begun and is finished; rows 1 to 49 were still queued and are dropped in favour of
    // the new five.
    EXPECT_EQ(renderer.renderedKeys(), (QStringList{"0", "900", "901", "902", "903", "904"}));
}

TEST(ThumbnailRenderingStandInTest, ImagesShowTheirOwnPixelsAndOtherFilesAnIcon)
{
    const QString folder = test::makeTemporaryFolder();
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(200, 20, 20));
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/Photo.png")));
    test::writeFile(folder + QStringLiteral("/Notes.txt"), "plain text");
    // Not a picture, whatever its name says.
    test::writeFile(folder + QStringLiteral("/Broken.png"), "not a picture");

    QHash<QString, QImage> images;
    CVThumbnailRenderingStandIn renderer([&](const QString& key, const QImage& image) { images.insert(key, image); });
    renderer.requestThumbnails({{"photo", folder + QStringLiteral("/Photo.png"), 64},
                                {"text", folder + QStringLiteral("/Notes.txt"), 64},
                                {"broken", folder + QStringLiteral("/Broken.png"), 64},
                                {"missing", folder + QStringLiteral("/Gone.jpg"), 64}});
    ASSERT_TRUE(renderer.waitUntilIdle());
    // Four requests, four answers: a broken or missing file must still call the handler.
    ASSERT_EQ(images.size(), 4);
    // 200 x 100 fitted into a square of 64 keeps its shape: 64 x 32.
    EXPECT_EQ(images["photo"].size(), QSize(64, 32));
    // PNG loses nothing and the picture has one colour, so the centre keeps its exact red of 200
    // after scaling.
    EXPECT_EQ(QColor(images["photo"].pixel(32, 16)).red(), 200);
    for (const char* key : {"text", "broken", "missing"}) {
        EXPECT_EQ(images[key].size(), QSize(64, 64)) << key;
        // Any opacity at the centre will do; it rules out an empty, fully transparent icon.
        EXPECT_GT(qAlpha(images[key].pixel(32, 32)), 0) << key;
    }
    EXPECT_EQ(renderer.cachedThumbnail("photo").size(), QSize(64, 32));
}

namespace {

// Each pixel's largest difference in any channel from reference, averaged over the image.
double meanDifference(const QImage& image, const QImage& reference)
{
    // Both images must have the same size and at least one pixel; the caller asserts equal sizes
    // first.
    double total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y), b = reference.pixel(x, y);
            total += std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    }
    return total / (image.width() * image.height());
}

} // namespace

// A thumbnail averages the image's pixels whatever the file's pixel format: a 300 x 200 picture with a
// white margin, saved in one bit, in grey, with a palette and in full colour, shows as the image scaled
// down in full colour, not as noise.
TEST(ThumbnailRenderingStandInTest, ThumbnailsAverageTheImagesPixelsInEveryPixelFormat)
{
    const QString folder = test::makeTemporaryFolder();
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // Leaves a margin of 20 pixels. Left of 150, black and white alternate from pixel to pixel, so
    // averaging gives grey while picking single pixels gives noise; on the right, blue rises
    // slowly from 50 to 129.
    for (int y = 20; y < 180; ++y)
        for (int x = 20; x < 280; ++x)
            picture.setPixel(x, y, x < 150 ? ((x + y) % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255)) : qRgb(40, 40, 40 + y / 2));
    const struct {
        const char* name;
        QImage::Format format;
    } files[] = {
        {"OneBit.png", QImage::Format_Mono},
        {"Grey.png", QImage::Format_Grayscale8},
        {"Palette.png", QImage::Format_Indexed8},
        {"Colour.png", QImage::Format_RGB32},
    };
    QList<CVThumbnailRenderingStandIn::Request> requests;
    for (const auto& file : files) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(file.name);
        // ThresholdDither sends each pixel to a near colour without spreading the error to its
        // neighbours, so the conversion adds no noise of its own.
        ASSERT_TRUE(picture.convertToFormat(file.format, Qt::ThresholdDither).save(path));
        requests.append({QString::fromLatin1(file.name), path, 64});
    }
    // Had the file been saved with more bits, the one-bit case would pass without testing anything
    // new.
    ASSERT_EQ(QImageReader(folder + QStringLiteral("/OneBit.png")).imageFormat(), QImage::Format_Mono)
        << "the fixture is a one-bit file";
    QHash<QString, QImage> images;
    CVThumbnailRenderingStandIn renderer([&](const QString& key, const QImage& image) { images.insert(key, image); });
    renderer.requestThumbnails(requests);
    ASSERT_TRUE(renderer.waitUntilIdle());
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        // The reference is built from the stored file and not from picture, because one bit or a
        // palette has already changed the colours.
        const QImage stored(folder + QLatin1Char('/') + QString::fromLatin1(file.name));
        const QImage reference = stored.convertToFormat(QImage::Format_RGB32)
                                     .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        const QImage thumbnail = images.value(QString::fromLatin1(file.name));
        ASSERT_EQ(thumbnail.size(), reference.size());
        EXPECT_LT(meanDifference(thumbnail, reference), 4.0);
        // The margin stays white and the stripes become grey.
        EXPECT_EQ(QColor(thumbnail.pixel(1, 1)), QColor(Qt::white));
        // Thumbnail pixel (18, 21) lies over about (84, 98) of the picture, within the alternating
        // part; (1, 1) lies about 5 pixels in, within the margin.
        EXPECT_NEAR(qGray(thumbnail.pixel(18, 21)), qGray(reference.pixel(18, 21)), 12);
    }
}

// Files that are not pictures show their whole extension on the icon, however long.
TEST(ThumbnailRenderingStandInTest, DocumentIconsShowTheWholeExtension)
{
    const QString folder = test::makeTemporaryFolder();
    QHash<QString, QImage> images;
    CVThumbnailRenderingStandIn renderer([&](const QString& key, const QImage& image) { images.insert(key, image); });
    // The first two pairs differ only in the last letter of the extension, so a label cut short
    // would give equal icons. No file is written: the name alone decides the label.
    const QStringList names = {"Welcome.cvnote", "Welcome.cvnot", "Site.webloc", "Site.weblo", "Plain.txt", "Long.extensionname"};
    QList<CVThumbnailRenderingStandIn::Request> requests;
    for (const QString& name : names)
        requests.append({name, folder + QLatin1Char('/') + name, 64});
    renderer.requestThumbnails(requests);
    ASSERT_TRUE(renderer.waitUntilIdle());
    ASSERT_EQ(images.size(), names.size());
    EXPECT_NE(images["Welcome.cvnote"], images["Welcome.cvnot"]);
    EXPECT_NE(images["Site.webloc"], images["Site.weblo"]);
    // The label's ink stays within the sheet, clear of its outline.
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QImage& icon = images[name];
        // Starts with left beyond right, so an icon without dark pixels fails the first check
        // below.
        int left = icon.width(), right = -1;
        for (int y = 32; y < 58; ++y)
            for (int x = 0; x < icon.width(); ++x)
                if (qAlpha(icon.pixel(x, y)) > 200 && qGray(icon.pixel(x, y)) < 120)
                    left = std::min(left, x), right = std::max(right, x);
        ASSERT_GE(right, left) << "no label";
        EXPECT_GT(left, 10);
        EXPECT_LT(right, 54);
    }
}
