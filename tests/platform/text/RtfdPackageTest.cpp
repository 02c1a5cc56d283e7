/*
 * Checks RtfdPackage on folders on disk and on FileWrapper trees in memory, reading packages,
 * writing them and reading the result back. An attachment appears in the text as a U+FFFC
 * character with an attribute value on it, so the tests compare the string for its position and
 * use attachmentsOf for its name and contents. Writing may change a file name, but the contents
 * must still come back at the same place in the text.
 */
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextAttachment.h"
#include "platform/text/TextAttributes.h"

#include "tests/platform/text/QtPrinters.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSet>
#include <QSizeF>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Adds one entry for each character of a run, not for each run, because equal attachments side by
// side can share one run: a run of length 2 gives two entries. Text without an attachment is
// skipped through the invalid value.
std::vector<TextAttachment> attachmentsOf(const AttributedString& text)
{
    std::vector<TextAttachment> result;
    text.enumerateAttribute(AttachmentAttributeName, text.fullRange(), [&](const QVariant& value, TextRange range) {
        if (value.isValid()) {
            for (qsizetype i = 0; i < range.length; ++i)
                result.push_back(value.value<TextAttachment>());
        }
        return true;
    });
    return result;
}

} // namespace

TEST(RtfdPackage, PackageWithTwoImagesReadAndWrittenBack)
{
    AttributedString text;
    QVariantMap document;
    Error error;
    ASSERT_TRUE(RtfdPackage::readFromFolder(test::dataPath(QStringLiteral("two-images.rtfd")), &text, &document, &error))
        << qPrintable(error.description());
    EXPECT_EQ(text.string(), QStringLiteral("First image: \uFFFC and the second \uFFFC\nend"));
    EXPECT_EQ(document.value(DocumentTypeDocumentAttribute), RTFDTextDocumentType);
    const std::vector<TextAttachment> attachments = attachmentsOf(text);
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0].fileName, QStringLiteral("red square.png"));
    EXPECT_EQ(attachments[0].displaySize, QSizeF(4, 4));
    EXPECT_EQ(QImage::fromData(attachments[0].contents).pixelColor(1, 1), QColor(255, 0, 0));
    EXPECT_EQ(attachments[1].fileName, QStringLiteral("blue.png"));
    EXPECT_EQ(QImage::fromData(attachments[1].contents).size(), QSize(2, 3));

    // Written to a new folder and over an existing package: both read back the same.
    const QString folder = test::makeTemporaryFolder();
    const QString copy = folder + QStringLiteral("/Copy.rtfd");
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(RtfdPackage::writeToFolder(text, document, copy, &error)) << qPrintable(error.description());
        EXPECT_EQ(QDir(copy).entryList(QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("TXT.rtf"), QStringLiteral("blue.png"), QStringLiteral("red square.png")}));
        AttributedString again;
        QVariantMap documentAgain;
        ASSERT_TRUE(RtfdPackage::readFromFolder(copy, &again, &documentAgain, &error));
        EXPECT_EQ(again, text);
        // The bytes must equal those of the fixture, so the picture has to be carried over as it
        // is and not encoded again.
        EXPECT_EQ(test::readFile(copy + QStringLiteral("/blue.png")),
                  test::readFile(test::dataPath(QStringLiteral("two-images.rtfd/blue.png"))));
    }
    // Hidden entries are listed as well, because a leftover whose name starts with a dot would
    // otherwise go unnoticed.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("Copy.rtfd")})
        << "no staging folder is left behind";
}

TEST(RtfdPackage, ReferencesOutsideThePackageAreRefused)
{
    AttributedString text;
    Error error;
    // A refused reference drops only that attachment; reading as a whole still has to succeed.
    ASSERT_TRUE(RtfdPackage::readFromFolder(test::dataPath(QStringLiteral("escaping.rtfd")), &text, nullptr, &error));
    // "../outside-secret.txt", a link leading out, "/etc/passwd", "TXT.rtf" and ".." are all left out;
    // only the attachment inside stays.
    EXPECT_EQ(text.string(), QStringLiteral("abcd\uFFFCefg"));
    const std::vector<TextAttachment> attachments = attachmentsOf(text);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].fileName, QStringLiteral("inside.png"));
    EXPECT_FALSE(text.string().contains(QStringLiteral("secret")));

    // A package given as a file wrapper refuses the same names, and a link inside it is never followed.
    FileWrapper package = FileWrapper::directory();
    package.addRegularFile("{\\rtf1 a{{\\NeXTGraphic ../x\n}\\'ac}b{{\\NeXTGraphic x\n}\\'ac}c{{\\NeXTGraphic l\n}\\'ac}"
                           "d{{\\NeXTGraphic sub.rtfd\n}\\'ac}}",
                           QStringLiteral("TXT.rtf"));
    package.addRegularFile("data", QStringLiteral("x"));
    FileWrapper link = FileWrapper::symbolicLink(QStringLiteral("/etc/passwd"));
    link.setPreferredFilename(QStringLiteral("l"));
    package.addFileWrapper(link);
    FileWrapper folder = FileWrapper::directory();
    // The attached folder is itself a package. Its text "inner" has to stay inside it and not join
    // the outer string.
    folder.addRegularFile("{\\rtf1 inner}", QStringLiteral("TXT.rtf"));
    folder.setPreferredFilename(QStringLiteral("sub.rtfd"));
    package.addFileWrapper(folder);
    ASSERT_TRUE(RtfdPackage::read(package, &text));
    EXPECT_EQ(text.string(), QStringLiteral("ab\uFFFCcd\uFFFC"));
    const std::vector<TextAttachment> found = attachmentsOf(text);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].contents, QByteArray("data"));
    EXPECT_TRUE(found[1].folder.isDirectory()) << "an attached package stays a folder";

    // Written back, the folder attachment is a folder again.
    const FileWrapper written = RtfdPackage::fileWrapper(text);
    EXPECT_TRUE(written.fileWrappers().value(QStringLiteral("sub.rtfd")).isDirectory());
    EXPECT_EQ(written.fileWrappers().value(QStringLiteral("x")).regularFileContents(), QByteArray("data"));
    AttributedString again;
    ASSERT_TRUE(RtfdPackage::read(written, &again));
    EXPECT_EQ(again, text);
}

TEST(RtfdPackage, WrittenNamesAreSafeAndUnique)
{
    AttributedString text;
    const char* names[] = {"../../evil.png", "a.png", "a.png", "TXT.rtf", "", ".hidden", "dir/b"};
    for (const char* name : names) {
        // The contents are the proposed name and an exclamation mark, so an attachment can be
        // recognised after its name has been changed.
        text.append(QString(QChar(TextAttachment::Character)),
                    {{AttachmentAttributeName, QVariant::fromValue(TextAttachment{QLatin1String(name), QByteArray(name) + "!", {}, {}})}});
        text.append(QStringLiteral(" "), {});
    }
    const FileWrapper package = RtfdPackage::fileWrapper(text);
    // Folder parts and a leading dot go: ../../evil.png becomes evil.png, dir/b becomes b and
    // .hidden becomes hidden. The second a.png is numbered before its suffix. TXT.rtf belongs to
    // the text, so the attachment of that name takes one of the two Attachment names. Seven
    // attachments and the text give eight files.
    EXPECT_EQ(package.fileWrappers().keys(),
              (QStringList{QStringLiteral("Attachment"), QStringLiteral("Attachment 2"), QStringLiteral("TXT.rtf"),
                           QStringLiteral("a 2.png"), QStringLiteral("a.png"), QStringLiteral("b"),
                           QStringLiteral("evil.png"), QStringLiteral("hidden")}));
    AttributedString again;
    ASSERT_TRUE(RtfdPackage::read(package, &again));
    // Attachments come back in text order, not in the order of their file names, so index 2 is the
    // second a.png and index 3 the one proposed as TXT.rtf.
    const std::vector<TextAttachment> attachments = attachmentsOf(again);
    ASSERT_EQ(attachments.size(), 7u);
    EXPECT_EQ(attachments[0].contents, QByteArray("../../evil.png!"));
    EXPECT_EQ(attachments[2].fileName, QStringLiteral("a 2.png"));
    EXPECT_EQ(attachments[3].contents, QByteArray("TXT.rtf!")) << "an attachment never replaces the text";

    // A package that cannot be written leaves nothing half-done.
    Error error;
    EXPECT_FALSE(RtfdPackage::writeToFolder(text, {}, QStringLiteral("/nonexistent-folder/x.rtfd"), &error));
    EXPECT_EQ(error.code(), TextWriteFailedError);
    EXPECT_FALSE(RtfdPackage::readFromFolder(QStringLiteral("/nonexistent-folder/x.rtfd"), &again, nullptr, &error));
    EXPECT_EQ(error.code(), TextReadNoSuchFileError);
}

TEST(RtfdPackage, AttachmentNamesSurviveWriteAndRead)
{
    // With .txt this name has 254 bytes, which still fits in 255. Adding " 2" would make 256, so
    // the stem has to be shortened when it is numbered.
    const QString longStem = QString(250, QLatin1Char('n'));
    // In UTF-8 these 90 characters take 270 bytes, over the limit even before a suffix is added.
    // The cut has to fall between characters, not inside one.
    const QString wideStem = QString(90, QChar(0x65e5)); // three bytes each
    struct Case {
        const char* name;
        QStringList proposed; // one attachment each
        int copies;           // of the whole list
    };
    const Case cases[] = {
        {"a dot and a space before the name", {QStringLiteral(". notes.txt"), QStringLiteral(" . .x.txt ")}, 1},
        {"numbering a name at the length limit", {longStem + QStringLiteral(".txt")}, 3},
        {"numbering a name of multi-byte characters", {wideStem + QStringLiteral(".png")}, 3},
        {"a suffix too long to keep", {QStringLiteral("a.") + longStem}, 2},
        {"many attachments of one name", {QStringLiteral("scan.png")}, 2400},
    };
    for (const Case& c : cases) {
        AttributedString text;
        int count = 0;
        for (int copy = 0; copy < c.copies; ++copy) {
            for (const QString& name : c.proposed) {
                // count runs on through the whole case, so each attachment holds its own position
                // as contents, starting at 0. The checks below use this to show that none was
                // lost, doubled or moved.
                text.append(QString(QChar(TextAttachment::Character)),
                            {{AttachmentAttributeName,
                              QVariant::fromValue(TextAttachment{name, QByteArray::number(count++), {}, {}})}});
            }
        }
        const QString folder = test::makeTemporaryFolder() + QStringLiteral("/Names.rtfd");
        Error error;
        ASSERT_TRUE(RtfdPackage::writeToFolder(text, {}, folder, &error)) << c.name << ": " << qPrintable(error.description());
        AttributedString again;
        ASSERT_TRUE(RtfdPackage::readFromFolder(folder, &again, nullptr, &error)) << c.name;
        const std::vector<TextAttachment> attachments = attachmentsOf(again);
        ASSERT_EQ(attachments.size(), size_t(count)) << c.name << ": every attachment comes back";
        QSet<QString> names;
        for (size_t i = 0; i < attachments.size(); ++i) {
            EXPECT_EQ(attachments[i].contents, QByteArray::number(qsizetype(i))) << c.name;
            // Measured in UTF-8 bytes, since common Unix file systems limit a name to 255 bytes,
            // not characters.
            EXPECT_LE(attachments[i].fileName.toUtf8().size(), 255) << c.name;
            EXPECT_EQ(attachments[i].fileName, attachments[i].fileName.trimmed()) << c.name;
            EXPECT_FALSE(attachments[i].fileName.startsWith(QLatin1Char('.'))) << c.name;
            // Lower case makes Scan.png and scan.png count as one name, as they do on file systems
            // that ignore case.
            names.insert(attachments[i].fileName.toLower());
        }
        EXPECT_EQ(names.size(), qsizetype(count)) << c.name << ": names are unique";
    }
}
