/*
 * Checks RtfWriter by writing attributed text as RTF, reading the bytes back through RtfReader and
 * comparing the result with what went in. The fixture test starts from stored documents, while the
 * others build their input in code to reach special values such as unequal margins or infinite
 * indents. Because the reader judges the writer, a failure can come from either side, so some
 * tests also search the written bytes themselves.
 */
#include "platform/data/ParagraphStyle.h"
#include "platform/text/RtfReader.h"
#include "platform/text/RtfWriter.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFont.h"

#include "tests/platform/text/QtPrinters.h"
#include "tests/support/TestHelpers.h"

#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QSizeF>
#include <QUrl>

#include <limits>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// EXPECT is used because gtest's ASSERT macros return without a value and so compile only in
// functions returning void. When reading fails, the failure is recorded but the caller carries on
// with whatever the reader left in the text.
AttributedString read(const QByteArray& rtf, QVariantMap* documentAttributes = nullptr)
{
    AttributedString text;
    EXPECT_TRUE(RtfReader::read(rtf, &text, documentAttributes));
    return text;
}

// Where two strings first differ, for a readable failure.
std::string firstDifference(const AttributedString& a, const AttributedString& b)
{
    if (a.string() != b.string())
        return "text differs: \"" + a.string().toStdString() + "\" / \"" + b.string().toStdString() + "\"";
    const auto runsA = a.runs();
    const auto runsB = b.runs();
    for (size_t i = 0; i < std::min(runsA.size(), runsB.size()); ++i) {
        if (!(runsA[i] == runsB[i])) {
            std::string keys;
            // A key missing from the second run yields an invalid QVariant, so this loop catches
            // changed values as well as keys only the first run has. The next loop adds those only
            // the second has.
            for (const QString& key : runsA[i].attributes.keys()) {
                if (runsA[i].attributes.value(key) != runsB[i].attributes.value(key))
                    keys += key.toStdString() + " ";
            }
            for (const QString& key : runsB[i].attributes.keys()) {
                if (!runsA[i].attributes.contains(key))
                    keys += key.toStdString() + " ";
            }
            return "run " + std::to_string(i) + " at " + std::to_string(runsA[i].range.location) + "/"
                + std::to_string(runsB[i].range.location) + " differs in " + keys;
        }
    }
    return "run counts " + std::to_string(runsA.size()) + " / " + std::to_string(runsB.size());
}

} // namespace

TEST(RtfWriter, EveryFixtureSurvivesARoundTrip)
{
    const QStringList fixtures = QDir(test::dataPath(QString())).entryList({QStringLiteral("*.rtf")}, QDir::Files);
    // Without this check a wrong data path would give an empty list, and the loop would pass
    // having tested nothing.
    ASSERT_FALSE(fixtures.isEmpty());
    for (const QString& fixture : fixtures) {
        QVariantMap document;
        const AttributedString first = read(test::readFile(test::dataPath(fixture)), &document);
        const QByteArray written = RtfWriter::write(first, document);
        QVariantMap documentAgain;
        const AttributedString second = read(written, &documentAgain);
        EXPECT_TRUE(first == second) << qPrintable(fixture) << ": " << firstDifference(first, second) << "\n"
                                     << written.toStdString();
        // The writer always states a code page, windows-1252 when it was given none.
        if (!document.contains(CharacterEncodingDocumentAttribute)) {
            // take() checks the added entry and removes it in one step. If it stayed, the
            // comparison of the two maps below would fail for a fixture that states no encoding.
            EXPECT_EQ(documentAgain.take(CharacterEncodingDocumentAttribute), QStringLiteral("windows-1252"));
        }
        EXPECT_EQ(document, documentAgain) << qPrintable(fixture);
        // Writing what was read back must give the same bytes again, so a value that drifts a
        // little on each trip shows up here.
        EXPECT_EQ(RtfWriter::write(second, documentAgain), written) << qPrintable(fixture) << ": output is deterministic";
    }
}

TEST(RtfWriter, BuiltTextSurvivesARoundTrip)
{
    AttributedString text;
    const TextFont plain{QStringLiteral("Helvetica"), 12, false, false};
    // Adds the shared font, replacing any font already in the map. The bold link below needs its
    // own font and is therefore built without this helper.
    auto with = [&](QVariantMap attributes) {
        attributes.insert(FontAttributeName, QVariant::fromValue(plain));
        return attributes;
    };
    ParagraphStyle style;
    style.alignment = ParagraphStyle::Center;
    style.headIndent = 10;
    style.firstLineHeadIndent = 25.5;
    style.tailIndent = -12;
    style.paragraphSpacing = 3;
    style.paragraphSpacingBefore = 4;
    style.lineHeightMultiple = 1.25;
    style.lineSpacing = 2;
    style.tabStops = {{ParagraphStyle::Left, 28}, {DecimalTabAlignment, 100}};
    ParagraphStyle exact;
    exact.minimumLineHeight = exact.maximumLineHeight = 14;
    ParagraphStyle atLeast;
    atLeast.minimumLineHeight = 15;
    // Braces and backslash are RTF syntax and need escaping. U+00E9 and U+20AC exist in
    // windows-1252, but U+1F600 does not, and it takes two UTF-16 units in a QString.
    text.append(QStringLiteral("Braces {} and \\ backslash, \u00e9\u20ac\U0001F600 and \t tab\n"), with({}));
    text.append(QStringLiteral("centred"), with({{ParagraphStyleAttributeName, QVariant::fromValue(style)}}));
    text.append(QStringLiteral(" link"), with({{ParagraphStyleAttributeName, QVariant::fromValue(style)},
                                              {LinkAttributeName, QUrl(QStringLiteral("https://example.com/a?b=\"c\""))},
                                              {ToolTipAttributeName, QStringLiteral("say \"hi\" \\ there")}}));
    // Same link and tool tip as the run before but another font, so the link has to survive a
    // change of formatting inside it.
    text.append(QStringLiteral(" bold link"),
                {{ParagraphStyleAttributeName, QVariant::fromValue(style)},
                 {FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Courier \u00c9"), 9.5, true, true})},
                 {LinkAttributeName, QUrl(QStringLiteral("https://example.com/a?b=\"c\""))},
                 {ToolTipAttributeName, QStringLiteral("say \"hi\" \\ there")}});
    text.append(QStringLiteral("\n"), with({{ParagraphStyleAttributeName, QVariant::fromValue(style)}}));
    text.append(QStringLiteral("coloured"), with({{ForegroundColorAttributeName, QColor(1, 2, 3)},
                                                  {BackgroundColorAttributeName, QColor(250, 251, 252)},
                                                  {StrikethroughStyleAttributeName, 9},
                                                  {UnderlineStyleAttributeName, 2},
                                                  {SuperscriptAttributeName, -1},
                                                  {BaselineOffsetAttributeName, -1.5}}));
    text.append(QStringLiteral("\n"), with({{ParagraphStyleAttributeName, QVariant::fromValue(exact)}}));
    text.append(QStringLiteral("\n"), with({{ParagraphStyleAttributeName, QVariant::fromValue(atLeast)}}));
    text.append(QStringLiteral("empty paragraph before"), with({}));
    // Nine characters are the eight of "coloured" and its line end. The word was appended without
    // a paragraph style, so this gives it the one its line end already has.
    text.addAttribute(ParagraphStyleAttributeName, QVariant::fromValue(exact),
                      TextRange(text.string().indexOf(QStringLiteral("coloured")), 9));

    // The four margins all differ, so exchanged sides would be noticed. The encoding is stated, so
    // the writer has no default to add and the maps can be compared whole.
    const QVariantMap document = {
        {DocumentTypeDocumentAttribute, RTFTextDocumentType},
        {ViewZoomDocumentAttribute, 150.0},
        {ViewModeDocumentAttribute, 1},
        {PaperSizeDocumentAttribute, QSizeF(612, 792)},
        {LeftMarginDocumentAttribute, 90.0},
        {RightMarginDocumentAttribute, 91.0},
        {TopMarginDocumentAttribute, 72.0},
        {BottomMarginDocumentAttribute, 73.0},
        {BackgroundColorDocumentAttribute, QColor(10, 20, 30)},
        {CharacterEncodingDocumentAttribute, QStringLiteral("windows-1252")},
    };
    QVariantMap documentAgain;
    const AttributedString again = read(RtfWriter::write(text, document), &documentAgain);
    EXPECT_TRUE(again == text) << firstDifference(again, text) << "\n" << RtfWriter::write(text, document).toStdString();
    EXPECT_EQ(documentAgain, document);
}

// A file's size goes into a QFont as that many pixels and comes back unchanged, also when the font
// travels as a QFont (as archived typing attributes do).
TEST(RtfWriter, FontSizesSurviveTheWayThroughQFont)
{
    // RTF's \fs counts half points, so 19 means 9.5 and 36 means 18.
    for (const int halfPoints : {19, 24, 25, 26, 36}) {
        SCOPED_TRACE(halfPoints);
        const QByteArray rtf = "{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0\\fs" + QByteArray::number(halfPoints) + " size}";
        const AttributedString text = read(rtf);
        const auto font = TextFont::fromVariant(text.attributeAt(FontAttributeName, 0));
        ASSERT_TRUE(font);
        EXPECT_EQ(font->pointSize, halfPoints / 2.0);
        const QFont qfont = font->toQFont();
        // QFont takes whole pixel sizes only, so 19 or 25 half points have no exact pixel size to
        // check. The way back must still give 9.5 or 12.5.
        if (halfPoints % 2 == 0) {
            EXPECT_EQ(QFontInfo(qfont).pixelSize(), halfPoints / 2);
        }
        EXPECT_EQ(TextFont::fromQFont(qfont), *font);
        AttributedString asQFont(QStringLiteral("size"), {{FontAttributeName, qfont}});
        // The space after the number keeps a search for \fs24 from matching a longer number such
        // as \fs240.
        EXPECT_TRUE(RtfWriter::write(asQFont).contains(QByteArray("\\fs" + QByteArray::number(halfPoints) + " ")))
            << RtfWriter::write(asQFont).toStdString();
    }
}

TEST(RtfWriter, InMemoryAttributesAndAttachmentsOfPlainRtf)
{
    AttributedString text(QStringLiteral("marked"),
                          {{QStringLiteral("CVHighlightTextAttribute"), true},
                           {FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 12})}});
    text.append(QString(QChar(TextAttachment::Character)),
                {{AttachmentAttributeName, QVariant::fromValue(TextAttachment{QStringLiteral("notes.txt"), "data", {}, {}})}});
    text.append(QString(QChar(TextAttachment::Character)),
                {{AttachmentAttributeName,
                  QVariant::fromValue(TextAttachment{QStringLiteral("a.png"), "\x89PNG", QSizeF(30, 20), {}})}});
    text.addAttribute(ToolTipAttributeName, QStringLiteral("alone"), TextRange(0, 2));
    const QByteArray rtf = RtfWriter::write(text);
    EXPECT_FALSE(rtf.contains("CVHighlight"));
    EXPECT_FALSE(rtf.contains("alone")) << "a tool tip without a link has no place in RTF";
    EXPECT_FALSE(rtf.contains("NeXTGraphic")) << "plain RTF has no files beside it";
    // A picture is kept in the text itself; other files are left out.
    const AttributedString back = read(rtf);
    // "marked" fills positions 0 to 5, so the kept picture is at 6. Its contents and display size
    // come back, but its name a.png does not.
    EXPECT_EQ(back.string(), QStringLiteral("marked\uFFFC"));
    const TextAttachment picture = back.attributesAt(6).value(AttachmentAttributeName).value<TextAttachment>();
    EXPECT_EQ(picture.contents, QByteArray("\x89PNG"));
    EXPECT_EQ(picture.fileName, QStringLiteral("Picture.png"));
    EXPECT_EQ(picture.displaySize, QSizeF(30, 20));

    // An empty document is still a valid one.
    EXPECT_TRUE(read(RtfWriter::write(AttributedString())).isEmpty());
    // Everything is 7-bit.
    for (char c : RtfWriter::write(AttributedString(QStringLiteral("\u00e9\u65e5\U0001F600"))))
        EXPECT_LT(static_cast<unsigned char>(c), 0x80);
}

TEST(RtfWriter, HostileIndentsAreClamped)
{
    ParagraphStyle style;
    // Converting a double to an integer type that cannot hold it is undefined in C++, so values
    // like these have to be limited before they become RTF's integer parameters.
    style.headIndent = 1e300;
    style.firstLineHeadIndent = -1e300;
    style.tailIndent = -std::numeric_limits<double>::infinity();
    AttributedString text(QStringLiteral("x\n"), {{ParagraphStyleAttributeName, QVariant::fromValue(style)}});
    const AttributedString back = read(RtfWriter::write(text));
    // From here on, read names this variable and hides the helper function, so the call to the
    // helper has to come first.
    const ParagraphStyle read = back.attributesAt(0).value(ParagraphStyleAttributeName).value<ParagraphStyle>();
    EXPECT_EQ(read.headIndent, 1584.0);
    EXPECT_EQ(read.firstLineHeadIndent, -1584.0);
    EXPECT_EQ(read.tailIndent, -1584.0);
}
