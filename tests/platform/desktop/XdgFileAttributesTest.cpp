/*
 * Checks comments and keywords kept in a file's extended attributes by crossing two interfaces:
 * what XdgFileAttributes writes is read back raw through ExtendedAttributes, and raw bytes set
 * there are read through XdgFileAttributes. The temporary folder has to lie on a file system that
 * supports user attributes.
 */
#include "platform/desktop/XdgFileAttributes.h"

#include "platform/data/ExtendedAttributes.h"
#include "tests/support/TestHelpers.h"

#include <gtest/gtest.h>

using platform::Error;
using platform::ExtendedAttributes;
using platform::XdgFileAttributes;

namespace {

QString freshFile()
{
    const QString path = test::makeTemporaryFolder() + QStringLiteral("/item.txt");
    test::writeFile(path, "x");
    return path;
}

} // namespace

TEST(XdgFileAttributes, CommentsRoundTripAndAnEmptyOneRemovesTheAttribute)
{
    const QString file = freshFile();
    // Stops the test here if the file system has no such attributes, as every later check would
    // then fail for that reason.
    ASSERT_TRUE(ExtendedAttributes::isSupported(file));
    // A missing attribute is no failure: the result holds an empty string. For a missing file it
    // holds no value at all.
    EXPECT_EQ(XdgFileAttributes::comment(file), QString());

    const QString comment = QStringLiteral("Reisebericht — Köln, 2024 {tags: trip}\nsecond line");
    ASSERT_TRUE(XdgFileAttributes::setComment(file, comment));
    EXPECT_EQ(ExtendedAttributes::value(file, QStringLiteral("user.xdg.comment")), comment.toUtf8());
    EXPECT_EQ(XdgFileAttributes::comment(file), comment);

    ASSERT_TRUE(XdgFileAttributes::setComment(file, QString()));
    // Looks at the names, because an attribute kept with an empty value would also read as an
    // empty comment.
    EXPECT_FALSE(ExtendedAttributes::names(file)->contains(QStringLiteral("user.xdg.comment")));
}

TEST(XdgFileAttributes, KeywordsAreACommaSeparatedList)
{
    struct Row {
        QByteArray stored; // as another program left it
        QStringList read;
    };
    // Parts are trimmed and empty ones dropped. The third row splits at its commas into " travel
    // ", " ", "work", "" and " Köln ", which leaves three keywords; "," alone gives two empty
    // parts and so an empty list.
    const Row rows[] = {
        { "travel", { "travel" } },
        { "travel,work", { "travel", "work" } },
        { " travel , ,work,, Köln ", { "travel", "work", "Köln" } },
        { ",", {} },
    };
    const QString file = freshFile();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored.constData());
        ASSERT_TRUE(ExtendedAttributes::setValue(file, QStringLiteral("user.xdg.tags"), row.stored));
        EXPECT_EQ(XdgFileAttributes::keywords(file), row.read);
    }

    // Writing tidies in the same way: " a " is trimmed, the null string dropped, and the space
    // inside "b c" kept.
    ASSERT_TRUE(
        XdgFileAttributes::setKeywords(file, { QStringLiteral(" a "), QStringLiteral("b c"), QString() }));
    EXPECT_EQ(ExtendedAttributes::value(file, QStringLiteral("user.xdg.tags")), QByteArray("a,b c"));

    // A keyword with a comma would come back as two, "one" and "two". The whole list is refused,
    // so the valid "x" isn't stored either.
    Error error;
    EXPECT_FALSE(
        XdgFileAttributes::setKeywords(file, { QStringLiteral("x"), QStringLiteral("one, two") }, &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("one, two")));
    EXPECT_EQ(ExtendedAttributes::value(file, QStringLiteral("user.xdg.tags")), QByteArray("a,b c"))
        << "left as it was";

    ASSERT_TRUE(XdgFileAttributes::setKeywords(file, {}));
    EXPECT_EQ(XdgFileAttributes::keywords(file), QStringList());
    EXPECT_FALSE(ExtendedAttributes::names(file)->contains(QStringLiteral("user.xdg.tags")));
}

TEST(XdgFileAttributes, FailuresOfTheFileSystemAreErrors)
{
    const QString missing = test::makeTemporaryFolder() + QStringLiteral("/missing.txt");
    Error error;
    EXPECT_FALSE(XdgFileAttributes::comment(missing, &error));
    // The code is the system's own error number.
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_FALSE(XdgFileAttributes::setComment(missing, QStringLiteral("x"), &error));
    EXPECT_FALSE(XdgFileAttributes::keywords(missing, &error));

    // Larger than the file system keeps: refused, and the earlier comment stays.
    const QString file = freshFile();
    ASSERT_TRUE(XdgFileAttributes::setComment(file, QStringLiteral("kept")));
    // 70000 ASCII letters take 70000 bytes in UTF-8, more than the 65536 that Linux allows for one
    // attribute's value.
    EXPECT_FALSE(XdgFileAttributes::setComment(file, QString(70000, QLatin1Char('x')), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(XdgFileAttributes::comment(file), QStringLiteral("kept"));
}
