/*
 * Checks that ContentTypeSniffer names the same types as QMimeDatabase, which serves as the
 * reference, so the table of sample contents carries no expected types. The samples go through
 * once as bytes and once as files, and the last test walks the program's own test and resource
 * folders. An empty optional means that the sniffer declines and the database has to answer; the
 * tests check this for input with nothing to read and for files that are not plain or not
 * readable.
 */
#include "platform/data/ContentTypeSniffer.h"

#include "platform/data/FileTypes.h"

#include "tests/support/TestHelpers.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::ContentTypeSniffer;

namespace {

// The lock-free reading applies where the type database reads one compiled file; elsewhere it steps
// aside, and there is nothing to compare.
bool sniffingApplies()
{
    // Finds each "mime" folder on the data search path. Exactly one is required, so finding none
    // also makes the tests skip.
    return QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("mime"),
                                     QStandardPaths::LocateDirectory)
               .size()
           == 1;
}

QByteArray repeated(char c, int count)
{
    return QByteArray(count, c);
}

// Contents that the type database tells apart by their first bytes, by a rule searched over a range, by
// a rule with a mask, by rules with sub-rules, by the text test alone, or not at all.
const struct {
    // Also used as a file name in the file test, so it must be unique and hold no slash.
    const char* name;
    // Data with zero bytes is given an explicit length, or it would end at the first zero. Some
    // literals are split, as in "\x7f" "ELF", because a hex escape swallows following letters that
    // are hex digits. The two control rows sit on either side of a limit: after 127 fillers the
    // control byte is the last of the first 128, and after 128 it lies just beyond them.
    QByteArray data;
} Contents[] = {
    {"filler", repeated('b', 4096)},
    {"filler past the sniffed bytes", repeated('b', 20000)},
    {"one byte", "x"},
    {"binary", QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + repeated('\0', 200)},
    {"text after binary", QByteArray("\x01", 1) + "plain text"},
    {"pdf", "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n"},
    {"pdf further in", repeated(' ', 600) + "%PDF-1.7\n"},
    {"pdf after near misses", QByteArray("%P%PD%PDF").repeated(60) + "%PDF-1.5\n"},
    {"png", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + repeated('\0', 64)},
    {"gif", "GIF89a\x01\0\x01\0"},
    {"jpeg", QByteArray("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) + repeated('\0', 32)},
    {"zip", QByteArray("PK\x03\x04\x14\0\0\0", 8) + repeated('\0', 64)},
    {"mp4", QByteArray("\0\0\0\x18" "ftypmp42\0\0\0\0mp42isom", 24) + repeated('\0', 64)},
    {"wave", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16) + repeated('\0', 32)},
    {"mp3 tag", QByteArray("ID3\x03\0\0\0\0\0\0", 10) + repeated('\0', 64)},
    {"ogg", QByteArray("OggS\0\x02", 6) + repeated('\0', 22) + "\x01vorbis" + repeated('\0', 32)},
    {"utf-16 text", QByteArray("\xff\xfeh\0i\0", 6)},
    {"utf-16 big-endian text", QByteArray("\xfe\xff\0h\0i", 6)},
    {"utf-8 text", "caf\xc3\xa9 cr\xc3\xa8me\r\n\tbr\xc3\xbbl\xc3\xa9" "e\x7f\n"},
    {"control past the text test", repeated('a', 128) + QByteArray("\x01\x02", 2)},
    {"control at the text test's end", repeated('a', 127) + QByteArray("\x1b", 1)},
    {"xml", "<?xml version=\"1.0\"?>\n<root/>\n"},
    {"html", "<!DOCTYPE html>\n<html><body>x</body></html>\n"},
    {"script", "#!/bin/sh\necho hi\n"},
    {"elf", QByteArray("\x7f" "ELF\x02\x01\x01\0", 8) + repeated('\0', 56)},
    {"rtf", "{\\rtf1\\ansi hello}"},
    {"dts deep in", repeated('b', 3000) + QByteArray("dX %", 4) + repeated('b', 100)},
};

TEST(ContentTypeSniffer, AnswersAsTheTypeDatabaseForData)
{
    if (!sniffingApplies())
        GTEST_SKIP() << "the type database reads more than one folder here";
    QMimeDatabase database;
    for (const auto& row : Contents) {
        const std::optional<QString> sniffed = ContentTypeSniffer::mimeTypeNameForData(row.data);
        // Each row has contents, so declining is a failure here; stopping also keeps the next line
        // from reading an empty optional.
        ASSERT_TRUE(sniffed.has_value()) << row.name;
        EXPECT_EQ(*sniffed, database.mimeTypeForData(row.data).name()) << row.name;
    }
    // Nothing to read is the database's to say.
    EXPECT_FALSE(ContentTypeSniffer::mimeTypeNameForData({}).has_value());
}

TEST(ContentTypeSniffer, AnswersAsTheTypeDatabaseForFiles)
{
    if (!sniffingApplies())
        GTEST_SKIP() << "the type database reads more than one folder here";
    const QString root = test::makeTemporaryFolder();
    for (const auto& row : Contents)
        test::writeFile(root + QLatin1Char('/') + QString::fromLatin1(row.name), row.data);
    test::writeFile(root + QStringLiteral("/empty"), QByteArray());
    // The sniffer is expected to follow the link and read the target's contents.
    QFile::link(root + QStringLiteral("/pdf"), root + QStringLiteral("/link to pdf"));
    // A plain blocking open of a pipe without a writer would hang, so the sniffer has to decline
    // before it tries to read.
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral("/fifo")).constData(), 0600), 0);
    test::writeFile(root + QStringLiteral("/unreadable"), "%PDF-1.4\n");
    // Leaves write permission only, so the owner cannot read the file.
    QFile::setPermissions(root + QStringLiteral("/unreadable"), QFileDevice::WriteOwner);

    QMimeDatabase database;
    for (const auto& row : Contents) {
        const QString path = root + QLatin1Char('/') + QString::fromLatin1(row.name);
        const std::optional<QString> sniffed = ContentTypeSniffer::mimeTypeNameForFile(path);
        ASSERT_TRUE(sniffed.has_value()) << row.name;
        // MatchContent makes the database ignore the file name; otherwise an extension could
        // decide and the two answers would not be comparable.
        EXPECT_EQ(*sniffed, database.mimeTypeForFile(path, QMimeDatabase::MatchContent).name()) << row.name;
    }
    const std::optional<QString> linked = ContentTypeSniffer::mimeTypeNameForFile(root + QStringLiteral("/link to pdf"));
    ASSERT_TRUE(linked.has_value());
    EXPECT_EQ(*linked, QStringLiteral("application/pdf"));
    // What is not a plain file with contents to read is left to the database.
    for (const char* name : {"empty", "fifo", "missing"})
        EXPECT_FALSE(ContentTypeSniffer::mimeTypeNameForFile(root + QLatin1Char('/') + QLatin1String(name)).has_value())
            << name;
    // Root can read a file whatever its mode, so the check means something only for other users.
    if (::geteuid() != 0) {
        EXPECT_FALSE(ContentTypeSniffer::mimeTypeNameForFile(root + QStringLiteral("/unreadable")).has_value());
    }
    // The type of a file without a telling extension is still read from what it holds.
    EXPECT_EQ(platform::FileTypes::identifierForFile(root + QStringLiteral("/pdf further in")), platform::FileTypes::Pdf);
}

// Every fixture and resource of the program keeps the type the database gives it.
TEST(ContentTypeSniffer, EveryFixtureKeepsItsType)
{
    if (!sniffingApplies())
        GTEST_SKIP() << "the type database reads more than one folder here";
    // The relative steps lead up from the test data folder, and cleanPath() resolves them in the
    // text of the path. The resources folder is reached as a sibling of the result.
    const QString tests = QDir::cleanPath(test::dataPath(QStringLiteral("../../..")));
    QMimeDatabase database;
    // Guards against a wrong folder: the iterator would then find nothing and the loop would pass
    // without comparing anything, which the minimum at the end turns into a failure.
    int compared = 0;
    for (const QString& folder : {tests, QDir::cleanPath(tests + QStringLiteral("/../resources"))}) {
        // Hidden files are included, while links are left out so that a target is not visited
        // again through them.
        QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            const std::optional<QString> sniffed = ContentTypeSniffer::mimeTypeNameForFile(path);
            // Empty files are the one case where declining is right; they are not counted as
            // compared.
            if (QFileInfo(path).size() == 0) {
                EXPECT_FALSE(sniffed.has_value()) << qPrintable(path);
                continue;
            }
            // Ends the whole test at the first file with contents that the sniffer declines, and
            // the message names its path.
            ASSERT_TRUE(sniffed.has_value()) << qPrintable(path);
            EXPECT_EQ(*sniffed, database.mimeTypeForFile(path, QMimeDatabase::MatchContent).name()) << qPrintable(path);
            ++compared;
        }
    }
    EXPECT_GT(compared, 100);
}

} // namespace
