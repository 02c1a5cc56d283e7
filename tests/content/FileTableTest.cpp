#include "content/CVBuiltInPlugIns.h"
#include "content/NotePlugIn/CVNotePlugIn.h"
#include "content/QuickLookPlugIn/CVQuickLookPlugIn.h"
#include "content/core/CVPlugInContentService.h"
#include "content/core/CVPlugInManager.h"
#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"
#include "tests/content/ContentTestSupport.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

const QByteArray Png = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==");
const QByteArray Mail = "From: someone@example.org\r\nTo: other@example.org\r\nSubject: Hello\r\n\r\nBody\r\n";

struct FileRow {
    const char* name;
    enum Kind { File, Package, Bare } kind;
    QByteArray contents;
    const char* hfsType;        // set on the file when not empty
    const char* formatName;     // the format's localized name, empty for none
    int itemType;
    const char* plugIn;         // the plug-in that shows it: "note", "quicklook" or its class name
    int importDataType;
};

} // namespace

// Every file gets a format (or none), an item type and the plug-in that shows it: by its type identifier,
// by its extension in any case, by its HFS type, by what it holds when the extension says nothing.
TEST(FileTableTest, FilesGetTheirFormatItemTypeAndPlugIn)
{
    const QString note = CVNotePlugIn::classIdentifier();
    const QString quickLook = CVQuickLookPlugIn::classIdentifier();
    const FileRow rows[] = {
        {"Welcome.cvnote", FileRow::Package, {}, "", "Corvale Note", 1, "note", 0},
        {"SHOUTING.CVNOTE", FileRow::Package, {}, "", "Corvale Note", 1, "note", 0},
        {"Draft.cvnote", FileRow::Bare, {}, "", "Corvale Note", 1, "note", 0},
        {"Letter.rtfd", FileRow::Package, {}, "", "Rich Text Format with Attachments (RTFD)", 2, "CVTextPlugIn", 0},
        {"Hello.eml", FileRow::File, Mail, "", "Mail Message", 2, "quicklook", 9},
        {"HELLO.EML", FileRow::File, Mail, "", "Mail Message", 2, "quicklook", 9},
        {"Meeting.ics", FileRow::File, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n", "", "iCal file", 2, "quicklook", 10},
        // No extension: the HFS type finds the mail format.
        {"Message", FileRow::File, Mail, "EMLX", "Mail Message", 2, "quicklook", 9},
        // What the file holds decides when there is no extension or one nobody knows...
        {"Picture", FileRow::File, Png, "", "", 3, "quicklook", 0},
        {"Picture.zzq", FileRow::File, Png, "", "", 3, "quicklook", 0},
        {"Saved page", FileRow::File, pdfWithInfo("Corvale 2.4", "http://example.org/"), "", "", 7, "quicklook", 0},
        // ... but a known extension is the file's type, whatever it holds.
        {"Picture.txt", FileRow::File, Png, "", "Plain Text Document", 2, "CVTextPlugIn", 0},
        // Program source opens in the source-code editor, not as plain text.
        {"main.c", FileRow::File, "int main(void) { return 0; }\n", "", "C Source", 2, "CVSourceCodePlugIn", 0},
        {"Song.MP3", FileRow::Bare, {}, "", "MP3 audio", 4, "CVSoundPlugIn", 0},
        {"Clip.avi", FileRow::File, "not really a movie", "", "AVI video", 5, "CVMoviePlugIn", 0},
        {"Report.pdf", FileRow::File, pdfWithInfo("Writer", "http://example.org/"), "", "PDF Document", 2,
         "CVPDFPlugIn", 0},
        {"Unknown", FileRow::Bare, {}, "", "", 2, "quicklook", 0},
        // Encrypted item files keep the item type of what they hold and show as locked items.
        {"Diary.cvencryptnote", FileRow::File, "bplist00 encrypted", "", "Encrypted Note", 1, "CVEncryptedItemPlugIn", 0},
        {"Diary.cvencryptwebpage", FileRow::Bare, {}, "", "Encrypted Web Page", 7, "CVEncryptedItemPlugIn", 0},
        {"Scan.cvencryptimage", FileRow::File, Png, "", "Encrypted Image", 3, "CVEncryptedItemPlugIn", 0},
    };
    const CVPlugInManager manager(CVBuiltInPlugIns::loadList());
    const QString folder = test::makeTemporaryFolder();
    for (const FileRow& row : rows) {
        SCOPED_TRACE(row.name);
        const QString path = folder + QLatin1Char('/') + QString::fromUtf8(row.name);
        if (row.kind == FileRow::Package) {
            ASSERT_TRUE(QDir().mkpath(path));
            test::writeFile(path + QStringLiteral("/TXT.rtf"), "{\\rtf1 }");
        } else if (row.kind == FileRow::File) {
            test::writeFile(path, row.contents);
        }
        if (*row.hfsType) {
            platform::FileAttributes attributes;
            attributes.hfsTypeCode = platform::FileAttributes::codeFromString(QString::fromLatin1(row.hfsType));
            ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(attributes, path));
        }
        const QString subject = row.kind == FileRow::Bare ? QString::fromUtf8(row.name) : path;
        const CVPlugInFormatPointer format = manager.formatForFileAtPath(subject);
        EXPECT_EQ(format ? format->localizedName() : QString(), QString::fromLatin1(row.formatName));
        if (format) {
            EXPECT_EQ(format->importDataType(), row.importDataType);
        }
        EXPECT_EQ(manager.itemTypeForFileAtPath(subject), row.itemType);
        const QString named = QString::fromLatin1(row.plugIn);
        const QString expectedPlugIn = named == QLatin1String("note")        ? note
                                       : named == QLatin1String("quicklook") ? quickLook
                                                                             : QStringLiteral("com.halvern.") + named;
        CVPlugIn* plugIn = manager.pluginForFileAtPath(subject);
        ASSERT_TRUE(plugIn);
        EXPECT_EQ(plugIn->identifier(), expectedPlugIn);
    }
}

// The conformance walk: a file whose identifier no format names itself takes the first format with a
// type it conforms to; extensions and HFS types never match there. The item's plug-in makes no walk.
TEST(FileTableTest, UnregisteredIdentifiersFindFormatsTheyConformTo)
{
    CVPlugInLoadList list = CVBuiltInPlugIns::loadList();
    list.optionalPlugIns = {FakePlugIn::factory("code", 2, {"public.source-code"}),
                            FakePlugIn::factory("text", 2, {"public.text", "'TEXT'"})};
    const CVPlugInManager manager(list);
    // public.python-script -> public.script -> public.source-code.
    EXPECT_EQ(manager.formatForFileAtPath("tool.py")->plugInIdentifier(), "code");
    EXPECT_EQ(manager.formatForFileAtPath("page.html")->plugInIdentifier(), "text");
    EXPECT_EQ(manager.pluginForFileAtPath("tool.py")->identifier(), CVQuickLookPlugIn::classIdentifier());
    EXPECT_EQ(manager.formatForFileAtPath("picture.png"), nullptr);
}

TEST(FileTableTest, PdfsOfSavedWebPagesAreWebPageItems)
{
    struct Row {
        const char* creator;
        const char* subject;
        int itemType;
    };
    const Row rows[] = {
        {"Corvale 2.4.5", "http://example.org/page", 7},
        {"Corvale", "https://example.org/", 7},
        {"Corvale 2.4.5", "ftp://example.org/", 2},
        {"Corvale 2.4.5", "", 2},
        {"Safari", "", 7},
        {"firefox-bin", "ftp://x", 7},
        {"safari", "", 2},
        {"Safari 3", "", 2},
        {"", "http://example.org/", 2},
    };
    const QString folder = test::makeTemporaryFolder();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.creator) + " / " + row.subject);
        const QString path = folder + QStringLiteral("/page.pdf");
        test::writeFile(path, pdfWithInfo(QString::fromLatin1(row.creator), QString::fromLatin1(row.subject)));
        EXPECT_EQ(CVPlugInManager::itemTypeForPDFAtPath(path), row.itemType);
    }
    test::writeFile(folder + QStringLiteral("/broken.pdf"), "%PDF-1.4 nothing else");
    EXPECT_EQ(CVPlugInManager::itemTypeForPDFAtPath(folder + QStringLiteral("/broken.pdf")), 2);
    EXPECT_EQ(CVPlugInManager::itemTypeForPDFAtPath(folder + QStringLiteral("/missing.pdf")), 2);
}

// The model's content service answers through the registry, bare file names included.
TEST(FileTableTest, TheContentServiceAnswersFromTheRegistry)
{
    const CVPlugInManager manager(CVBuiltInPlugIns::loadList());
    CVPlugInContentService service(manager);
    EXPECT_EQ(service.itemTypeForFileAtPath("Welcome.cvnote"), 1);
    EXPECT_EQ(service.itemTypeForFileAtPath("Letter.rtf"), 2);
    EXPECT_EQ(service.itemTypeForFileAtPath("Photo.JPG"), 3);
    EXPECT_EQ(service.itemTypeForFileAtPath("Hello.eml"), 2);
}
