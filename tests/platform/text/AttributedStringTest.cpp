/*
 * Checks how an attributed string divides its text into runs of equal attributes and keeps those
 * runs right while it is edited. The string tests start from the nine-character sample(), with run
 * boundaries at 3 and 6, then query or edit it and compare text, attributes and ranges with
 * positions worked out by hand. They share no state, so their order does not matter. The last test
 * covers the text form of a range by itself.
 */
#include "platform/text/AttributedString.h"
#include "platform/data/ParagraphStyle.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFont.h"

#include <QColor>

#include <gtest/gtest.h>

using namespace platform;

namespace {

QVariantMap bold()
{
    return {{FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 12, true, false})}};
}

QVariantMap red()
{
    return {{ForegroundColorAttributeName, QColor(Qt::red)}};
}

// "aaa" plain, "bbb" bold, "ccc" red.
AttributedString sample()
{
    // The order and lengths must stay as they are, since the tests use literal offsets: 0-2 plain,
    // 3-5 bold, 6-8 red.
    AttributedString text;
    text.append(QStringLiteral("aaa"), {});
    text.append(QStringLiteral("bbb"), bold());
    text.append(QStringLiteral("ccc"), red());
    return text;
}

} // namespace

TEST(AttributedString, AttributesAndEffectiveRanges)
{
    const AttributedString text = sample();
    TextRange range;
    EXPECT_TRUE(text.attributesAt(1, &range).isEmpty());
    EXPECT_EQ(range, TextRange(0, 3));
    EXPECT_EQ(text.attributesAt(4, &range), bold());
    EXPECT_EQ(range, TextRange(3, 3));
    EXPECT_EQ(text.attributeAt(ForegroundColorAttributeName, 8, &range).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(range, TextRange(6, 3));
    // The effective range of one attribute spans runs that agree on it.
    EXPECT_FALSE(text.attributeAt(ForegroundColorAttributeName, 0, &range).isValid());
    EXPECT_EQ(range, TextRange(0, 6));
    // Position 9 is the length, one past the last character, and is answered with no attributes
    // and an empty range.
    EXPECT_TRUE(text.attributesAt(9, &range).isEmpty());
    EXPECT_EQ(range, TextRange(9, 0));
    EXPECT_TRUE(text.attributesAt(-1).isEmpty());
}

TEST(AttributedString, RangeOperationsKeepRunsNormalised)
{
    AttributedString text = sample();
    text.addAttribute(ForegroundColorAttributeName, QColor(Qt::red), TextRange(0, 6));
    // "aaa" and "ccc" now both red only; "bbb" red and bold.
    EXPECT_EQ(text.runs().size(), 3u);
    text.removeAttribute(FontAttributeName, TextRange(0, 9));
    ASSERT_EQ(text.runs().size(), 1u) << "equal neighbours merge";
    EXPECT_EQ(text.runs().front().range, TextRange(0, 9));

    // Setting replaces all attributes, so 2-4 lose their red as well, and the single red run
    // splits into 0-1, 2-4 and 5-8.
    text.setAttributes(bold(), TextRange(2, 3));
    EXPECT_EQ(text.runs().size(), 3u);
    EXPECT_EQ(text.attributesAt(2), bold());
    EXPECT_EQ(text.attributesAt(5), red());

    // Ranges past the end are clamped, never out of bounds.
    text.addAttribute(QStringLiteral("Custom"), true, TextRange(7, 100));
    EXPECT_TRUE(text.attributesAt(8).value(QStringLiteral("Custom")).toBool());
    // These two ranges lie wholly outside the text. No result is compared; the calls just have to
    // return.
    text.addAttribute(QStringLiteral("Custom"), true, TextRange(-5, 2));
    text.removeAttribute(QStringLiteral("Custom"), TextRange(100, 5));
}

TEST(AttributedString, ReplaceInsertDeleteAndSubstring)
{
    struct Case {
        const char* name;
        TextRange range;
        QString replacement;
        QString expected;
        // A position in the edited text, not in the sample.
        qsizetype probe;
        QVariantMap expectedAttributes;
    };
    const Case cases[] = {
        {"replacement takes the first replaced character's attributes", {3, 3}, QStringLiteral("XY"),
         QStringLiteral("aaaXYccc"), 4, bold()},
        {"insertion takes the attributes before it", {6, 0}, QStringLiteral("Z"), QStringLiteral("aaabbbZccc"), 6, bold()},
        {"insertion at the start takes those after it", {0, 0}, QStringLiteral("Z"), QStringLiteral("Zaaabbbccc"), 0, {}},
        {"deletion across runs", {2, 5}, QString(), QStringLiteral("aacc"), 2, red()},
        {"replacing everything", {0, 9}, QStringLiteral("new"), QStringLiteral("new"), 0, {}},
    };
    for (const Case& c : cases) {
        // A fresh sample per case keeps one edit from shifting the offsets of the next.
        AttributedString text = sample();
        text.replaceCharacters(c.range, c.replacement);
        EXPECT_EQ(text.string(), c.expected) << c.name;
        EXPECT_EQ(text.attributesAt(c.probe), c.expectedAttributes) << c.name;
    }

    AttributedString text = sample();
    // Characters 2-6 are the last "a", all of "bbb" and the first "c", so the cut has three runs.
    const AttributedString middle = text.attributedSubstring(TextRange(2, 5));
    EXPECT_EQ(middle.string(), QStringLiteral("abbbc"));
    EXPECT_EQ(middle.runs().size(), 3u);
    text.insert(0, middle);
    EXPECT_EQ(text.string(), QStringLiteral("abbbcaaabbbccc"));
    EXPECT_EQ(text.attributesAt(1), bold());
    text.deleteCharacters(TextRange(0, 5));
    EXPECT_EQ(text, sample()) << "deleting what was inserted gives the same runs back";
    // The argument is the string being edited, so its nine characters must be taken before the
    // first three go; "bbbccc" then follows them.
    text.replaceCharacters(TextRange(0, 3), text);
    EXPECT_EQ(text.string(), QStringLiteral("aaabbbcccbbbccc")) << "replacing with itself";
}

TEST(AttributedString, EqualityCopiesAndEnumeration)
{
    AttributedString a = sample();
    AttributedString copy = a;
    copy.addAttribute(QStringLiteral("CVHighlightTextAttribute"), true, TextRange(0, 1));
    EXPECT_NE(a, copy) << "a mutable copy changes alone";
    EXPECT_EQ(a, sample());
    copy.removeAttribute(QStringLiteral("CVHighlightTextAttribute"), TextRange(0, 1));
    EXPECT_EQ(a, copy);

    std::vector<TextRange> ranges;
    // The range covers 1-6 and cuts the first and last runs, so the callback gets clipped ranges,
    // not whole runs.
    a.enumerateAttributes(TextRange(1, 6), [&](const QVariantMap&, TextRange range) {
        ranges.push_back(range);
        return true;
    });
    EXPECT_EQ(ranges, (std::vector<TextRange>{{1, 2}, {3, 3}, {6, 1}}));

    ranges.clear();
    a.enumerateAttribute(ForegroundColorAttributeName, a.fullRange(), [&](const QVariant&, TextRange range) {
        ranges.push_back(range);
        return true;
    });
    EXPECT_EQ(ranges, (std::vector<TextRange>{{0, 6}, {6, 3}}));

    int calls = 0;
    // True for the first run and false for the second, so the sample's third run is not visited.
    a.enumerateAttributes(a.fullRange(), [&](const QVariantMap&, TextRange) { return ++calls < 2; });
    EXPECT_EQ(calls, 2) << "the callback stops the enumeration";
}

TEST(TextRange, StringForm)
{
    EXPECT_EQ(TextRange(12, 5).toString(), QStringLiteral("{12, 5}"));
    EXPECT_EQ(TextRange::fromString(QStringLiteral("{12, 5}")), TextRange(12, 5));
    // A missing length counts as zero, and text that is no range gives {0, 0}.
    EXPECT_EQ(TextRange::fromString(QStringLiteral("{7}")), TextRange(7, 0));
    EXPECT_EQ(TextRange::fromString(QString()), TextRange(0, 0));
    EXPECT_EQ(TextRange::fromString(QStringLiteral("garbage")), TextRange(0, 0));
}
