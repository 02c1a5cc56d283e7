/*
 * Checks the text helpers for tags, file comments, byte counts and file names, mostly through
 * tables of input and expected result. The tag tests run in both directions: a comment is split
 * into tag names and free text, and tags are written back into a comment that the same two readers
 * must understand. Those readers take only the comment and get the prefix rules from the standard
 * user defaults, so a TagSettings object has to be alive while they run. The byte and rate texts
 * depend in the same way on the default QLocale, which is shared by the whole process.
 */
#include "util/CVStringExtensions.h"

#include "platform/core/UserDefaults.h"
#include "tests/util/QStringPrinter.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace CVExtensions;

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Sets the two tag settings for one test and takes them away again.
class TagSettings {
public:
    // The values go into the process-wide defaults, so two of these objects must not overlap: the
    // first one destroyed would take the settings away from the other.
    TagSettings(bool prefixed, const QString& prefix)
    {
        defaults().setBool(prefixed, QStringLiteral("CVPrefixExportedTags"));
        defaults().setObject(prefix, QStringLiteral("CVExportedTagsPrefix"));
    }
    // Removes the keys and does not bring back earlier values, so a value set before the object
    // was made is gone afterwards.
    ~TagSettings()
    {
        defaults().removeObjectForKey(QStringLiteral("CVPrefixExportedTags"));
        defaults().removeObjectForKey(QStringLiteral("CVExportedTagsPrefix"));
    }

private:
    static platform::UserDefaults& defaults() { return platform::UserDefaults::standardUserDefaults(); }
};

} // namespace

TEST(CVStringExtensions, TagsAndCommentsFromFileComments)
{
    struct Row {
        bool prefixed;
        const char* prefix;
        const char* comment;
        // An empty list and nullopt are different results: a comment without tags gives an empty
        // list, while a begin marker with no end marker gives nullopt.
        std::optional<QStringList> tags;
        const char* freeText; // nullptr: none
    };
    // Inside a marked block names are split at ";", "@" is stripped from both ends and empty
    // pieces are dropped, so "@@a@@;;@b.c@" gives "a" and "b.c" with its dot kept. Outside a block
    // the words themselves are the tags, and there "_" and "." turn into blanks: "green.dot"
    // becomes "green dot".
    const Row rows[] = {
        { true, "&", "&work &home_office notes", QStringList{ "work", "home office" }, nullptr },
        { true, "&", "Project notes ###begin_tags###@alpha;@beta###end_tags###", QStringList{ "alpha", "beta" },
          "Project notes" },
        { true, "&", "Draft ###begin_tags###@alpha;@beta", std::nullopt, "Draft" },
        { false, "&", "red green_blue", QStringList{ "red", "green blue" }, nullptr },
        { true, "&", "just a comment", QStringList{}, "just a comment" },
        { true, "&", "@x & @ @@y", QStringList{ "x", "@y" }, nullptr },     // one marker taken off
        { true, "#", "#one &two @three", QStringList{ "one", "two", "three" }, nullptr },
        { true, "&@", "#one &two", QStringList{ "two" }, nullptr },            // "&@" is not inside "@&"
        { true, "&", "###begin_tags######end_tags###", QStringList{}, "###begin_tags######end_tags###" },
        { true, "&", "###begin_tags###@@a@@;;@b.c@###end_tags###", QStringList{ "a", "b.c" }, nullptr },
        // Any white space or line break separates words; names are trimmed and in composed form, as the
        // tag look-up has them.
        { true, "&", "&caf\u0065\u0301\t&r\u00E9sum\u00E9\n&two\u00A0&_lead", QStringList{ "caf\u00E9", "r\u00E9sum\u00E9", "two", "lead" },
          nullptr },
        { false, "&", "  red   blue\r\ngreen.dot  ", QStringList{ "red", "blue", "green dot" }, nullptr },
        { true, "&", "x ###begin_tags### alpha ; beta@ ;###end_tags###", QStringList{ "alpha", "beta" }, "x" },
    };
    for (const Row& row : rows) {
        // Made anew for each row and destroyed at the end of the pass, so both readers below see
        // this row's settings.
        const TagSettings settings(row.prefixed, QString::fromUtf8(row.prefix));
        const QString comment = u(row.comment);
        EXPECT_EQ(tagNamesFromSpotlightComments(comment), row.tags) << row.comment;
        const QString freeText = commentsFromSpotlightComments(comment);
        // QString's comparison treats null and empty as equal, so the "none" case needs isNull; an
        // empty string would pass EXPECT_EQ.
        if (row.freeText)
            EXPECT_EQ(freeText, u(row.freeText)) << row.comment;
        else
            EXPECT_TRUE(freeText.isNull()) << row.comment << " gave " << freeText.toStdString();
    }
}

// The extension is matched with its case, and it must follow a dot: a file called just
// "cvencryptnote" is not encrypted.
TEST(CVStringExtensions, EncryptedFiles)
{
    EXPECT_TRUE(isEncryptedFile(QStringLiteral("/a/Secret.cvencryptnote")));
    EXPECT_TRUE(isEncryptedFile(QStringLiteral("x.cvencryptwebpage")));
    EXPECT_FALSE(isEncryptedFile(QStringLiteral("x.CVENCRYPTNOTE")));
    EXPECT_FALSE(isEncryptedFile(QStringLiteral("cvencryptnote")));
    EXPECT_FALSE(isEncryptedFile(QStringLiteral("x.cvnote")));
}

TEST(CVStringExtensions, ByteProgressAndRates)
{
    // Kept because the expected texts use the decimal point of US English, and the default locale
    // set next applies to the whole process.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    // The total picks the unit and both numbers are given in it, with 1000 as the step: 1536 bytes
    // of 3 MB are 0.0015 MB and show as "0". 1,250,000 bytes are exactly 1.25 MB and give "1.2",
    // so a half is not simply rounded up.
    EXPECT_EQ(stringForBytesCompleted(1536, 3000000), QStringLiteral("0 of 3 MB"));
    EXPECT_EQ(stringForBytesCompleted(1250000, 3000000), QStringLiteral("1.2 of 3 MB"));
    EXPECT_EQ(stringForBytesCompleted(1350000, 3000000), QStringLiteral("1.4 of 3 MB"));
    EXPECT_EQ(stringForBytesCompleted(1234567890, 4000000000), QStringLiteral("1.2 of 4 GB"));
    // KB is used even for a total below 1000 bytes: 512 and 800 become 0.5 and 0.8.
    EXPECT_EQ(stringForBytesCompleted(512, 800), QStringLiteral("0.5 of 0.8 KB"));
    // A download whose length is not known.
    EXPECT_EQ(stringForBytesCompleted(2500000, -1), QStringLiteral("2.5 MB of --"));
    EXPECT_EQ(stringForDataRate(2500000.0), QStringLiteral("2.5 MB/sec"));
    // A failed EXPECT does not leave the test, so this line is reached; an ASSERT added above
    // could skip it and leave later tests with the US locale.
    QLocale::setDefault(saved);
}

TEST(CVStringExtensions, FileNamesFromNoteText)
{
    struct Row {
        QString text;
        QString name; // null: none
    };
    const QString longWord(300, QLatin1Char('w'));
    const QString words = QStringLiteral("alpha bravo charlie delta echo foxtrot golf hotel india juliet");
    // A full stop ends the name only when a blank follows, so "list. Milk" is cut but "v1.2" is
    // not. "/" and ":" become "-", U+007F ends the name as a line break does, and U+FFFC is
    // dropped with its neighbours joined. The ten words come back as nine, 55 characters long,
    // while a single long word is cut at 255.
    const Row rows[] = {
        { QStringLiteral("Shopping list. Milk, eggs"), QStringLiteral("Shopping list") },
        { QStringLiteral("v1.2 notes\nmore text"), QStringLiteral("v1.2 notes") },
        { QStringLiteral("  ..Title..  "), QStringLiteral("Title") },
        { QStringLiteral(" . . .  "), QString() },
        { QString(), QString() },
        { longWord, QString(255, QLatin1Char('w')) },
        // The word that reaches the limit is taken whole.
        { words, QStringLiteral("alpha bravo charlie delta echo foxtrot golf hotel india") },
        { QStringLiteral("a/b: c\u007Fd"), QStringLiteral("a-b- c") },
        { QStringLiteral("x\uFFFCy"), QStringLiteral("xy") },
    };
    for (const Row& row : rows) {
        const QString name = generateFilename(row.text);
        if (row.name.isNull())
            EXPECT_TRUE(name.isNull()) << row.text.toStdString();
        else
            EXPECT_EQ(name, row.name) << row.text.toStdString();
    }
}

TEST(CVStringExtensions, TagCommentsAreWrittenInTheFormTheyAreReadIn)
{
    const QStringList tags{ u("Work"), u("Home Office") };
    struct Row {
        bool prefixed;
        const char* prefix;
        const char* written;
    };
    // The list starts with "Work" but each text starts with "Home_Office", so the order of the
    // list is not kept. Blanks inside a name become "_", because a blank separates words on
    // reading.
    const Row rows[] = {
        { true, "&", "&Home_Office &Work" },
        { false, "&", "Home_Office Work" },
        { true, "", "Home_Office Work" },
        { true, "+#", "+#Home_Office +#Work" }, // written whole, though each character is a prefix on reading
    };
    for (const Row& row : rows) {
        EXPECT_EQ(spotlightCommentsForTagNames(tags, row.prefixed, u(row.prefix)), u(row.written)) << row.prefix;
    }
    EXPECT_EQ(spotlightCommentsForTagNames({}, true, u("&")), QString());
    EXPECT_EQ(spotlightCommentsForTagNames({ u(" a.b ") }, true, u("&")), u("&a.b"));

    // Read back with the default settings: the two names as they were, no free text.
    TagSettings settings(true, u("&"));
    // The writer is given the flag and prefix as arguments, but the readers look them up, which is
    // why the settings are made only now.
    EXPECT_EQ(tagNamesFromSpotlightComments(u("&Home_Office &Work")), (QStringList{ u("Home Office"), u("Work") }));
    EXPECT_TRUE(commentsFromSpotlightComments(u("&Home_Office &Work")).isNull());
}

TEST(CVStringExtensions, WritingATagCommentKeepsTheTextTheUserWrote)
{
    const QStringList tags{ u("Work"), u("Home Office") };
    const QString tagComment = u("&Home_Office &Work");
    struct Row {
        const char* existing;
        const char* lastWritten;
        const char* expected;
    };
    // Text that consists of tag words, or equals what was last written, is replaced outright.
    // Anything else counts as the user's and stays in front, with the tags behind it in a marked
    // block; a block already there is replaced, not added to.
    const Row rows[] = {
        { "", "", "&Home_Office &Work" },
        { "&Old", "", "&Home_Office &Work" },                  // tag words of an earlier run
        { "Old Tags", "Old Tags", "&Home_Office &Work" },      // the program's own (prefix off)
        { "call Ann back", "", "call Ann back ###begin_tags###@Home Office@;@Work@###end_tags###" },
        { "call Ann back ###begin_tags###@Old@###end_tags###", "&Old",
          "call Ann back ###begin_tags###@Home Office@;@Work@###end_tags###" },
        { "  ", "", "&Home_Office &Work" },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(spotlightCommentsKeepingFreeText(u(row.existing), u(row.lastWritten), tagComment, tags), u(row.expected))
            << row.existing;
    }
    // Without tags only the free text stays.
    EXPECT_EQ(spotlightCommentsKeepingFreeText(u("call Ann back ###begin_tags###@Old@###end_tags###"), u(""), QString(), {}),
              u("call Ann back"));

    // Both readers give the tags and the free text back.
    TagSettings settings(true, u("&"));
    // In the block the names keep their blanks, since "@" and ";" delimit them, so no "_" has to
    // be turned back.
    const QString written = spotlightCommentsKeepingFreeText(u("call Ann back"), QString(), tagComment, tags);
    EXPECT_EQ(tagNamesFromSpotlightComments(written), (QStringList{ u("Home Office"), u("Work") }));
    EXPECT_EQ(commentsFromSpotlightComments(written), u("call Ann back"));
}
