/*
 * Tests the movie and sound plug-ins and their editors against real files: which plug-in claims a
 * file type, what loads, what a damaged file reports, and how playback starts, moves and stops. A
 * test typically puts a file in the library's folder, makes an item for it, opens a shown editor
 * and turns the event loop until the movie has loaded or failed. The files are WAV bytes built
 * here, movies and MP3s from the fixture writers, or deliberately broken data. Loading, posters
 * and video frames arrive through the event loop, so each wait has a time limit and ends in a
 * failed check rather than a hang.
 */
#include "content/MoviePlugIn/CVMovieEditor.h"
#include "content/MoviePlugIn/CVMoviePlugIn.h"
#include "content/SoundPlugIn/CVSoundEditor.h"
#include "content/SoundPlugIn/CVSoundPlugIn.h"
#include "content/core/CVPlugInManager.h"
#include "model/CVItem.h"
#include "model/CVLibraryConstants.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/content/MovieFixture.h"
#include "tests/model/LibraryStoreFixture.h"
#include "tests/support/TestHelpers.h"
#include "platform/core/ManualClock.h"
#include "platform/desktop/PictureDecoderProcess.h"
#include "platform/media/MoviePlayerView.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QSlider>
#include <QVideoSink>
#include <QVideoFrame>
#include <QVideoWidget>
#include <QtEndian>

namespace {

// A mono 16-bit PCM WAV of milliseconds of a 440 Hz square wave.
QByteArray wav(int milliseconds)
{
    // A low rate keeps the files small: 400 ms gives 3200 samples, or 6400 bytes.
    const int rate = 8000;
    const int samples = rate * milliseconds / 1000;
    QByteArray data;
    for (int i = 0; i < samples; ++i) {
        // The sign flips every 9 samples, so one wave takes 18, about 444 Hz at this rate.
        const qint16 sample = (i / 9) % 2 ? 8000 : -8000;
        data.append(reinterpret_cast<const char*>(&sample), 2);
    }
    // WAV numbers are little-endian whatever the machine's own order is.
    auto le32 = [](quint32 value) {
        QByteArray bytes(4, 0);
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    auto le16 = [](quint16 value) {
        QByteArray bytes(2, 0);
        qToLittleEndian(value, bytes.data());
        return bytes;
    };
    // The header is 44 bytes. The RIFF size leaves out its own first 8, hence 36 plus the data.
    // The fmt block of 16 bytes says PCM, one channel, the rate, bytes per second, 2 bytes per
    // sample and 16 bits.
    return "RIFF" + le32(36 + data.size()) + "WAVEfmt " + le32(16) + le16(1) + le16(1) + le32(rate) +
           le32(rate * 2) + le16(2) + le16(16) + "data" + le32(data.size()) + data;
}

// Gives each test a new library, both plug-ins, and helpers to put a file in the library and open
// it in an editor.
class MoviePlugInTest : public LibraryStoreFixture {
protected:
    void SetUp() override
    {
        LibraryStoreFixture::SetUp();
        newLibrary();
        // Poster frames are decoded by the decoder program, as in the installed program.
        platform::PictureDecoderProcess::setDecoderPath(test::programPath("corvale-render"));
    }
    void TearDown() override
    {
        // The decoder path is static and would outlive this fixture, so it is reset for tests that
        // run later in the same program.
        platform::PictureDecoderProcess::setDecoderPath(QString());
        LibraryStoreFixture::TearDown();
    }
    // Writes the file before making its item, then has the item work out its full path. The name
    // has to be a plain file name, since it is joined to the folder of the item's type.
    CVItem* itemWithFile(int itemType, const QString& name, const QByteArray& contents)
    {
        test::writeFile(CVLibraryManager::sharedManager().libraryFolderPathForType(itemType) + QLatin1Char('/') + name,
                        contents);
        CVItem* item = CVItem::itemWithItemType(itemType, name, context.get());
        item->updateAbsoluteFilename();
        return item;
    }
    // The cast is not checked at run time, so Editor has to be the class the plug-in really makes,
    // or a base of it. The returned pointer owns the editor and deletes it at the end of the test.
    template <class Editor>
    std::unique_ptr<Editor> shownEditor(CVPlugIn& plugIn, CVItem* item)
    {
        std::unique_ptr<Editor> editor(static_cast<Editor*>(plugIn.editorForItem(item)));
        editor->view()->resize(480, 320);
        editor->view()->show();
        return editor;
    }
    // Waits until the media framework has loaded the movie or given up on it.
    static platform::Movie::Status settled(CVMovieEditor& editor)
    {
        QElapsedTimer timer;
        timer.start();
        // Loading goes on only while events are processed, so this turns the loop in slices of up
        // to 20 ms, for about 10 seconds at most. After a timeout the answer is still Loading,
        // which satisfies neither a check for Loaded nor one for Failed.
        while (editor.movie() && editor.movie()->status() == platform::Movie::Status::Loading &&
               timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // An editor that made no movie at all counts as failed.
        return editor.movie() ? editor.movie()->status() : platform::Movie::Status::Failed;
    }

    // As members of the fixture, the plug-ins outlive the editors, which are local to each test.
    CVMoviePlugIn moviePlugIn;
    CVSoundPlugIn soundPlugIn;
};

} // namespace

TEST_F(MoviePlugInTest, SoundTypesWinOverMovieTypesAndPDFIsNeverAMovie)
{
    // The movie plug-in is listed first, so the sound types below must go to the sound plug-in in
    // spite of that order.
    const CVPlugInManager manager(CVPlugInLoadList{
        {}, {&CVPlugIn::plugin<CVMoviePlugIn>, &CVPlugIn::plugin<CVSoundPlugIn>}, {}, {}});
    for (const char* type : {"wav", "m4a", "flac", "m4b", "caf", "'M4A '", "mid"})
        EXPECT_EQ(manager.pluginForFileType(QString::fromLatin1(type)),
                  manager.pluginWithIdentifier(CVSoundPlugIn::classIdentifier()))
            << type;
    // The same rule seen from the movie plug-in's side: the first file type of each format it
    // offers must be neither a sound type nor pdf.
    for (const CVPlugInFormatPointer& format : moviePlugIn.supportedFileFormats()) {
        EXPECT_FALSE(CVSoundPlugIn::soundFileTypes().contains(format->fileTypes().value(0)));
        EXPECT_NE(format->fileTypes().value(0), QStringLiteral("pdf"));
    }
    EXPECT_FALSE(manager.pluginForFileType(QStringLiteral("pdf")));
    for (const char* type : {"mp4", "mov", "avi", "mkv"})
        EXPECT_EQ(manager.pluginForFileType(QString::fromLatin1(type)),
                  manager.pluginWithIdentifier(CVMoviePlugIn::classIdentifier()))
            << type;
}

// Headless there is no sound device: the WAV is opened and loaded by the media framework, and play and
// stop are asked of it, but nothing is heard.
TEST_F(MoviePlugInTest, AWAVLoadsInTheSoundPlayerAndStopsWhenLeft)
{
    CVItem* item = itemWithFile(CVSoundItemType, QStringLiteral("Tone.wav"), wav(400));
    const auto editor = shownEditor<CVSoundEditor>(soundPlugIn, item);
    EXPECT_EQ(editor->nibName(), QStringLiteral("SoundView"));
    ASSERT_EQ(settled(*editor), platform::Movie::Status::Loaded) << editor->movie()->errorString().toStdString();
    // The length is the framework's own figure, so it is compared with some tolerance.
    EXPECT_NEAR(double(editor->movie()->duration()), 400.0, 60.0);
    EXPECT_FALSE(editor->movie()->hasVideo());
    EXPECT_TRUE(editor->movieView()->message().isEmpty());
    saveEditorShot(editor->view(), QStringLiteral("sound-editor"));
    // The editor is left without stopping the sound first, so endDisplay has to do it. Saving and
    // reverting must still succeed afterwards.
    editor->movie()->play();
    editor->endDisplay();
    EXPECT_FALSE(editor->movie()->isPlaying());
    EXPECT_TRUE(editor->saveItem());
    EXPECT_TRUE(editor->revertToSaved());
}

TEST_F(MoviePlugInTest, FilesThatCannotBePlayedSayWhy)
{
    // The three cases are bytes of no movie format, an empty file and a broken header. Thirty
    // bytes of the WAV end inside the fmt block, before any data block begins.
    const QByteArray tone = wav(300);
    const struct {
        int itemType;
        const char* name;
        QByteArray contents;
    } cases[] = {
        {CVMovieItemType, "Noise.mp4", QByteArray("definitely not a movie ").repeated(40)},
        {CVMovieItemType, "Empty.mov", QByteArray()},
        {CVSoundItemType, "Cut.wav", tone.left(30)},
    };
    for (const auto& damaged : cases) {
        SCOPED_TRACE(damaged.name);
        // The cast gives both branches the plug-ins' common base, so one reference can stand for
        // either.
        CVPlugIn& plugIn = damaged.itemType == CVSoundItemType ? static_cast<CVPlugIn&>(soundPlugIn) : moviePlugIn;
        const auto editor = shownEditor<CVMovieEditor>(plugIn, itemWithFile(damaged.itemType,
                                                                            QString::fromLatin1(damaged.name),
                                                                            damaged.contents));
        EXPECT_EQ(settled(*editor), platform::Movie::Status::Failed);
        saveEditorShot(editor->view(), QStringLiteral("movie-damaged"));
        // The message must name the file, not merely say that something failed.
        EXPECT_TRUE(editor->movieView()->message().contains(QString::fromLatin1(damaged.name)));
    }
    // A file gone from disk: reverting answers that it failed.
    CVItem* gone = itemWithFile(CVMovieItemType, QStringLiteral("Gone.mp4"), tone);
    const auto editor = shownEditor<CVMovieEditor>(moviePlugIn, gone);
    // Removed only once the editor is open, so reverting has to notice that the file is no longer
    // there. What the file held does not matter here.
    QFile::remove(gone->absoluteFilename());
    EXPECT_FALSE(editor->revertToSaved());
    EXPECT_FALSE(editor->movieView()->message().isEmpty());
}

// Movies encoded here, in the two codecs the media libraries write without anything else: each loads
// with its picture and length; one cut short says it cannot be played.
TEST_F(MoviePlugInTest, RealMoviesLoadWithPictureAndLength)
{
    // The encoder writes straight to a path, so these movies are put in the library's folder
    // directly instead of through itemWithFile.
    const QString folder = CVLibraryManager::sharedManager().libraryFolderPathForType(CVMovieItemType);
    const struct {
        const char* name;
        test::MovieCodec codec;
    } movies[] = {{"Clip.mp4", test::MovieCodec::Mpeg4}, {"Clip.avi", test::MovieCodec::MotionJpeg}};
    for (const auto& movie : movies) {
        SCOPED_TRACE(movie.name);
        const QString name = QString::fromLatin1(movie.name);
        QString error;
        // 25 frames at 25 a second make the 1000 ms checked below.
        ASSERT_TRUE(test::writeTestMovie(folder + QLatin1Char('/') + name, movie.codec, 25, &error))
            << error.toStdString();
        CVItem* item = CVItem::itemWithItemType(CVMovieItemType, name, context.get());
        item->updateAbsoluteFilename();
        const auto editor = shownEditor<CVMovieEditor>(moviePlugIn, item);
        ASSERT_EQ(settled(*editor), platform::Movie::Status::Loaded) << editor->movie()->errorString().toStdString();
        EXPECT_TRUE(editor->movie()->hasVideo());
        EXPECT_NEAR(double(editor->movie()->duration()), 1000.0, 100.0);
        EXPECT_TRUE(editor->movieView()->message().isEmpty());
        // Until it plays, the movie's poster frame stands in its picture.
        EXPECT_TRUE(test::runUntil([&] { return editor->movieView()->isShowingPoster(); }));
        // The poster has the movie's own size, not that of the 480 × 320 editor.
        EXPECT_EQ(editor->movieView()->posterImage().size(), QSize(160, 120));
        // Playing, frames reach the picture (offscreen nothing draws it, so it is read from the sink).
        QVideoSink* sink = editor->movieView()->videoWidget()->videoSink();
        editor->movie()->play();
        QElapsedTimer timer;
        timer.start();
        QImage frame;
        // The sink gives a null image until the first frame arrives. If none comes within 5
        // seconds, the size check below fails and the drawing is skipped.
        while (frame.isNull() && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            frame = sink->videoFrame().toImage();
        }
        EXPECT_EQ(frame.size(), QSize(160, 120));
        if (!frame.isNull()) {
            QWidget* picture = editor->movieView()->videoWidget();
            QImage shot = editor->view()->grab().toImage();
            QPainter painter(&shot);
            // The grabbed view lacks the video, so the frame is painted in, scaled to fit and
            // centred. In a picture area of 480 × 270, a 160 × 120 frame becomes 360 × 270 and
            // starts 60 from the left.
            const QSize size = frame.size().scaled(picture->size(), Qt::KeepAspectRatio);
            const QPoint origin = picture->mapTo(editor->view(), QPoint((picture->width() - size.width()) / 2,
                                                                        (picture->height() - size.height()) / 2));
            painter.drawImage(QRect(origin, size), frame);
            painter.end();
            // The shot is kept only when the environment names a folder. Both movies use the same
            // file name, so the AVI's shot replaces the MP4's.
            if (const QByteArray folder = qgetenv("CORVALE_EDITOR_SHOTS"); !folder.isEmpty())
                shot.save(QString::fromLocal8Bit(folder) + QStringLiteral("/movie-editor.png"));
        }
        editor->endDisplay();
        EXPECT_FALSE(editor->movie()->isPlaying());
    }

    // Uses the Clip.mp4 written by the loop above, so it has to come after it. The index stands at
    // the end of that file, so the first half holds pictures but no way to find them.
    const QByteArray whole = test::readFile(folder + QStringLiteral("/Clip.mp4"));
    const auto cut = shownEditor<CVMovieEditor>(
        moviePlugIn, itemWithFile(CVMovieItemType, QStringLiteral("Cut.mp4"), whole.left(whole.size() / 2)));
    EXPECT_EQ(settled(*cut), platform::Movie::Status::Failed);
    EXPECT_TRUE(cut->movieView()->message().contains(QStringLiteral("Cut.mp4")));
}

// MP3 is not in the media framework's own list of decodable files, but its back end plays it: MP3 files
// are sound items and load with their length.
TEST_F(MoviePlugInTest, MP3FilesAreSoundsThatLoad)
{
    // Both plug-ins are loaded, so this also shows that the movie plug-in does not take mp3.
    const CVPlugInManager manager(CVPlugInLoadList{
        {}, {&CVPlugIn::plugin<CVMoviePlugIn>, &CVPlugIn::plugin<CVSoundPlugIn>}, {}, {}});
    EXPECT_EQ(manager.pluginForFileType(QStringLiteral("mp3")),
              manager.pluginWithIdentifier(CVSoundPlugIn::classIdentifier()));
    const QString path =
        CVLibraryManager::sharedManager().libraryFolderPathForType(CVSoundItemType) + QStringLiteral("/Tone.mp3");
    QString error;
    ASSERT_TRUE(test::writeTestMP3(path, 1000, &error)) << error.toStdString();
    CVItem* item = CVItem::itemWithItemType(CVSoundItemType, QStringLiteral("Tone.mp3"), context.get());
    item->updateAbsoluteFilename();
    const auto editor = shownEditor<CVSoundEditor>(soundPlugIn, item);
    ASSERT_EQ(settled(*editor), platform::Movie::Status::Loaded) << editor->movie()->errorString().toStdString();
    // MP3 sound comes in whole frames, so the file runs slightly over the second asked for, and
    // the tolerance allows for that.
    EXPECT_NEAR(double(editor->movie()->duration()), 1000.0, 100.0);
    EXPECT_FALSE(editor->movie()->hasVideo());
}

// Without a sound output the sound plays silently: the player says so, and its position and slider run
// on the program's clock within the sound's length (here a manual clock), pause, and stop at the end.
TEST_F(MoviePlugInTest, ASoundsPositionRunsWithItsClockAndTheSliderFollowsIt)
{
    if (platform::Movie::hasSoundOutput())
        GTEST_SKIP() << "a sound device is present: the position is the sound output's";
    platform::ManualClock clock;
    // Set before the editor is made, so that its movie runs on this clock from the start.
    platform::Clock::setCurrent(&clock);
    // Puts the normal clock back even when an ASSERT ends the test early. It is declared after the
    // clock and before the editor, so on leaving the editor goes first, then the setting, and the
    // clock itself last.
    struct Restore {
        ~Restore() { platform::Clock::setCurrent(nullptr); }
    } restore;
    CVItem* item = itemWithFile(CVSoundItemType, QStringLiteral("Tone.wav"), wav(2000));
    const auto editor = shownEditor<CVSoundEditor>(soundPlugIn, item);
    ASSERT_EQ(settled(*editor), platform::Movie::Status::Loaded);
    platform::Movie* movie = editor->movie();
    QSlider* slider = editor->movieView()->positionSlider();
    // The end is checked against the length the framework reports, which may differ a little from
    // 2000.
    const qint64 length = movie->duration();
    ASSERT_NEAR(double(length), 2000.0, 60.0);
    EXPECT_FALSE(editor->movieView()->soundNote().isEmpty());
    // Waits up to 5 seconds of real time for the slider to reach the position, then requires the
    // movie to agree exactly. The waiting does not advance the manual clock, so the expected
    // position stays put meanwhile.
    auto shows = [&](qint64 position) {
        QElapsedTimer timer;
        timer.start();
        while (slider->value() != position && timer.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return movie->position() == position && slider->value() == position;
    };

    movie->play();
    EXPECT_TRUE(movie->isPlaying());
    clock.advance(500);
    EXPECT_TRUE(shows(500)) << movie->position() << " " << slider->value() << " of " << slider->maximum();
    movie->pause();
    // Time that passes during a pause must not count, so the position stays at 500.
    clock.advance(1000);
    EXPECT_TRUE(shows(500)) << "paused";
    // Moving while paused sets a new base: 1200 here, and 1500 after another 300 ms of play.
    movie->setPosition(1200);
    EXPECT_TRUE(shows(1200));
    movie->play();
    clock.advance(300);
    EXPECT_TRUE(shows(1500));
    // This would lead to 6500, far past the end, so the position must stop at the length and
    // playing must end by itself.
    clock.advance(5000);
    EXPECT_TRUE(shows(length)) << "stopped at the end";
    EXPECT_FALSE(movie->isPlaying());
    movie->play();
    // The clock has not moved since play was called, so a restart shows exactly 0.
    EXPECT_TRUE(shows(0)) << "played again from the start";
    editor->endDisplay();
    EXPECT_FALSE(movie->isPlaying());
}
