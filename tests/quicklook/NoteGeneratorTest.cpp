/*
 * Tests the note preview and thumbnail generator both by running corvale-quicklook as a separate
 * process and by calling CVQuickLookGenerator in this one. A small note package goes into a
 * temporary folder, the program turns it into a PDF or a picture, and the result is opened again
 * and judged by page count, size, text and pixel colour. The thumbnail command is taken from the
 * thumbnailer entry in the checkout, so that entry and the program's own argument handling are
 * tested together. The entry is also compared with the XML that declares the note type.
 */
#include "quicklook/CVQuickLookGenerator.h"
#include "tests/support/TestHelpers.h"
#include "util/ui/CVPageView.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPdfDocument>
#include <QProcess>
#include <QUrl>
#include <QXmlStreamReader>

namespace {

// The generator's own folder in the checkout, beside the tests' folder.
QString generatorFile(const QString& name)
{
    // The path is worked out as text, climbing three levels from the test data folder; a missing
    // file shows only when the caller opens it.
    return QDir::cleanPath(QString::fromLocal8Bit(test::testDataDirectory()) + QStringLiteral("/../../../quicklook/") + name);
}

// A note package: many paragraphs after a red picture, so it takes several pages.
QString writeNote(const QString& folder, int paragraphs)
{
    // The note is a folder with a fixed name, so a second call with the same parent folder writes
    // over the first note.
    const QString note = folder + QStringLiteral("/Trip.cvnote");
    QDir().mkpath(note);
    QImage picture(200, 150, QImage::Format_RGB32);
    picture.fill(Qt::red);
    picture.save(note + QStringLiteral("/red.png"), "PNG");
    // The picture is not embedded: the text names red.png, which lies beside TXT.rtf in the
    // package. Width and height keep the picture's 4:3 shape.
    QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;}\\f0\\fs24 Trip plans\\par\n"
                     "{{\\NeXTGraphic red.png \\width4000 \\height3000\n}\\'ac}\\par\n";
    // Numbering starts at 0, so with 90 paragraphs the last one is "Day 89", which the preview
    // test looks for on the last page.
    for (int i = 0; i < paragraphs; ++i)
        rtf += "Day " + QByteArray::number(i) + ": a walk along the river and a long lunch in the old town.\\par\n";
    rtf += "}";
    test::writeFile(note + QStringLiteral("/TXT.rtf"), rtf);
    return note;
}

// Looks at every second pixel in both directions, which is enough for a picture but could miss a
// line one pixel wide. The limits leave room for blended edges: (220, 40, 40) counts as red, while
// orange (255, 165, 0) does not, its green being over 60.
bool hasRedPixels(const QImage& image)
{
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor color = image.pixelColor(x, y);
            if (color.red() > 200 && color.green() < 60 && color.blue() < 60)
                return true;
        }
    return false;
}

// The area must lie inside the image. Pure red has a grey value of 255 * 11 / 32 = 87 and so
// counts as dark too; keep the area clear of the note's picture.
bool hasDarkPixelsIn(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                return true;
    return false;
}

// The thumbnailer entry's keys.
QMap<QString, QString> thumbnailerEntry()
{
    QMap<QString, QString> entry;
    QFile file(generatorFile(QStringLiteral("corvale-note.thumbnailer")));
    // A function that returns a value cannot use ASSERT, so a file that does not open records a
    // failure and gives an empty map.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString group;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            group = line;
            continue;
        }
        // A key that stands before the first group header fails here as well, since group is still
        // empty then.
        EXPECT_EQ(group, QStringLiteral("[Thumbnailer Entry]"));
        const int equals = int(line.indexOf(QLatin1Char('=')));
        EXPECT_GT(equals, 0) << line.toStdString();
        // Only the first "=" divides the line, so "Exec=a --x=b" gives the key "Exec" and the
        // value "a --x=b".
        entry.insert(line.left(equals), line.mid(equals + 1));
    }
    return entry;
}

// The entry's command for one file, its field codes filled in as a file manager fills them.
QStringList thumbnailerCommand(const QString& input, const QString& output, int size)
{
    // The line is split before the codes are filled in, so a path with blanks in it stays one
    // argument.
    QStringList command = thumbnailerEntry().value(QStringLiteral("Exec")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& argument : command) {
        if (argument == QLatin1String("%s"))
            argument = QString::number(size);
        else if (argument == QLatin1String("%i"))
            argument = input;
        else if (argument == QLatin1String("%o"))
            argument = output;
        else if (argument == QLatin1String("%u"))
            argument = QUrl::fromLocalFile(input).toString();
    }
    return command;
}

// Answers the program's exit code, or -1 after a crash, so that a crash cannot pass for success.
int runGenerator(const QStringList& command)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A platform chosen for the tests must not reach the program, which has to start without that
    // help.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    // The first word of the command is replaced by the path of the built program, so no installed
    // copy is needed.
    process.start(test::programPath("corvale-quicklook"), command.mid(1));
    // A program that does not start, or runs longer than 60 seconds, is reported here; the exit
    // code has a meaning only for a finished process.
    EXPECT_TRUE(process.waitForFinished(60000));
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST(NoteGeneratorTest, TheThumbnailerEntryAndTheNoteTypeAgree)
{
    const QMap<QString, QString> entry = thumbnailerEntry();
    EXPECT_EQ(entry.value(QStringLiteral("TryExec")), QStringLiteral("corvale-quicklook"));
    const QStringList exec = entry.value(QStringLiteral("Exec")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ASSERT_FALSE(exec.isEmpty());
    EXPECT_EQ(exec.first(), QStringLiteral("corvale-quicklook"));
    // Only field codes a thumbnailer entry knows, and the input and output among them.
    for (const QString& argument : exec)
        if (argument.startsWith(QLatin1Char('%')))
            EXPECT_TRUE(QStringList({QStringLiteral("%s"), QStringLiteral("%i"), QStringLiteral("%o"), QStringLiteral("%u")})
                            .contains(argument))
                << argument.toStdString();
    EXPECT_TRUE(exec.contains(QStringLiteral("%i")) || exec.contains(QStringLiteral("%u")));
    EXPECT_TRUE(exec.contains(QStringLiteral("%o")));
    const QStringList types = entry.value(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // The entry may end its list with ";", as the empty piece after it is skipped. The assertion
    // also guards types.first() further down.
    ASSERT_EQ(types, QStringList {QStringLiteral("application/x-corvale-note")});

    QFile xml(generatorFile(QStringLiteral("corvale-note.xml")));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    QString rootName, rootNamespace, typeName, comment, glob;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        // The first element met is the root, whatever its name; the name is checked after the
        // loop. Where a later element repeats, the last one counts.
        if (rootName.isEmpty()) {
            rootName = name;
            rootNamespace = reader.namespaceUri().toString();
        } else if (name == QLatin1String("mime-type")) {
            typeName = reader.attributes().value(QStringLiteral("type")).toString();
        } else if (name == QLatin1String("comment")) {
            comment = reader.readElementText();
        } else if (name == QLatin1String("glob")) {
            glob = reader.attributes().value(QStringLiteral("pattern")).toString();
        }
    }
    // atEnd() is also true after a parse error, so broken XML ends the loop quietly and is noticed
    // here.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    EXPECT_EQ(rootName, QStringLiteral("mime-info"));
    EXPECT_EQ(rootNamespace, QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    EXPECT_EQ(typeName, types.first());
    EXPECT_FALSE(comment.isEmpty());
    EXPECT_EQ(glob, QStringLiteral("*.cvnote"));
}

// A note with a picture becomes a PDF of its printed pages, the picture on the first, through the
// program as it is run.
TEST(NoteGeneratorTest, ANoteBecomesAPDFOfItsPages)
{
    const QString folder = test::makeTemporaryFolder();
    const QString note = writeNote(folder, 90);
    const QString output = folder + QStringLiteral("/preview.pdf");
    ASSERT_EQ(runGenerator({QStringLiteral("corvale-quicklook"), QStringLiteral("--preview"), note, output}), 0);
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(output), QPdfDocument::Error::None);

    // The same note is made into a PDF in this process, to compare page counts with the program's
    // file. The bytes themselves are not compared.
    QByteArray direct = CVQuickLookGenerator::generatePreviewForNote(note);
    QBuffer buffer(&direct);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument same;
    same.load(&buffer);
    // Loading from a device returns nothing, so the status tells whether it worked.
    ASSERT_EQ(same.status(), QPdfDocument::Status::Ready);
    EXPECT_GE(pdf.pageCount(), 3);
    EXPECT_EQ(pdf.pageCount(), same.pageCount());
    EXPECT_EQ(pdf.pagePointSize(0).toSize(), CVPageView::pageRect().size().toSize());
    EXPECT_TRUE(hasRedPixels(pdf.render(0, pdf.pagePointSize(0).toSize())));
    EXPECT_FALSE(hasRedPixels(pdf.render(pdf.pageCount() - 1, pdf.pagePointSize(0).toSize())));
    EXPECT_TRUE(pdf.getAllText(pdf.pageCount() - 1).text().contains(QStringLiteral("Day 89")));

    // Cancelled between pages: no document.
    int asked = 0;
    // The callback answers false the first time and true from the second on, so the work is
    // stopped after it has begun, and even then nothing partial may come back.
    EXPECT_TRUE(CVQuickLookGenerator::generatePreviewForNote(note, [&] { return ++asked > 1; }).isEmpty());
}

// The thumbnail, made as the thumbnailer entry runs the program: the first page fitted into the size
// asked, with the word NOTE at its bottom centre.
TEST(NoteGeneratorTest, ANoteThumbnailShowsItsFirstPageWithTheBadge)
{
    const QString folder = test::makeTemporaryFolder();
    const QString note = writeNote(folder, 2);
    const QString output = folder + QStringLiteral("/thumbnail.png");
    ASSERT_EQ(runGenerator(thumbnailerCommand(note, output, 128)), 0);
    const QImage thumbnail(output);
    ASSERT_FALSE(thumbnail.isNull());
    // The page is 3:4, so in a square of 128 the height fills it and the width is 128 * 3 / 4 =
    // 96.
    EXPECT_EQ(thumbnail.size(), QSize(96, 128));
    EXPECT_TRUE(hasRedPixels(thumbnail));
    // For 96 by 128 this is x 24 to 71 and y 114 to 125. Two short paragraphs leave that part of
    // the page blank, so darkness there comes from the badge.
    const QRect badge(thumbnail.width() / 4, thumbnail.height() - 14, thumbnail.width() / 2, 12);
    EXPECT_TRUE(hasDarkPixelsIn(thumbnail, badge));

    // Without icon mode the page has no badge; a thumbnail is never enlarged.
    const QImage plain = CVQuickLookGenerator::generateThumbnailForNote(note, QSize(128, 128), false);
    EXPECT_EQ(plain.size(), QSize(96, 128));
    // The same area without the badge is light, which shows that the check above did not pass
    // because of the note's own text.
    EXPECT_FALSE(hasDarkPixelsIn(plain, badge));
    EXPECT_EQ(CVQuickLookGenerator::generateThumbnailForNote(note, QSize(1000, 1000), false).size(), QSize(384, 512));

    // A file that is no note still gives a picture (an empty page); bad arguments are refused.
    test::writeFile(folder + QStringLiteral("/junk.cvnote"), "not a note");
    EXPECT_EQ(runGenerator(thumbnailerCommand(folder + QStringLiteral("/junk.cvnote"), output, 64)), 0);
    // The output path is left out, and the program must answer with exit code 2.
    EXPECT_EQ(runGenerator({QStringLiteral("corvale-quicklook"), QStringLiteral("--thumbnail"), note}), 2);
}
