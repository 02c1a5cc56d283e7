/*
 * Checks the text and score helpers of the tagging operations and the storage of the tag
 * dictionary. The first two tests feed static functions from tables of cases, so no items or
 * library are set up. The third fills a dictionary, writes it to a temporary folder and reads it
 * into another instance. It then breaks copies of the property list one at a time, because the
 * list holds the same pairs twice, tag to category and category to tag, and the two sides must
 * agree.
 */
#include "search/CVTaggingOperation.h"
#include "search/CVTagsDictionary.h"

#include "tests/support/TestHelpers.h"

#include <QDir>

#include <gtest/gtest.h>

TEST(TaggingOperation, AnItemsTextIsItsTermsByFrequencyThenItsFileNameWords)
{
    struct Case {
        QVector<QPair<QString, int>> terms;
        QString filename;
        QString text;
    };
    // A term is repeated as often as its count, so sales with 2 gives "sales sales". In the file
    // name, underscores and hyphens become spaces, and only the last extension is split off and
    // put in capitals: "a-b_c.tar.gz" gives "a b c.tar GZ", with the inner dot kept. A name
    // without an extension stays as it is, and an item without terms gets no leading space.
    const QVector<Case> cases = {
        {{{QStringLiteral("sales"), 2}, {QStringLiteral("growth"), 1}}, QStringLiteral("annual_report-2009.pdf"),
         QStringLiteral("sales sales growth annual report 2009 PDF")},
        {{}, QStringLiteral("saturn rings.jpeg"), QStringLiteral("saturn rings JPEG")},
        {{{QStringLiteral("moon"), 1}}, QStringLiteral("README"), QStringLiteral("moon README")},
        {{}, QStringLiteral("a-b_c.tar.gz"), QStringLiteral("a b c.tar GZ")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CVTaggingOperation::textFromTerms(c.terms, c.filename), c.text) << c.filename.toStdString();

    // Past about 2 M characters no more terms are added; the file name still is.
    const QVector<QPair<QString, int>> many = {{QStringLiteral("word"), CVTaggingOperation::MaxTextLength / 4},
                                               {QStringLiteral("more"), 3}};
    // The repetitions of the four-letter "word", together with the spaces between them, already
    // use up the limit, so "more" finds no room.
    const QString capped = CVTaggingOperation::textFromTerms(many, QStringLiteral("last.txt"));
    EXPECT_FALSE(capped.contains(QStringLiteral("more")));
    EXPECT_TRUE(capped.endsWith(QStringLiteral("last TXT")));
}

TEST(TaggingOperation, TheMinimumScoreIsTheFactorOverTheTagsWithItems)
{
    struct Case {
        double factor;
        qint64 tags;
        double minimum;
    };
    // The minimum is factor / tags, as in 2.0 / 10 = 0.2. A factor of zero or below counts as 1,
    // so -2.0 with 4 tags gives 1 / 4 = 0.25.
    for (const Case& c : {Case{1.0, 8, 0.125}, Case{0.0, 8, 0.125}, Case{-2.0, 4, 0.25}, Case{2.0, 10, 0.2}}) {
        EXPECT_DOUBLE_EQ(CVAutoTagItemsOperation::minimumScore(c.factor, c.tags), c.minimum) << c.factor << " " << c.tags;
    }
    // 1 / 8 is exact in both float and double, so widening the float score adds no rounding error.
    // The comparison is a strict less-than, which lets a score equal to the minimum pass.
    const double eight = CVAutoTagItemsOperation::minimumScore(1.0, 8);
    EXPECT_FALSE(double(0.125f) < eight) << "a score of 0.125 is taken";
    EXPECT_TRUE(double(0.1249f) < eight) << "one of 0.1249 is passed over";
}

TEST(TagsDictionary, WrittenAndReadBackAndAnInconsistentOneRefused)
{
    const QString folder = test::makeTemporaryFolder(QStringLiteral("tagsdictionary"));
    const QString path = QDir(folder).filePath(QStringLiteral("Tags.xref"));
    CVTagsDictionary dictionary;
    dictionary.setCategoryForTag(1, QStringLiteral("x-coredata://A/Tag/p1"));
    dictionary.setCategoryForTag(2, QStringLiteral("x-coredata://A/Tag/p2"));
    ASSERT_TRUE(dictionary.writeToFile(path));
    // A second instance, so that the values checked below can only have come from the file.
    CVTagsDictionary read;
    ASSERT_TRUE(read.readFromFile(path));
    EXPECT_EQ(read.count(), 2);
    EXPECT_EQ(read.categoryForTag(QStringLiteral("x-coredata://A/Tag/p2")), 2u);
    EXPECT_EQ(read.tagForCategory(1), QStringLiteral("x-coredata://A/Tag/p1"));
    EXPECT_EQ(read.highestCategory(), 2u);

    const QVariantMap good = dictionary.propertyList();
    // Replaces one index in a copy of the valid list and leaves the other alone, so each case has
    // a single inconsistency.
    const auto with = [&](const QString& key, const QVariantMap& inner) {
        QVariantMap plist = good;
        plist.insert(key, inner);
        return plist;
    };
    const QVariantMap tags = good.value(CVTagsDictionary::CVTagsDictionaryTagsIndexKey).toMap();
    const QVariantMap categories = good.value(CVTagsDictionary::CVTagsDictionaryCategoriesIndexKey).toMap();
    QVariantMap zero = tags;
    // Category 0 is not a valid number for a tag, even though the other index still lists p1 under
    // 1.
    zero.insert(QStringLiteral("x-coredata://A/Tag/p1"), 0);
    QVariantMap crossed = categories;
    // Category numbers are string keys in this index. Here 1 leads to p2, while the tags index
    // still gives p1 the number 1.
    crossed.insert(QStringLiteral("1"), QStringLiteral("x-coredata://A/Tag/p2"));
    QVariantMap missing = categories;
    // The tags index still gives p2 the category 2, which now has no entry leading back.
    missing.remove(QStringLiteral("2"));
    const QList<QVariant> bad = {
        QVariant(QStringLiteral("not a dictionary")),
        QVariantMap{{CVTagsDictionary::CVTagsDictionaryTagsIndexKey, tags}},
        with(CVTagsDictionary::CVTagsDictionaryTagsIndexKey, zero),
        with(CVTagsDictionary::CVTagsDictionaryCategoriesIndexKey, crossed),
        with(CVTagsDictionary::CVTagsDictionaryCategoriesIndexKey, missing),
    };
    for (int i = 0; i < bad.size(); ++i)
        EXPECT_FALSE(CVTagsDictionary::validatedPropertyList(bad[i])) << "case " << i;
    // The unedited list passes, so the refusals above come from the edits.
    EXPECT_TRUE(CVTagsDictionary::validatedPropertyList(good));

    test::writeFile(path, "damaged");
    CVTagsDictionary damaged;
    // A failed read is reported by the return value and leaves no entries behind.
    EXPECT_FALSE(damaged.readFromFile(path));
    EXPECT_EQ(damaged.count(), 0);
}
