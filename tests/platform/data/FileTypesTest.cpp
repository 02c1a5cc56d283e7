/*
 * Checks how file types are identified from extensions, MIME types, four-character codes and files
 * on disk, and how those identifiers relate to each other. Most checks are tables of inputs and
 * expected identifiers, with the input printed on a mismatch so the failing row can be found.
 * Inputs without a named type get a made-up identifier starting with "dyn.", which the later tests
 * feed back into the conformance and extension lookups. The last test needs real files, because
 * there the folder structure, stored attributes and content also decide.
 */
#include "platform/data/FileTypes.h"

#include "platform/data/FileAttributes.h"
#include "platform/data/FileManager.h"

#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using platform::FileTypes;

namespace {

// Looks up identifiers from a bare extension, a MIME type or a type code, without touching a file.
TEST(FileTypes, IdentifiersForExtensionsMimeTypesAndCodes)
{
    // "PDF" next to "pdf" shows that case is ignored. The last two rows show the fallbacks: css
    // has a known MIME type and becomes dyn.mime.text/css, while xyzzy has none and keeps only its
    // extension, as dyn.ext.xyzzy.
    const struct {
        const char* extension;
        const char* identifier;
    } extensions[] = {
        {"pdf", "com.adobe.pdf"},        {"PDF", "com.adobe.pdf"},          {"html", "public.html"},
        {"htm", "public.html"},          {"txt", "public.plain-text"},      {"rtf", "public.rtf"},
        {"rtfd", "com.apple.rtfd"},      {"cvnote", "com.halvern.corvale.note"},
        {"webarchive", "com.apple.webarchive"},                             {"jpg", "public.jpeg"},
        {"png", "public.png"},           {"mov", "com.apple.quicktime-movie"}, {"mp3", "public.mp3"},
        {"c", "public.c-source"},        {"py", "public.python-script"},    {"emlx", "com.apple.mail.emlx"},
        {"xyzzy", "dyn.ext.xyzzy"},      {"css", "dyn.mime.text/css"},
    };
    for (const auto& row : extensions)
        EXPECT_EQ(FileTypes::identifierForExtension(row.extension), row.identifier) << row.extension;

    EXPECT_EQ(FileTypes::identifierForMimeType("text/html"), FileTypes::Html);
    EXPECT_EQ(FileTypes::identifierForMimeType("application/x-pdf"), FileTypes::Pdf); // an alias
    EXPECT_EQ(FileTypes::identifierForMimeType("image/jpeg"), "public.jpeg");
    // A MIME type without a named identifier is wrapped, not rejected.
    EXPECT_EQ(FileTypes::identifierForMimeType("text/x-go"), "dyn.mime.text/x-go");
    // A code may be written with or without single quotes around it.
    EXPECT_EQ(FileTypes::identifierForHfsTypeCode("'PDF '"), FileTypes::Pdf);
    EXPECT_EQ(FileTypes::identifierForHfsTypeCode("TEXT"), FileTypes::PlainText);
    EXPECT_EQ(FileTypes::identifierForHfsTypeCode("utxt"), "public.utf16-plain-text");
    // Codes have no dynamic fallback: an unknown one gives an empty string.
    EXPECT_TRUE(FileTypes::identifierForHfsTypeCode("????").isEmpty());
}

// Conformance runs upwards through several parents, so public.c-source is both source code and
// plain text. It does not run sideways: HTML is text but not plain text.
TEST(FileTypes, Conformance)
{
    // Notes and rtfd are folders on disk, so they conform to package or directory types, and a
    // note is not public.data. A type conforms to itself, but an empty identifier conforms to
    // nothing.
    const struct {
        const char* identifier;
        const char* type;
        bool conforms;
    } rows[] = {
        {"public.html", "public.text", true},
        {"public.html", "public.plain-text", false},
        {"public.c-source", "public.source-code", true},
        {"public.c-source", "public.plain-text", true},
        {"public.python-script", "public.source-code", true},
        {"public.jpeg", "public.image", true},
        {"public.jpeg", "public.movie", false},
        {"public.mp3", "public.audio", true},
        {"public.mp3", "public.movie", false},
        {"com.apple.quicktime-movie", "public.movie", true},
        {"com.adobe.pdf", "public.data", true},
        {"com.adobe.pdf", "public.text", false},
        {"com.halvern.corvale.note", "com.apple.package", true},
        {"com.halvern.corvale.note", "public.data", false},
        {"com.apple.rtfd", "public.directory", true},
        {"com.apple.webarchive", "public.html", false},
        {"dyn.ext.xyzzy", "public.data", true},
        {"dyn.mime.text/css", "public.plain-text", true},
        {"dyn.mime.text/x-go", "public.text", true},
        {"public.item", "public.item", true},
        {"", "public.item", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FileTypes::conformsTo(row.identifier, row.type), row.conforms) << row.identifier << " " << row.type;
}

// Goes the other way, from an identifier back to an extension, MIME type, description or icon.
TEST(FileTypes, ExtensionsKindsAndIcons)
{
    EXPECT_EQ(FileTypes::preferredExtension(FileTypes::Html), "html");
    // Several extensions can share one type, so one of them has to be the preferred one: jpg here,
    // and html rather than htm above.
    EXPECT_EQ(FileTypes::preferredExtension("public.jpeg"), "jpg");
    EXPECT_EQ(FileTypes::preferredExtension(FileTypes::Note), "cvnote");
    // A dynamic identifier still leads back to an extension through the MIME type inside it.
    EXPECT_EQ(FileTypes::preferredExtension("dyn.mime.text/css"), "css");
    EXPECT_EQ(FileTypes::preferredMimeType(FileTypes::Pdf), "application/pdf");
    EXPECT_TRUE(FileTypes::extensions("public.tiff").contains("tif"));

    // The argument may be an extension, an identifier or a quoted type code; the checks below use
    // all three forms.
    EXPECT_EQ(FileTypes::kindDescription("cvnote"), "Corvale Note");
    EXPECT_EQ(FileTypes::kindDescription("cvencryptsound"), "Encrypted Sound");
    EXPECT_EQ(FileTypes::kindDescription(FileTypes::WebArchive), "Web Archive");
    // Only the presence of a description is checked here, not its wording.
    EXPECT_FALSE(FileTypes::kindDescription("pdf").isEmpty());
    EXPECT_EQ(FileTypes::kindDescription("'PDF '"), FileTypes::kindDescription("pdf"));
    EXPECT_TRUE(FileTypes::kindDescription("xyzzy").isEmpty());

    EXPECT_EQ(FileTypes::iconName(FileTypes::Pdf), "application-pdf");
    EXPECT_EQ(FileTypes::iconName(FileTypes::Folder), "folder");
    EXPECT_EQ(FileTypes::iconName("public.jpeg"), "image-jpeg");
    EXPECT_EQ(FileTypes::iconName(FileTypes::Note), "package-x-generic");
}

// Identifies real files and folders, including ones whose names say nothing about their type.
TEST(FileTypes, IdentifiersOfFiles)
{
    const QString root = test::makeTemporaryFolder();
    // A path with something below it makes its parent a folder, so Slides.key and Odd.bundle are
    // folders here and not files.
    test::makeTree(root, {"Folder/", "Pkg.rtfd/TXT.rtf", "Note.cvnote/TXT.rtf", "Slides.key/x", "Odd.bundle/x",
                          "notes.txt", "page.HTML"});
    // Without an extension, the content has to decide; the leading %PDF-1.4 is what marks it as a
    // PDF.
    test::writeFile(root + "/no-extension", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
    test::writeFile(root + "/coded", "plain bytes");
    platform::FileAttributes code;
    // Neither the name nor the bytes of "coded" suggest a PDF, so the stored type code is the only
    // thing that can give that answer.
    code.hfsTypeCode = platform::FileAttributes::codeFromString("PDF ");
    ASSERT_TRUE(platform::FileManager::defaultManager().setAttributes(code, root + "/coded"));

    // Pkg.rtfd and Note.cvnote both contain a TXT.rtf, so the folder's extension must tell them
    // apart. A missing file gives an empty identifier.
    const struct {
        const char* name;
        const char* identifier;
    } rows[] = {
        {"Folder", "public.folder"},
        {"Pkg.rtfd", "com.apple.rtfd"},
        {"Note.cvnote", "com.halvern.corvale.note"},
        {"Slides.key", "com.apple.iwork.keynote.key"},
        {"Odd.bundle", "com.apple.bundle"},
        {"notes.txt", "public.plain-text"},
        {"page.HTML", "public.html"},
        {"no-extension", "com.adobe.pdf"},
        {"coded", "com.adobe.pdf"},
        {"missing", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FileTypes::identifierForFile(root + "/" + row.name), row.identifier) << row.name;
    EXPECT_EQ(FileTypes::kindDescriptionForFile(root + "/Note.cvnote"), "Corvale Note");
}

} // namespace
