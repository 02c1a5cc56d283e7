/*
 * Checks thumbnails from three sides: freedesktop thumbnailer entries, the thumbnail service with
 * its own renderers, and the decoder program run directly. The fixture points XDG_DATA_HOME at a
 * temporary folder and names the decoder program. Tests write their entries there before they
 * construct a thumbnailer. Failures are judged by a null image together with the text captured
 * from standard error. The count of idle decoder processes shows whether a decoder was kept for
 * the next file or dropped.
 */
#include "platform/desktop/ChildProcess.h"
#include "platform/desktop/FreedesktopThumbnailer.h"
#include "platform/desktop/PictureDecoderProcess.h"
#include "platform/desktop/ThumbnailService.h"

#include "tests/content/MovieFixture.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>

#include <csignal>

using platform::FreedesktopThumbnailer;
using platform::ThumbnailService;

namespace {

// Thumbnailer entries of the test's own, in a data folder searched before the system's.
class ThumbnailerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousDataHome = qgetenv("XDG_DATA_HOME");
        dataHome = test::makeTemporaryFolder(QStringLiteral("xdg-data"));
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        QDir().mkpath(dataHome + QStringLiteral("/thumbnailers"));
        files = test::makeTemporaryFolder(QStringLiteral("files"));
        // Pictures and PDF pages are decoded by the decoder program, as in the installed program.
        platform::PictureDecoderProcess::setDecoderPath(test::programPath("corvale-render"));
    }
    // The environment and the decoder path belong to the whole process, so both are put back for
    // later tests. The shared thumbnailer is reloaded after the variable is restored, so that it
    // reads the right folders.
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", previousDataHome);
        FreedesktopThumbnailer::shared().reload();
        platform::PictureDecoderProcess::setDecoderPath(QString());
    }

    // A thumbnailer for mimeType that runs script (a shell script; $1 the size, $2 the input, $3 the output).
    void addThumbnailer(const QString& name, const QString& mimeType, const QByteArray& script)
    {
        const QString program = dataHome + QLatin1Char('/') + name + QStringLiteral(".sh");
        test::writeFile(program, "#!/bin/sh\n" + script);
        // The entry names the script itself as its program, so it must be executable; the
        // #!/bin/sh line then picks the shell.
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The order %s %i %o in Exec is what makes the size $1, the input $2 and the output $3 in
        // the scripts.
        test::writeFile(dataHome + QStringLiteral("/thumbnailers/") + name + QStringLiteral(".thumbnailer"),
                        "[Thumbnailer Entry]\nTryExec=" + program.toUtf8() + "\nExec=" + program.toUtf8() +
                            " %s %i %o\nMimeType=" + mimeType.toUtf8() + ";\n");
    }

    // Writes a file into the test's folder and returns its path; the same name again replaces the
    // earlier contents.
    QString file(const QString& name, const QByteArray& contents = "content")
    {
        const QString path = files + QLatin1Char('/') + name;
        test::writeFile(path, contents);
        return path;
    }

    // What XDG_DATA_HOME held before SetUp, for TearDown to put back.
    QByteArray previousDataHome;
    QString dataHome;
    QString files;
};

} // namespace

TEST_F(ThumbnailerFixture, AThumbnailerThatHangsOrCrashesGivesNothingAndALogLine)
{
    // A picture the good thumbnailer hands back as it is.
    const QString picture = files + QStringLiteral("/picture.png");
    QImage red(300, 150, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(picture));
    addThumbnailer(QStringLiteral("good"), QStringLiteral("text/x-good"), "cp '" + picture.toUtf8() + "' \"$3\"\n");
    // With exec the sleep takes the shell's place, so the process that is stopped at the limit is
    // the one that hangs and no child outlives it.
    addThumbnailer(QStringLiteral("hang"), QStringLiteral("text/x-hang"), "exec sleep 60\n");
    // The shell sends the signal to itself, so the started process ends by a signal and not with
    // an exit status.
    addThumbnailer(QStringLiteral("crash"), QStringLiteral("text/x-crash"), "kill -SEGV $$\n");
    addThumbnailer(QStringLiteral("fails"), QStringLiteral("text/x-fails"), "exit 3\n");
    // An image far larger than any thumbnail is refused before it is decoded.
    const QString huge = files + QStringLiteral("/huge.png");
    QImage big(5000, 10, QImage::Format_RGB32);
    big.fill(Qt::blue);
    ASSERT_TRUE(big.save(huge));
    addThumbnailer(QStringLiteral("huge"), QStringLiteral("text/x-huge"), "cp '" + huge.toUtf8() + "' \"$3\"\n");
    FreedesktopThumbnailer thumbnailer;

    // Looks an entry up by type. It uses EXPECT because the ASSERT macros return without a value,
    // which a lambda that returns a pointer cannot do.
    const auto entry = [&](const QString& type) {
        const FreedesktopThumbnailer::Entry* found = thumbnailer.entryForMimeType(type);
        EXPECT_TRUE(found) << type.toStdString();
        return found;
    };
    // The 300 by 150 picture has to fit in 128, so its height becomes 150 * 128 / 300 = 64.
    const QImage good = thumbnailer.thumbnailWithEntry(*entry(QStringLiteral("text/x-good")), file(QStringLiteral("a")), 128);
    ASSERT_FALSE(good.isNull());
    EXPECT_EQ(good.size(), QSize(128, 64)) << "scaled to the size asked for";
    EXPECT_EQ(QColor(good.pixel(64, 32)), QColor(Qt::red));

    struct Case {
        const char* type;
        const char* reason;
    };
    const Case cases[] = {
        {"text/x-hang", "it took longer than 1500 ms"},
        {"text/x-crash", "it crashed"},
        {"text/x-fails", "it exited with status 3"},
        {"text/x-huge", "its image is too large"},
    };
    for (const Case& each : cases) {
        // A fresh capture for each case, so a reason logged for an earlier one cannot satisfy this
        // one.
        test::StandardErrorCapture captured;
        QElapsedTimer timer;
        timer.start();
        const QImage image = thumbnailer.thumbnailWithEntry(*entry(QString::fromLatin1(each.type)),
                                                            file(QStringLiteral("b")), 128, 1500);
        EXPECT_TRUE(image.isNull()) << each.type;
        // The bound lies far above the 1500 ms limit to allow for a busy machine, yet below the 60
        // seconds of the sleep, so passing means the script was cut short.
        EXPECT_LT(timer.elapsed(), 30000) << each.type << ": stopped at its limit";
        EXPECT_TRUE(captured.text().contains(each.reason)) << each.type << ": " << captured.text().toStdString();
    }
}

TEST_F(ThumbnailerFixture, EntriesAreFoundByTypeAndAncestorAndFieldCodesExpand)
{
    addThumbnailer(QStringLiteral("plain"), QStringLiteral("text/plain"), "exit 1\n");
    // An entry whose program is missing is left out.
    test::writeFile(dataHome + QStringLiteral("/thumbnailers/missing.thumbnailer"),
                    "[Thumbnailer Entry]\nTryExec=/nonexistent/program\nExec=/nonexistent/program %i %o\nMimeType=text/x-csrc;\n");
    FreedesktopThumbnailer thumbnailer;
    // The missing program's entry names text/x-csrc exactly and would be the closer match. Getting
    // the text/plain entry shows both that the broken one was dropped and that the lookup went on
    // to the parent type.
    const FreedesktopThumbnailer::Entry* forC = thumbnailer.entryForMimeType(QStringLiteral("text/x-csrc"));
    ASSERT_TRUE(forC) << "C source inherits from plain text";
    EXPECT_TRUE(forC->path.endsWith(QLatin1String("plain.thumbnailer")));

    // Eight arguments go in and seven come out, as %x vanishes. %u becomes a file URL with the
    // space written as %20, %i keeps the path as it is, and %% turns into a single percent sign.
    // The space, semicolon and $(x) in the name check that nothing is split or expanded as a shell
    // would.
    const QStringList expanded = FreedesktopThumbnailer::expandedArguments(
        {QStringLiteral("prog"), QStringLiteral("-s"), QStringLiteral("%s"), QStringLiteral("%u"), QStringLiteral("%i"),
         QStringLiteral("%o"), QStringLiteral("100%%"), QStringLiteral("%x")},
        QStringLiteral("/tmp/a file;$(x).txt"), QStringLiteral("/tmp/out.png"), 256);
    EXPECT_EQ(expanded, (QStringList{QStringLiteral("prog"), QStringLiteral("-s"), QStringLiteral("256"),
                                     QStringLiteral("file:///tmp/a%20file;$(x).txt"), QStringLiteral("/tmp/a file;$(x).txt"),
                                     QStringLiteral("/tmp/out.png"), QStringLiteral("100%")}))
        << "one argument each, the name as it stands; an unknown code goes";
}

TEST_F(ThumbnailerFixture, TheProgramsOwnRenderersComeFirstAndIconsAreAtMost128)
{
    ThumbnailService service;
    // Keeps thumbnailers installed on the machine out, so that a picture can only come from the
    // program's own renderers.
    service.setUsesDesktopThumbnailers(false);
    // A picture, wider than tall.
    const QString picture = files + QStringLiteral("/photo.jpg");
    QImage photo(640, 320, QImage::Format_RGB32);
    photo.fill(QColor(20, 120, 200));
    ASSERT_TRUE(photo.save(picture, "JPG"));
    // A PDF whose first page is green.
    const QString pdf = files + QStringLiteral("/doc.pdf");
    {
        // The painter is declared after the writer and so is destroyed first, which finishes the
        // document. The block ends before the file is read, so the PDF is complete on disk.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), QColor(0, 160, 0));
        // The second page is red with no green in it, so a thumbnail of the wrong page would fail
        // the check on green below.
        writer.newPage();
        painter.fillRect(QRect(0, 0, writer.width(), writer.height()), QColor(160, 0, 0));
    }
    const QImage fromPicture = service.thumbnailForFile(picture);
    ASSERT_FALSE(fromPicture.isNull());
    EXPECT_LE(fromPicture.width(), 128);
    EXPECT_LE(fromPicture.height(), 128);
    // JPEG compression and scaling shift colours a little, hence a margin of 12 around the blue of
    // 200.
    EXPECT_LT(qAbs(QColor(fromPicture.pixel(64, fromPicture.height() / 2)).blue() - 200), 12);
    EXPECT_EQ(qAlpha(fromPicture.pixel(0, 0)), 0) << "drawn as an icon: a sheet on a transparent square";

    // The last argument asks for the bare picture and not the icon, so sizes and pixels can be
    // checked directly. An A4 page is taller than wide, so its height is the side that reaches
    // 128.
    const QImage fromPdf = service.thumbnailForFile(pdf, 128, false);
    ASSERT_FALSE(fromPdf.isNull());
    EXPECT_EQ(fromPdf.height(), 128);
    EXPECT_GT(QColor(fromPdf.pixel(fromPdf.width() / 2, 64)).green(), 120) << "the first page";
    EXPECT_EQ(service.decoder().idleProcessIds().size(), 1) << "decoded in the decoder program, which is kept for the next file";

    // A registered renderer wins for its type; a type nobody renders gets nothing.
    service.registerRenderer(QStringLiteral("image/jpeg"), [](const QString&, int) {
        // The renderer ignores the path and size it is given; its small yellow square could not be
        // mistaken for the photo.
        QImage mark(10, 10, QImage::Format_RGB32);
        mark.fill(Qt::yellow);
        return mark;
    });
    // The same photo came out blue above, so yellow shows that the registered renderer is asked
    // before the built-in one.
    EXPECT_EQ(QColor(service.thumbnailForFile(picture, 128, false).pixel(5, 5)), QColor(Qt::yellow));
    EXPECT_TRUE(service.thumbnailForFile(file(QStringLiteral("data.bin"), QByteArray(100, '\1'))).isNull());

    // Nothing inside the excluded folder (decrypted viewing copies) is rendered.
    service.setExcludedFolder(files);
    // This picture has a registered renderer and was rendered a moment ago, so only the folder can
    // be the reason for the null image.
    EXPECT_TRUE(service.thumbnailForFile(picture).isNull());
}

namespace {

// Faults the decoder program plays for files named after them, while a test wants them.
class DecoderFaults {
public:
    // Set before the first decoder starts, because a child process receives its environment at
    // that moment. The destructor removes the variable again, so decoders started by later tests
    // play no faults.
    DecoderFaults() { qputenv("CORVALE_RENDER_TEST_FAULTS", "1"); }
    ~DecoderFaults() { qunsetenv("CORVALE_RENDER_TEST_FAULTS"); }
};

// A picture of one colour encoded as PNG in memory. PNG is lossless, so tests can compare the
// decoded colour exactly.
QByteArray pngBytes(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

} // namespace

// A picture, PDF or movie that makes the decoder crash, hang or answer with a huge picture gets no
// thumbnail and one log line, and the next file its own thumbnail from a fresh decoder.
TEST_F(ThumbnailerFixture, ADecoderThatCrashesHangsOrAnswersHugeCostsOnlyItsFile)
{
    // Declared before the service, so the variable is in place for every decoder the service
    // starts and is cleared only after the service is gone.
    const DecoderFaults faults;
    ThumbnailService service;
    service.setUsesDesktopThumbnailers(false);
    const QByteArray picture = pngBytes(200, 100, QColor(0, 0, 200));
    const QString next = file(QStringLiteral("next.png"), picture);
    const QString nextMovie = files + QStringLiteral("/next.mp4");
    QString error;
    ASSERT_TRUE(test::writeTestMovie(nextMovie, test::MovieCodec::Mpeg4, 10, &error)) << error.toStdString();
    // The faulty movies get the same bytes as the good one, so that their names alone make the
    // difference.
    const QByteArray movie = test::readFile(nextMovie);

    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"crash.png", "it crashed"},
        {"crash.pdf", "it crashed"},
        {"hang.jpg", "it took longer than 1500 ms"},
        {"huge.png", "its image is too large"},
        {"crash.mp4", "it crashed"},
        {"hang.mp4", "it took longer than 1500 ms"},
        {"huge.mp4", "its image is too large"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const QByteArray name(each.name);
        const QString faulty = file(QString::fromLatin1(each.name), name.endsWith(".pdf")   ? QByteArray("%PDF-1.4\n%%EOF\n")
                                                                    : name.endsWith(".mp4") ? movie
                                                                                            : picture);
        // Only the hang waits for its limit; the others have all the time a busy machine needs.
        const bool hangs = QByteArray(each.name).startsWith("hang");
        // The shorter limit also appears in the expected log text, which names 1500 ms.
        service.setDecodeTimeLimit(hangs ? 1500 : 60000);
        {
            test::StandardErrorCapture captured;
            EXPECT_TRUE(service.thumbnailForFile(faulty).isNull());
            const QString log = QString::fromUtf8(captured.text());
            // Counting the line, and not just finding it, catches a failure that is logged twice
            // or a file that is tried again.
            EXPECT_EQ(log.count(QStringLiteral("The picture decoder gave no picture of ")), 1) << log.toStdString();
            EXPECT_TRUE(log.contains(faulty + QStringLiteral(": ") + QString::fromLatin1(each.reason))) << log.toStdString();
        }
        EXPECT_EQ(service.decoder().idleProcessIds().size(), 0) << "a decoder that failed is not asked again";
        // The next file is a healthy one and gets the long limit, so a slow start of a new decoder
        // cannot fail the test.
        service.setDecodeTimeLimit(60000);
        // No decoder was idle, so this file needs a newly started one. The 200 by 100 picture
        // comes out as 128 by 64, and its exact colour shows that it is this file's answer and not
        // a leftover of the faulty one.
        const QImage thumbnail = service.thumbnailForFile(next, 128, false);
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(thumbnail.size(), QSize(128, 64));
        EXPECT_EQ(QColor(thumbnail.pixel(64, 32)), QColor(0, 0, 200));
        EXPECT_EQ(service.thumbnailForFile(nextMovie, 128, false).size(), QSize(128, 96)) << "the next movie's poster frame";
    }

    // A movie the decoder finds no poster frame in gets the poster frame's own log line, and the decoder
    // stays for the next file.
    {
        // Only the name says movie; the 4096 equal bytes hold nothing that can be opened as one.
        const QString junk = file(QStringLiteral("junk.mp4"), QByteArray(4096, '\x42'));
        test::StandardErrorCapture captured;
        EXPECT_TRUE(service.thumbnailForFile(junk).isNull());
        const QString log = QString::fromUtf8(captured.text());
        EXPECT_EQ(log.count(QStringLiteral("Movie %1 gave no poster frame: ").arg(junk)), 1) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("The picture decoder gave no picture"))) << log.toStdString();
        // Finding no poster frame is a proper answer and no failure of the process, so the decoder
        // is kept.
        EXPECT_EQ(service.decoder().idleProcessIds().size(), 1);
    }

    // Files the decoder cannot read, or whose header says they are too large, get nothing quietly, and the
    // decoder stays for the next one.
    const QString broken = file(QStringLiteral("broken.png"), "\x89PNG not really");
    // One pixel past the side limit but a single row high, so the width alone gets it refused
    // while the file stays tiny.
    const QString wide = file(QStringLiteral("wide.png"), pngBytes(ThumbnailService::ImageSideLimit + 1, 1, Qt::red));
    for (const QString& path : {broken, wide}) {
        test::StandardErrorCapture captured;
        EXPECT_TRUE(service.thumbnailForFile(path).isNull());
        EXPECT_FALSE(captured.text().contains("The picture decoder gave no picture")) << captured.text().toStdString();
        EXPECT_EQ(service.decoder().idleProcessIds().size(), 1);
    }

    // A kept decoder that went away while idle is not asked: the next file is not lost with it.
    const QList<qint64> kept = service.decoder().idleProcessIds();
    // Stops the test here if no decoder is idle, since first() needs a list that is not empty.
    ASSERT_EQ(kept.size(), 1);
    ::kill(pid_t(kept.first()), SIGKILL);
    // In this file the state letter follows the command name in parentheses, so ") Z " marks a
    // process that has died but has not been reaped. Waiting for it matters because a kill takes
    // effect in its own time, and the next request could otherwise still meet a living decoder.
    const QString stat = QStringLiteral("/proc/%1/stat").arg(kept.first());
    ASSERT_TRUE(test::runUntil([&] {
        QFile file(stat);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(") Z ");
    }, 30000));
    test::StandardErrorCapture captured;
    // A picture and no failure line together show that the dead decoder was passed over before the
    // file was handed out.
    EXPECT_FALSE(service.thumbnailForFile(next).isNull());
    EXPECT_FALSE(captured.text().contains("The picture decoder gave no picture")) << captured.text().toStdString();
}

// The decoder program on its own: one answer for its arguments, PDF pages counted, a movie's poster frame,
// and arguments it does not understand refused.
TEST(PictureDecoderProgram, AnswersOnceForItsArgumentsAndRefusesOthers)
{
    // Runs outside the fixture, so it sets the decoder path itself and clears it again when the
    // decodes are done. The space in the PDF's name checks that a path reaches the program in one
    // piece.
    const QString folder = test::makeTemporaryFolder(QStringLiteral("decoder"));
    const QString pdf = folder + QStringLiteral("/three pages.pdf");
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        // The writer opens with its first page already there, so a new page is begun only from the
        // second round on; three rounds give three pages.
        for (int page = 0; page < 3; ++page) {
            if (page > 0)
                writer.newPage();
            painter.fillRect(QRect(0, 0, writer.width(), writer.height()), QColor(0, 0, 160));
        }
    }
    platform::PictureDecoderProcess::setDecoderPath(test::programPath("corvale-render"));
    platform::PictureDecoder::Request request;
    request.kind = platform::PictureDecoder::Kind::PDF;
    request.path = pdf;
    request.size = 64;
    request.lastPage = 3;
    // Decoded asks for the answer as an image in result.image, while the movie request further
    // down uses AsPNG and reads the encoded bytes from png.
    const auto answer = platform::PictureDecoderProcess::decodeOnce(request, 30000, 1024 * 1024,
                                                                    platform::PictureDecoderProcess::Picture::Decoded);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->result.pageCount, 3);
    EXPECT_EQ(answer->result.image.height(), 64);
    EXPECT_NEAR(QColor(answer->result.image.pixel(10, 32)).blue(), 160, 4);
    // A movie's poster frame, as the preview and the movie editor ask for it.
    request.kind = platform::PictureDecoder::Kind::Movie;
    request.path = folder + QStringLiteral("/clip.mp4");
    // The request is reused, so the page range left from the PDF is set back to 1.
    request.lastPage = 1;
    QString error;
    ASSERT_TRUE(test::writeTestMovie(request.path, test::MovieCodec::Mpeg4, 10, &error)) << error.toStdString();
    const auto poster = platform::PictureDecoderProcess::decodeOnce(request, 30000, 1024 * 1024,
                                                                    platform::PictureDecoderProcess::Picture::AsPNG);
    ASSERT_TRUE(poster);
    // The movie's 4:3 frame fitted into the size of 64 still held by the request gives 64 by 48.
    EXPECT_EQ(QImage::fromData(poster->png).size(), QSize(64, 48));
    platform::PictureDecoderProcess::setDecoderPath(QString());

    // An unknown kind, a page range that runs backwards, and an extra argument after --serve: each
    // must end with status 2. In the second list the -- closes the options, so the path after it
    // is taken as the file.
    for (const QStringList& arguments : {QStringList{QStringLiteral("--kind"), QStringLiteral("gif")},
                                         QStringList{QStringLiteral("--kind"), QStringLiteral("pdf"), QStringLiteral("--pages"),
                                                     QStringLiteral("3-1"), QStringLiteral("--"), pdf},
                                         QStringList{QStringLiteral("--serve"), QStringLiteral("extra")}}) {
        platform::ChildProcess process(test::programPath("corvale-render"));
        process.setArguments(arguments);
        const platform::ChildProcessResult result = process.run();
        EXPECT_EQ(result.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
    }
    // A request it does not understand ends the serving process.
    platform::ChildProcess serving(test::programPath("corvale-render"));
    serving.setArguments({QStringLiteral("--serve")});
    // The request arrives on standard input as one line of text, and the serving process must give
    // the same status 2 as for arguments it refuses.
    serving.setStandardInput("image 128 1 1 100 999999999\n");
    EXPECT_EQ(serving.run().exitCode, 2);
}
