#include "platform/desktop/MoviePosterFrame.h"
#include "platform/desktop/ThumbnailService.h"

#include "tests/content/MovieFixture.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

namespace {

// The movie fixture's top-left corner grows 4 steps brighter a frame, on a bluish ground: the mean blue
// of that corner tells roughly which frame a picture shows.
int cornerBlue(const QImage& image)
{
    int sum = 0;
    int count = 0;
    for (int y = 1; y < 6; ++y)
        for (int x = 1; x < 6; ++x, ++count)
            sum += QColor(image.pixel(x, y)).blue();
    return sum / count;
}

QString movie(const QString& name, test::MovieCodec codec, int frames, int rotation = 0, int width = 160,
              int height = 120)
{
    static const QString folder = test::makeTemporaryFolder(QStringLiteral("movies"));
    const QString path = folder + QLatin1Char('/') + name;
    QString error;
    EXPECT_TRUE(test::writeTestMovie(path, codec, frames, &error, rotation, width, height)) << error.toStdString();
    return path;
}

} // namespace

TEST(MoviePosterFrameTest, APosterFrameIsAPictureATenthOfTheWayInAsTheMovieIsShown)
{
    // The start of the fixture has a corner blue of about 60, its tenth (of 100 frames) about 105.
    const QImage first = platform::MoviePosterFrame::imageForFile(movie(QStringLiteral("Two.mp4"), test::MovieCodec::Mpeg4, 2), 128);
    ASSERT_FALSE(first.isNull()) << "a movie too short to go a tenth into shows its start";
    const int firstBlue = cornerBlue(first);

    struct Case {
        const char* name;
        test::MovieCodec codec;
        int rotation;
        int size;
        QSize expected;
    };
    const Case cases[] = {
        {"Clip.mp4", test::MovieCodec::Mpeg4, 0, 128, QSize(128, 96)},
        {"Clip.avi", test::MovieCodec::MotionJpeg, 0, 128, QSize(128, 96)},
        {"Upright.mp4", test::MovieCodec::Mpeg4, 90, 128, QSize(96, 128)},
        {"Small.mp4", test::MovieCodec::Mpeg4, 0, 1024, QSize(160, 120)},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QString path = movie(QString::fromLatin1(each.name), each.codec, 100, each.rotation);
        const QImage poster = platform::MoviePosterFrame::imageForFile(path, each.size);
        ASSERT_FALSE(poster.isNull());
        EXPECT_EQ(poster.size(), each.expected) << "fitted in, turned as shown, never enlarged";
        if (each.rotation == 0)
            EXPECT_GT(cornerBlue(poster), firstBlue + 25) << "a frame a little way in, not the first";
        else
            // Turned a quarter clockwise, the stored dark top-left corner shows at the top right, and the
            // brighter bottom-left one at the top left.
            EXPECT_LT(QColor(poster.pixel(poster.width() - 4, 3)).blue() + 60, QColor(poster.pixel(3, 3)).blue());
    }

    // The thumbnail service takes movies' poster frames, drawn as an icon.
    const QImage icon = platform::ThumbnailService().thumbnailForFile(movie(QStringLiteral("Icon.mp4"), test::MovieCodec::Mpeg4, 25));
    ASSERT_FALSE(icon.isNull());
    EXPECT_LE(icon.width(), 128);
    EXPECT_LE(icon.height(), 128);
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
}

TEST(MoviePosterFrameTest, FilesWithoutAPosterFrameGiveNothingAndALogLine)
{
    const QString folder = test::makeTemporaryFolder(QStringLiteral("not-movies"));
    test::writeFile(folder + QStringLiteral("/Junk.mp4"), QByteArray(4096, '\x17'));
    QString error;
    ASSERT_TRUE(test::writeTestMP3(folder + QStringLiteral("/Tone.mp3"), 500, &error)) << error.toStdString();
    // Wider than any frame decoded for a thumbnail.
    const QString wide = movie(QStringLiteral("Wide.avi"), test::MovieCodec::MotionJpeg, 2, 0, 17000, 16);

    struct Case {
        QString path;
        int timeLimit;
        const char* reason;
    };
    const Case cases[] = {
        {folder + QStringLiteral("/Junk.mp4"), platform::MoviePosterFrame::DefaultTimeLimit, "it does not open"},
        {folder + QStringLiteral("/Tone.mp3"), platform::MoviePosterFrame::DefaultTimeLimit, "it has no pictures"},
        {folder + QStringLiteral("/Missing.mp4"), platform::MoviePosterFrame::DefaultTimeLimit, "it is no file"},
        {wide, platform::MoviePosterFrame::DefaultTimeLimit, "its frames are too large (17000 x 16)"},
        // Decoding a few frames this large takes longer than a millisecond on any machine.
        {movie(QStringLiteral("Large.avi"), test::MovieCodec::MotionJpeg, 20, 0, 1920, 1080), 1, "it took longer than 1 ms"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.reason);
        test::StandardErrorCapture log;
        EXPECT_TRUE(platform::MoviePosterFrame::imageForFile(each.path, 128, each.timeLimit).isNull());
        EXPECT_TRUE(log.text().contains(QByteArray(QByteArray("gave no poster frame: ") + each.reason))) << log.text().toStdString();
    }
}
