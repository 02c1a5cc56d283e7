/*
 * Writes small files of many kinds into a temporary folder and checks which preview kind the
 * registry picks for each. The first test reads the shared registry with its built-in table; the
 * second fills a registry of its own, so its overrides cannot leak into the first. Both go through
 * previewKindForFile with real files on disk, because content counts as well as the name.
 */
#include "platform/desktop/PreviewRegistry.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

using platform::PreviewRegistry;
using Kind = PreviewRegistry::Kind;

namespace {

// A valid PNG of 4 by 4 green pixels, encoded in memory so the test needs no picture file.
QByteArray png()
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::green);
    QImageWriter(&buffer, "png").write(image);
    return buffer.data();
}

} // namespace

// Names and contents decide; the nearest registered type wins over a more general one it inherits.
TEST(PreviewRegistryTest, FilesGetThePreviewOfTheirNearestKnownType)
{
    const QString folder = test::makeTemporaryFolder();
    // Contents holding NUL bytes need an explicit length, as a plain literal would stop at the
    // first NUL: the movie header is 4 length bytes plus 8 letters, so 12. Its literal is split
    // after \x18 because the f of ftyp would otherwise be read as another hex digit.
    const struct {
        const char* name;
        QByteArray contents;
        Kind kind;
    } cases[] = {
        {"Notes.txt", "plain words\n", Kind::Text},
        {"script.sh", "#!/bin/sh\necho hi\n", Kind::Text},
        {"data.json", "{\"a\": 1}\n", Kind::Text},
        {"Page.html", "<html><body>hi</body></html>", Kind::WebContent},
        {"Picture.png", png(), Kind::Image},
        // A picture under a wrong name is still a picture: the content is read.
        {"Picture.dat", png(), Kind::Image},
        {"Doc.pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n", Kind::PDF},
        {"Tone.wav", "RIFF\x24\0\0\0WAVEfmt ", Kind::Sound},
        {"Clip.mp4", QByteArray("\0\0\0\x18" "ftypmp42", 12), Kind::Movie},
        {"Letter.eml", "From: a@b\r\nSubject: x\r\n\r\nbody", Kind::MailMessage},
        {"Saved.emlx", "12\nFrom: a@b\n", Kind::MailMessage},
        {"Blob.xyz", QByteArray("\x01\x02\x03\x00\xff", 5), Kind::NoPreview},
    };
    const PreviewRegistry& registry = PreviewRegistry::sharedRegistry();
    for (const auto& file : cases) {
        SCOPED_TRACE(file.name);
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(file.name);
        test::writeFile(path, file.contents);
        // Kinds are compared by name so that a failure prints words rather than numbers.
        EXPECT_EQ(PreviewRegistry::nameOfKind(registry.previewKindForFile(path)),
                  PreviewRegistry::nameOfKind(file.kind));
    }
    // The extension alone would say picture, but a file that is not there has no preview.
    EXPECT_EQ(registry.previewKindForFile(folder + QStringLiteral("/Missing.png")), Kind::NoPreview);
}

TEST(PreviewRegistryTest, LaterRegistrationsWin)
{
    const QString folder = test::makeTemporaryFolder();
    test::writeFile(folder + QStringLiteral("/Page.html"), "<html></html>");
    test::writeFile(folder + QStringLiteral("/Notes.txt"), "words");
    test::writeFile(folder + QStringLiteral("/Record.cvx"), "words");
    PreviewRegistry registry;
    registry.registerMimeType(QStringLiteral("text/html"), Kind::Text);
    registry.registerMimeType(QStringLiteral("text/*"), Kind::NoPreview);
    // Registered in capitals, yet it matches the lower-case .cvx file below, whose words alone
    // would make it text.
    registry.registerExtension(QStringLiteral("CVX"), Kind::PDF);
    EXPECT_EQ(registry.previewKindForFile(folder + QStringLiteral("/Page.html")), Kind::Text);
    // text/plain itself is still registered as text: exact types come before families.
    EXPECT_EQ(registry.previewKindForFile(folder + QStringLiteral("/Notes.txt")), Kind::Text);
    EXPECT_EQ(registry.previewKindForFile(folder + QStringLiteral("/Record.cvx")), Kind::PDF);
}
