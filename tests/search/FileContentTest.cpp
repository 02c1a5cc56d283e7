#include "model/CVItem.h"
#include "model/CVLibraryManager.h"
#include "platform/store/ManagedObjectContext.h"
#include "search/CVFileTextExtractor.h"
#include "search/CVIndexManager.h"
#include "search/CVSearchRequest.h"

#include "tests/model/ScriptedAlerts.h"
#include "tests/support/StandardErrorCapture.h"
#include "tests/support/TestHelpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A three-page PDF whose last page alone carries word.
void writePdf(const QString& path, const QString& word)
{
    QPdfWriter writer(path);
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    painter.drawText(QPointF(300, 800), QStringLiteral("first page"));
    writer.newPage();
    painter.drawText(QPointF(300, 800), QStringLiteral("second page"));
    writer.newPage();
    painter.drawText(QPointF(300, 800), word);
}

class FileContentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.setAlertPresenter(&presenter);
        manager.setApplicationTerminator(&terminator);
        ASSERT_TRUE(manager.loadLibraryAtPath(test::makeTemporaryFolder() + QStringLiteral("/Files/Files.cvlibrary")));
    }
    void TearDown() override
    {
        manager.saveAndCloseLibrary();
        manager.setAlertPresenter(nullptr);
        manager.setApplicationTerminator(nullptr);
        QDir(manager.librariesPath()).removeRecursively();
    }

    CVItem* addDocument(const QString& name)
    {
        return CVItem::itemWithItemType(2, name, manager.managedObjectContext());
    }

    CVLibraryManager& manager = CVLibraryManager::sharedManager();
    ScriptedAlertPresenter presenter;
    RecordingTerminator terminator;
};

TEST(FileTextExtractorTest, ReadsEachKindAndSkipsWhatItCannotRead)
{
    const QString folder = test::makeTemporaryFolder();
    writeFile(folder + QStringLiteral("/a.txt"), QByteArray("plain caf\xc3\xa9 text"));
    writeFile(folder + QStringLiteral("/b.rtf"), QByteArray("{\\rtf1\\ansi {\\b rich} words}"));
    writeFile(folder + QStringLiteral("/c.html"), QByteArray("<html><body><p>web &amp; <b>page</b></p><script></script></body></html>"));
    writeFile(folder + QStringLiteral("/broken.pdf"), QByteArray("%PDF-1.4 this is not a real PDF"));
    writeFile(folder + QStringLiteral("/d.bin"), QByteArray("\x00\x01", 2));
    writePdf(folder + QStringLiteral("/e.pdf"), QStringLiteral("thirdpageword"));

    EXPECT_EQ(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/a.txt")), QStringLiteral("plain caf\u00e9 text"));
    EXPECT_TRUE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/b.rtf")).value_or(QString()).contains(QStringLiteral("rich words")));
    EXPECT_TRUE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/c.html")).value_or(QString()).contains(QStringLiteral("web & page")));
    EXPECT_TRUE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/e.pdf")).value_or(QString()).contains(QStringLiteral("thirdpageword")));
    EXPECT_FALSE(CVFileTextExtractor::canExtractTextFromFile(folder + QStringLiteral("/d.bin")));
    test::StandardErrorCapture capture;
    EXPECT_FALSE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/broken.pdf")));
    EXPECT_TRUE(capture.text().contains("Skipping text of file")) << capture.text().constData();
}

TEST(FileTextExtractorTest, APackageMemberLinkedOutsideThePackageIsNotRead)
{
    const QString folder = test::makeTemporaryFolder();
    writeFile(folder + QStringLiteral("/secret.rtf"), QByteArray("{\\rtf1\\ansi outsideword}"));
    for (const QString& name : {QStringLiteral("/linked.rtfd"), QStringLiteral("/inside.rtfd")})
        ASSERT_TRUE(QDir().mkpath(folder + name));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/secret.rtf"), folder + QStringLiteral("/linked.rtfd/TXT.rtf")));
    // A link to another member of the same package stays inside it and is read.
    writeFile(folder + QStringLiteral("/inside.rtfd/text.rtf"), QByteArray("{\\rtf1\\ansi insideword}"));
    ASSERT_TRUE(QFile::link(QStringLiteral("text.rtf"), folder + QStringLiteral("/inside.rtfd/TXT.rtf")));

    test::StandardErrorCapture capture;
    EXPECT_FALSE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/linked.rtfd")));
    EXPECT_TRUE(capture.text().contains("leads outside its package")) << capture.text().constData();
    EXPECT_TRUE(CVFileTextExtractor::textOfFile(folder + QStringLiteral("/inside.rtfd")).value_or(QString()).contains(QStringLiteral("insideword")));
}

TEST_F(FileContentTest, AWordFindsANoteByItsTextAndAPdfByItsThirdPage)
{
    const QString documents = manager.libraryFolderPathForType(2);
    writeFile(documents + QStringLiteral("/letter.txt"), "dear committee, the grant proposal follows");
    writePdf(documents + QStringLiteral("/paper.pdf"), QStringLiteral("zeolite"));
    writeFile(documents + QStringLiteral("/broken.pdf"), "%PDF-1.4 garbage");
    ASSERT_TRUE(addDocument(QStringLiteral("letter.txt")));
    ASSERT_TRUE(addDocument(QStringLiteral("paper.pdf")));
    ASSERT_TRUE(addDocument(QStringLiteral("broken.pdf")));

    CVIndexManager indexes(manager);
    ASSERT_TRUE(indexes.openIndexes());
    {
        test::StandardErrorCapture capture;
        ASSERT_TRUE(manager.saveLibrary());
        ASSERT_TRUE(indexes.indexOperationQueue().waitUntilAllOperationsAreFinished());
        EXPECT_TRUE(capture.text().contains("broken.pdf")) << "skipped with a log line";
    }
    CVSearchRequest* request = CVSearchRequest::requestWithIdentifier(QStringLiteral("files"));
    request->setIndexManager(&indexes);
    const auto find = [&](const QString& term) {
        request->setSearchTerm(term);
        QElapsedTimer timer;
        timer.start();
        while (request->isSearching() && timer.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QStringList names;
        for (CVItem* item : request->foundItems())
            names << item->filename();
        names.sort();
        return names;
    };
    EXPECT_EQ(find(QStringLiteral("grant")), QStringList{QStringLiteral("letter.txt")});
    EXPECT_EQ(find(QStringLiteral("zeolite")), QStringList{QStringLiteral("paper.pdf")});
    EXPECT_EQ(find(QStringLiteral("\"grant proposal\"")), QStringList{QStringLiteral("letter.txt")}) << "a phrase";
    request->setContentScope(1);
    request->setSearchComments(true);
    EXPECT_TRUE(find(QStringLiteral("grant*")).isEmpty()) << "the file leg runs only when contents are searched";
    request->setSearchTerm(QString());
    request->setIndexManager(nullptr);
}

} // namespace
