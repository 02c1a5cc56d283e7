/*
 * Checks the text CVItemIndexExtensions supplies for the search index, first from plain strings
 * and then from items in a library. The string tests pass a mail message or a bookmark's name and
 * URL and compare the exact result, spaces and line ends included. The item tests put a file or
 * package folder on disk, create the item over it, and ask which source its text comes from: the
 * extension itself, a file inside the package, or the item's own file.
 */
#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "search/CVItemIndexExtensions.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Each header value found is followed by one space, and the body starts with the line end of the
// empty line. "Subject: Hello" plus a sender thus gives the subject, a space, the sender, a space,
// then "\nBody text", while X-Mailer is left out. In the multipart case the preamble and the HTML
// part are dropped, and the plain part follows the headers without a line end before it.
TEST(ItemIndexTextTest, MailTextIsTheAddressAndSubjectHeadersThenTheBody)
{
    const struct {
        const char* what;
        const char* message;
        const char* text;
    } cases[] = {
        {"subject and sender, then the body from the empty line's line end",
         "Subject: Hello\nFrom: ann@example.org\nX-Mailer: any\n\nBody text", "Hello ann@example.org \nBody text"},
        {"the headers in their order, whatever the message's", "Cc: carl\nTo: bob\nReply-To: dora\nSubject: Plan\n\nx",
         "Plan bob carl dora \nx"},
        {"a folded subject keeps both lines", "Subject: Part one\n\tpart two\n\nX", "Part one \tpart two \nX"},
        {"CR LF line ends read as single ones", "Subject: Hi\r\nTo: bob\r\n\r\nBody", "Hi bob \r\nBody"},
        {"header names in any case; a later header replaces an earlier one", "TO: a\nto: b\n\nx", "b \nx"},
        {"a last header that reaches the end", "Subject: only", "only "},
        {"multipart/alternative: the first part only",
         "Subject: S\nContent-Type: multipart/alternative; boundary=\"XX\"\n\npreamble\n--XX\nContent-Type: text/plain\n\n"
         "plain part\n--XX\nContent-Type: text/html\n\n<p>html</p>\n--XX--\n",
         "S plain part\n"},
        {"multipart without its delimiter: the headers alone",
         "Subject: S\nContent-Type: multipart/alternative; boundary=YY\n\nno parts here", "S "},
    };
    for (const auto& row : cases) {
        // The comparison is exact, so a lost trailing space, as in "only ", or a changed CR LF
        // fails the case.
        EXPECT_EQ(CVItemIndexExtensions::emailContentForIndexing(QString::fromUtf8(row.message)), QString::fromUtf8(row.text))
            << row.what;
    }
}

TEST(ItemIndexTextTest, BookmarkTextIsItsNameOrHostAndItsUrl)
{
    EXPECT_EQ(CVItemIndexExtensions::bookmarkContentForIndexing(QStringLiteral("Tide tables"),
                                                                 QStringLiteral("https://example.org/tides")),
              QStringLiteral("Tide tables https://example.org/tides"));
    // With a null name the host taken from the URL stands in its place, so the text still starts
    // with a readable word.
    EXPECT_EQ(CVItemIndexExtensions::bookmarkContentForIndexing(QString(), QStringLiteral("https://example.org/page")),
              QStringLiteral("example.org https://example.org/page"));
}

// Gives each test a library on disk, because these questions are asked of items and their files
// and not of strings.
class ItemIndexKindsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Kinds/Kinds.cvlibrary")));
    }
    void TearDown() override
    {
        // The library is closed while the alert presenter is still attached; after that the shared
        // manager must forget both fixture members, which end with the test.
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
    }
    // An item of the type whose file (a package folder when contents is null) lies in its type folder.
    CVItem* item(int type, const QString& filename, const char* contents)
    {
        // The item is later given only its type and filename, so the file has to lie exactly where
        // the library looks for that type.
        const QString path = QDir(manager.libraryFolderPathForType(type)).filePath(filename);
        if (contents) {
            // The type's folder may not exist yet, and the file cannot be written without it.
            QDir().mkpath(QFileInfo(path).path());
            test::writeFile(path, contents);
        } else {
            QDir().mkpath(path);
        }
        // Called once the file or folder is in place, so the item is never created over a missing
        // path. The result may be null, which the caller checks.
        return CVItem::itemWithItemType(type, filename, manager.managedObjectContext());
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
};

TEST_F(ItemIndexKindsTest, OnlyBookmarksAndMailGetTextOfTheirOwnAndPackagesAreReadThroughTheirText)
{
    // The plain document, the RTFD package and the mail message all have type 2, so type alone
    // cannot decide who provides text. A null contents field asks for a package folder, and
    // indexedFile is added to the item's own path: Report.rtfd is read through
    // Report.rtfd/TXT.rtf, while an empty value means the item's file itself.
    const struct {
        const char* what;
        int type;
        const char* filename;
        const char* contents;
        bool custom;
        bool provides;
        const char* indexedFile; // relative to the item's file
        const char* text;
    } cases[] = {
        {"a note never provides its own text; its package's text is indexed", 1, "Plan.cvnote", nullptr, false, false,
         "/TXT.rtf", ""},
        {"an RTFD document provides none either", 2, "Report.rtfd", nullptr, false, false, "/TXT.rtf", ""},
        {"a plain document is left to the file-content leg", 2, "Notes.txt", "words", false, false, "", ""},
        {"a bookmark without a name: host and URL", 6, "Tides.url", "[InternetShortcut]\nURL=https://example.org/tides\n",
         true, true, "", "example.org https://example.org/tides"},
        {"a mail message: headers and body", 2, "Letter.eml", "Subject: Ferry\nFrom: ann\n\ntimes", true, true, "",
         "Ferry ann \ntimes"},
    };
    for (const auto& row : cases) {
        CVItem* made = item(row.type, QString::fromLatin1(row.filename), row.contents);
        ASSERT_TRUE(made) << row.what;
        EXPECT_EQ(CVItemIndexExtensions::customContentIndexingRequired(made), row.custom) << row.what;
        EXPECT_EQ(CVItemIndexExtensions::providesTextContentForIndexing(made), row.provides) << row.what;
        EXPECT_EQ(CVItemIndexExtensions::filenameForIndexing(made), made->absoluteFilename() + QString::fromLatin1(row.indexedFile))
            << row.what;
        // Items that provide no text must give an empty one, so that nothing is indexed twice
        // beside their file's content.
        EXPECT_EQ(CVItemIndexExtensions::textContentForIndexing(made), QString::fromUtf8(row.text)) << row.what;
    }
}

} // namespace
