/*
 * Checks the RTF reader on fixture files and on small documents written inline. The fixtures go
 * through readFixture(), and the helpers then find a word in the text and return the attributes,
 * font or paragraph style at that place, so these tests depend on words more than on offsets.
 * Inline tables cover damaged, extreme and unusual input, where the reader is expected to succeed
 * with as much text as it can. Lengths in RTF are twips, twenty to a point, and font sizes are
 * half-points, while the expected values here are points.
 */
#include "platform/data/ParagraphStyle.h"
#include "platform/text/RtfReader.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFont.h"

#include "tests/platform/text/QtPrinters.h"
#include "tests/support/TestHelpers.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QUrl>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// read the test goes on with whatever text there is.
AttributedString readFixture(const QString& name, QVariantMap* documentAttributes = nullptr)
{
    AttributedString text;
    Error error;
    EXPECT_TRUE(RtfReader::read(test::readFile(test::dataPath(name)), &text, documentAttributes, &error))
        << qPrintable(error.description());
    return text;
}

// The attributes at the first occurrence of a word.
QVariantMap at(const AttributedString& text, const QString& word)
{
    // The first occurrence counts, so a word must not appear earlier in the fixture, even inside
    // another word. A missing word gives -1, which is reported here and then yields empty
    // attributes.
    const qsizetype index = text.string().indexOf(word);
    EXPECT_GE(index, 0) << qPrintable(word);
    return text.attributesAt(index);
}

// Missing font attributes give a default TextFont, not a failure, so callers compare with a stated
// value.
TextFont fontAt(const AttributedString& text, const QString& word)
{
    return at(text, word).value(FontAttributeName).value<TextFont>();
}

// A paragraph without a style reads as a default ParagraphStyle here. To test that none is set,
// look for the attribute with contains() instead.
ParagraphStyle styleAt(const AttributedString& text, const QString& word)
{
    return at(text, word).value(ParagraphStyleAttributeName).value<ParagraphStyle>();
}

} // namespace

TEST(RtfReader, CharacterFormatting)
{
    QVariantMap document;
    const AttributedString text = readFixture(QStringLiteral("formatting.rtf"), &document);
    EXPECT_TRUE(text.string().startsWith(QStringLiteral("Plain bold italic both\nlarge under")));

    EXPECT_EQ(fontAt(text, QStringLiteral("Plain")), (TextFont{QStringLiteral("Helvetica"), 12, false, false}));
    EXPECT_EQ(fontAt(text, QStringLiteral("bold")), (TextFont{QStringLiteral("Helvetica"), 12, true, false}));
    EXPECT_EQ(fontAt(text, QStringLiteral("italic")), (TextFont{QStringLiteral("Helvetica"), 12, false, true}));
    EXPECT_EQ(fontAt(text, QStringLiteral("both")), (TextFont{QStringLiteral("Helvetica"), 12, true, true}));
    EXPECT_EQ(fontAt(text, QStringLiteral("large")).pointSize, 18.0);
    // PostScript names give their traits to the font.
    EXPECT_EQ(fontAt(text, QStringLiteral("code")), (TextFont{QStringLiteral("Menlo"), 12, true, false}));
    EXPECT_EQ(fontAt(text, QStringLiteral("serif")), (TextFont{QStringLiteral("Times"), 12, false, true}));

    struct Expectation {
        const char* word;
        QString attribute;
        QVariant value;
    };
    // Raised text comes in two forms that are kept apart: a superscript is a level, 1 or -1, while
    // a baseline offset is a distance in points, positive upwards.
    const Expectation expectations[] = {
        {"under", UnderlineStyleAttributeName, int(UnderlineStyleSingle)},
        {"double", UnderlineStyleAttributeName, int(UnderlineStyleDouble)},
        {"thick", UnderlineStyleAttributeName, int(UnderlineStyleThick)},
        {"struck", StrikethroughStyleAttributeName, 1},
        {"twice", StrikethroughStyleAttributeName, 9},
        {"red", ForegroundColorAttributeName, QColor(255, 0, 0)},
        {"on blue", BackgroundColorAttributeName, QColor(0, 0, 255)},
        {"marked", BackgroundColorAttributeName, QColor(255, 0, 0)},
        {"up", SuperscriptAttributeName, 1},
        {"down", SuperscriptAttributeName, -1},
        {"raised", BaselineOffsetAttributeName, 3.0},
        {"lowered", BaselineOffsetAttributeName, -2.0},
    };
    for (const Expectation& e : expectations)
        EXPECT_EQ(at(text, QLatin1String(e.word)).value(e.attribute), e.value) << e.word;
    EXPECT_FALSE(at(text, QStringLiteral("Plain")).contains(ForegroundColorAttributeName)) << "\\cf0 is the automatic colour";

    // 8-bit text in the document's code page, and the special characters.
    EXPECT_TRUE(text.string().contains(QStringLiteral("caf\u00e9 na\u00efve \u201cquoted\u201d \u20ac\u2014\n")));
    EXPECT_TRUE(text.string().contains(
        QStringLiteral("tab\there\u2028next\u00a0nbsp\u00adsoft\u2011hyphen\u2014\u2013\u2022\u2018\u2019\u201c\u201d\n")));

    EXPECT_EQ(document.value(DocumentTypeDocumentAttribute), RTFTextDocumentType);
    EXPECT_EQ(document.value(PaperSizeDocumentAttribute).toSizeF(), QSizeF(595, 842));
    // Margins are converted from twips, so 72 points stand for 1440 and 90 for 1800. The four
    // differ from each other, and a mixed-up pair would be noticed.
    EXPECT_EQ(document.value(LeftMarginDocumentAttribute).toDouble(), 72.0);
    EXPECT_EQ(document.value(RightMarginDocumentAttribute).toDouble(), 90.0);
    EXPECT_EQ(document.value(TopMarginDocumentAttribute).toDouble(), 36.0);
    EXPECT_EQ(document.value(BottomMarginDocumentAttribute).toDouble(), 54.0);
    EXPECT_EQ(document.value(ViewSizeDocumentAttribute).toSizeF(), QSizeF(450, 420));
    EXPECT_EQ(document.value(ViewModeDocumentAttribute).toInt(), 1);
    EXPECT_EQ(document.value(ViewZoomDocumentAttribute).toDouble(), 130.0);
    EXPECT_EQ(document.value(DefaultTabIntervalDocumentAttribute).toDouble(), 36.0);
    // This is the code page the document declares, reported even though the text itself is already
    // decoded.
    EXPECT_EQ(document.value(CharacterEncodingDocumentAttribute), QStringLiteral("windows-1252"));
    // fillColor 14745599 = 0xE0FFFF, stored blue-green-red.
    EXPECT_EQ(document.value(BackgroundColorDocumentAttribute).value<QColor>(), QColor(255, 255, 224));
}

TEST(RtfReader, ParagraphFormatting)
{
    const AttributedString text = readFixture(QStringLiteral("paragraphs.rtf"));
    EXPECT_EQ(styleAt(text, QStringLiteral("left")).alignment, ParagraphStyle::Left);
    EXPECT_EQ(styleAt(text, QStringLiteral("right")).alignment, ParagraphStyle::Right);
    EXPECT_EQ(styleAt(text, QStringLiteral("center")).alignment, ParagraphStyle::Center);
    EXPECT_EQ(styleAt(text, QStringLiteral("justified")).alignment, ParagraphStyle::Justified);

    const ParagraphStyle indented = styleAt(text, QStringLiteral("indented"));
    // Both left indents are measured from the margin. RTF gives the first line relative to the
    // others, so 18 here is 36 with an offset of -18.
    EXPECT_EQ(indented.headIndent, 36.0);
    EXPECT_EQ(indented.firstLineHeadIndent, 18.0);
    // The right indent is stored with its sign turned: a distance of 72 inwards from the right
    // edge becomes -72.
    EXPECT_EQ(indented.tailIndent, -72.0);

    const ParagraphStyle spaced = styleAt(text, QStringLiteral("spaced"));
    EXPECT_EQ(spaced.paragraphSpacingBefore, 12.0);
    EXPECT_EQ(spaced.paragraphSpacing, 6.0);
    EXPECT_EQ(spaced.lineHeightMultiple, 1.5);
    EXPECT_EQ(styleAt(text, QStringLiteral("leading")).lineSpacing, 4.0);

    using Tab = ParagraphStyle::TabStop;
    // The positions rise and each stop has a different alignment, so an alignment applied to the
    // wrong stop would show. The search text holds a tab to find the paragraph that uses them.
    const QList<Tab> tabs = styleAt(text, QStringLiteral("a\tb")).tabStops;
    EXPECT_EQ(tabs, (QList<Tab>{{ParagraphStyle::Left, 36}, {ParagraphStyle::Right, 144},
                                {ParagraphStyle::Center, 216}, {DecimalTabAlignment, 288}}));

    // The style covers the whole paragraph, its line end included, and a paragraph that states nothing
    // carries none.
    const qsizetype center = text.string().indexOf(QStringLiteral("center"));
    TextRange range;
    text.attributeAt(ParagraphStyleAttributeName, center, &range);
    // Six letters and the line feed make 7.
    EXPECT_EQ(range, TextRange(center, 7));
    EXPECT_FALSE(at(text, QStringLiteral("plain at")).contains(ParagraphStyleAttributeName));
}

TEST(RtfReader, Hyperlinks)
{
    const AttributedString text = readFixture(QStringLiteral("links.rtf"));
    // The field instructions must not reach the text; what remains is the visible result of each
    // field.
    EXPECT_EQ(text.string(), QStringLiteral("Visit the site now.\nwith tip\nlocal and 7 page\n"));
    TextRange range;
    EXPECT_EQ(text.attributeAt(LinkAttributeName, text.string().indexOf(QStringLiteral("site")), &range).toUrl(),
              QUrl(QStringLiteral("http://www.example.com/page?a=1&b=2")));
    // "the site" starts at 6 and is 8 characters long. The query is made from inside it, at
    // "site", so the range has to extend to the left as well.
    EXPECT_EQ(range, TextRange(6, 8));
    EXPECT_EQ(at(text, QStringLiteral("the site")).value(UnderlineStyleAttributeName), 1);
    EXPECT_FALSE(at(text, QStringLiteral(" now")).contains(LinkAttributeName));

    EXPECT_EQ(at(text, QStringLiteral("tip")).value(LinkAttributeName).toUrl(), QUrl(QStringLiteral("http://example.org/")));
    // The quotes around "tip" belong to the tooltip, so an inner quote must not end the argument
    // of the field.
    EXPECT_EQ(at(text, QStringLiteral("with")).value(ToolTipAttributeName), QStringLiteral("Example \"tip\""));
    EXPECT_TRUE(fontAt(text, QStringLiteral("tip")).bold);
    // A target within the document becomes a URL that is just a fragment.
    EXPECT_EQ(at(text, QStringLiteral("local")).value(LinkAttributeName).toUrl(), QUrl(QStringLiteral("#anchor")));
    EXPECT_FALSE(at(text, QStringLiteral("7")).contains(LinkAttributeName)) << "other fields keep only their result";
}

TEST(RtfReader, UnicodeAndCodePages)
{
    struct Case {
        const char* fixture;
        QString expected;
        QString encoding;
    };
    // The emoji lies outside 16 bits and takes two code units in the string, D83D and DE00, which
    // must end up side by side. The second file mixes Cyrillic and Japanese, which no single-byte
    // code page holds together, yet one encoding is reported: that of the document.
    const Case cases[] = {
        {"unicode.rtf",
         QStringLiteral("a\u20acb \u2013c \U0001F600d\u65e5\u672ce \u201cx\u201d f\u00e9g\n"), QStringLiteral("windows-1252")},
        {"codepages.rtf", QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u3042\u3044 \u0439\n"),
         QStringLiteral("windows-1251")},
        {"macroman.rtf", QStringLiteral("caf\u00e9 \u2022\n"), QStringLiteral("macintosh")},
    };
    for (const Case& c : cases) {
        QVariantMap document;
        const AttributedString text = readFixture(QLatin1String(c.fixture), &document);
        EXPECT_EQ(text.string(), c.expected) << c.fixture;
        EXPECT_EQ(document.value(CharacterEncodingDocumentAttribute).toString(), c.encoding) << c.fixture;
    }
}

TEST(RtfReader, UnknownDestinationsAreSkipped)
{
    const AttributedString text = readFixture(QStringLiteral("destinations.rtf"));
    // Skipping a group must end exactly at its closing brace, so each part is followed by text
    // that has to survive, "kept" at the very end. Table cells end in a tab and rows in a line
    // feed.
    EXPECT_EQ(text.string(),
              QStringLiteral("before \uFFFC after mark\n\u2022\titem\nbinary end\none\ttwo\t\nkept\n"));
}

TEST(RtfReader, DocumentsFromAnotherWordProcessor)
{
    // Converted from HTML by an office suite: styles, list tables, page descriptions and \plain everywhere.
    QVariantMap document;
    const AttributedString text = readFixture(QStringLiteral("writer-sample.rtf"), &document);
    EXPECT_EQ(text.string(), QStringLiteral("Plain bold italic underlined struck red x2 H2O\nCentred paragraph\nRight "
                                            "paragraph\nLink to example.\nUnicode: caf\u00e9 \u2013 \u041f\u0440\u0438"
                                            "\u0432\u0435\u0442 \u2013 \u65e5\u672c\u8a9e \u2013 \u20ac\nIndented one inch\n"));
    EXPECT_TRUE(fontAt(text, QStringLiteral("bold")).bold);
    EXPECT_TRUE(fontAt(text, QStringLiteral("italic")).italic);
    EXPECT_EQ(fontAt(text, QStringLiteral("Plain")).family, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(at(text, QStringLiteral("underlined")).value(UnderlineStyleAttributeName), 1);
    EXPECT_EQ(at(text, QStringLiteral("struck")).value(StrikethroughStyleAttributeName), 1);
    EXPECT_EQ(at(text, QStringLiteral("red")).value(ForegroundColorAttributeName).value<QColor>(), QColor(255, 0, 0));
    // "2 H" finds the raised 2 of "x2" and not the one in "H2O", which comes later.
    EXPECT_EQ(at(text, QStringLiteral("2 H")).value(BaselineOffsetAttributeName).toDouble(), 4.0);
    EXPECT_EQ(styleAt(text, QStringLiteral("Centred")).alignment, ParagraphStyle::Center);
    EXPECT_EQ(styleAt(text, QStringLiteral("Right")).alignment, ParagraphStyle::Right);
    EXPECT_EQ(styleAt(text, QStringLiteral("Indented")).headIndent, 72.0);
    EXPECT_EQ(at(text, QStringLiteral("example")).value(LinkAttributeName).toUrl(), QUrl(QStringLiteral("http://www.example.com/")));
    // 595.3 by 841.9 points is 11906 by 16838 twips divided by 20, so the fraction must not be
    // rounded away.
    EXPECT_EQ(document.value(PaperSizeDocumentAttribute).toSizeF(), QSizeF(595.3, 841.9));

    const AttributedString lists = readFixture(QStringLiteral("writer-lists.rtf"));
    EXPECT_EQ(lists.string(), QStringLiteral("\u2022\tfirst item\n\u2022\tsecond item\none\ttwo\t\nthree\tfour\t\nMono large\n"));
    EXPECT_EQ(fontAt(lists, QStringLiteral("Mono")).pointSize, 18.0);
    // 709 twips divided by 20 gives 35.45.
    EXPECT_EQ(styleAt(lists, QStringLiteral("first")).headIndent, 35.45);
}

TEST(RtfReader, RefusesWhatIsNotRtf)
{
    // The signature has to be complete and at the start: "{\\rt" is cut short, and in the last
    // input real RTF comes after other text.
    for (const char* data : {"", "plain text", "{\\rt", "<html>{\\rtf1}</html>"}) {
        // String and error are new in each round, so a code left from an earlier input cannot
        // satisfy the check.
        AttributedString text;
        Error error;
        EXPECT_FALSE(RtfReader::read(QByteArray(data), &text, nullptr, &error)) << data;
        EXPECT_EQ(error.code(), TextReadCorruptError);
    }
    AttributedString text;
    // White space before the opening brace is passed over, as this input shows, while other
    // characters are not.
    EXPECT_TRUE(RtfReader::read(QByteArray("  \n{\\rtf1 x}"), &text));
    EXPECT_EQ(text.string(), QStringLiteral("x"));
}

TEST(RtfReader, MalformedInputReadsAsFarAsItGoes)
{
    struct Case {
        const char* name;
        QByteArray data;
        QString expected;
    };
    // Where input stops in the middle of a construct, finished text stays and the unfinished part
    // is dropped, except that a half escape leaves its digit: "caf\\'e" reads as "cafe". A
    // fallback count of 99999999 is cut to 16, so after "A" the letters b to q are skipped and
    // "rstuvwxyz" remains. Unicode numbers are signed 16-bit, which makes -1 the character FFFF.
    // With 100000 nested groups the inner "b" is lost, but the braces are still counted and " c"
    // is read at the outer level.
    const Case cases[] = {
        {"truncated in text", "{\\rtf1\\ansi hello wor", QStringLiteral("hello wor")},
        {"truncated in a control word", "{\\rtf1 hello\\par wor\\b", QStringLiteral("hello\nwor")},
        {"truncated in an escape", "{\\rtf1 caf\\'e", QStringLiteral("cafe")},
        {"truncated in a group", "{\\rtf1 a{\\b b{\\i c", QStringLiteral("abc")},
        {"truncated in the font table", "{\\rtf1{\\fonttbl\\f0 Helv", QString()},
        {"truncated in a field", "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"http://x", QString()},
        {"truncated in an attachment", "{\\rtf1 a{{\\NeXTGraphic x.png", QStringLiteral("a")},
        {"stray closing braces end the document", "{\\rtf1 a}}} b}", QStringLiteral("a")},
        {"backslash at the end", "{\\rtf1 a\\", QStringLiteral("a")},
        {"bad escape", "{\\rtf1 a\\'zzb}", QStringLiteral("azzb")},
        {"huge numbers are clamped", "{\\rtf1\\fs99999999999999999\\u99999999999?x\\f-99999999999 y}", QStringLiteral("xy")},
        {"huge fallback counts are clamped", "{\\rtf1\\uc99999999\\u65 bcdefghijklmnopqrstuvwxyz}", QStringLiteral("Arstuvwxyz")},
        {"negative unicode", "{\\rtf1\\uc0\\u-1 x}", QStringLiteral("\uffffx")},
        {"colour indices out of range", "{\\rtf1{\\colortbl;\\red1;}\\cf99\\cb-4 x}", QStringLiteral("x")},
        {"binary data longer than the file", "{\\rtf1 a\\bin999999 bcd}", QStringLiteral("a")},
        {"control word without letters limit",
         QByteArray("{\\rtf1\\") + QByteArray(200, 'a') + QByteArray(" x}"), QStringLiteral("x")},
        {"unbalanced destination", "{\\rtf1{\\*\\unknown {{{ x}", QString()},
        {"shape outside a background", "{\\rtf1 a{\\*\\shpinst{\\sp{\\sn fillColor}{\\sv 255}}} b}", QStringLiteral("a b")},
        {"deep nesting", QByteArray("{\\rtf1 a") + QByteArray(100000, '{') + "b" + QByteArray(100000, '}') + " c}",
         QStringLiteral("a c")},
        {"nesting within the limit", QByteArray("{\\rtf1 a") + QByteArray(100, '{') + "b" + QByteArray(100, '}') + " c}",
         QStringLiteral("ab c")},
        {"NUL bytes", QByteArray("{\\rtf1 a\0b}", 11), QStringLiteral("ab")},
        {"many tab stops", "{\\rtf1" + QByteArray("\\tx1").repeated(5000) + " x\\par}", QStringLiteral("x\n")},
    };
    for (const Case& c : cases) {
        // A new string for each case, so an expected empty result cannot be met or spoiled by text
        // from the case before.
        AttributedString text;
        // Damage is not an error: with a valid beginning the read returns true, even for input
        // that gives no text at all.
        EXPECT_TRUE(RtfReader::read(c.data, &text)) << c.name;
        EXPECT_EQ(text.string(), c.expected) << c.name;
    }
}

TEST(RtfReader, ConstructsOfOtherWordProcessors)
{
    struct Case {
        const char* name;
        QByteArray data;
        QString expected;
    };
    // The number -3913 is 65536 - 3913 = 61623, or F0B7: a private-use character whose low byte B7
    // is the bullet of the symbol font. A lead byte such as 82 is held across a control word until
    // its second byte A0 arrives, but the end of a group gives it up as U+FFFD. Hidden text is
    // dropped while its paragraph end still counts. After "\\v0" the first space ends the control
    // word, and the second one is text.
    const Case cases[] = {
        {"hidden text is not shown", "{\\rtf1 shown{\\v secret} and\\v  also hidden\\v0  back\\par}",
         QStringLiteral("shown and back\n")},
        {"a hidden paragraph end still ends the paragraph", "{\\rtf1 one{\\v x\\par}two}", QStringLiteral("one\ntwo")},
        {"bullets of the symbol font",
         "{\\rtf1{\\fonttbl{\\f0 Helvetica;}{\\f1\\fcharset2 Symbol;}}\\f0{\\f1 \\'b7}\\tab a\\par"
         "{\\f1\\uc1\\u-3913 ?}\\tab b\\par{\\f1 abp}}",
         QStringLiteral("\u2022\ta\n\u2022\tb\n\u03b1\u03b2\u03c0")},
        {"marks of a dingbat font", "{\\rtf1{\\fonttbl{\\f1\\fcharset2 Wingdings;}}{\\f1 \\'a7\\'fc}}",
         QStringLiteral("\u25aa\u2713")},
        {"a double-byte character split by a control word",
         "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 Mincho;}}\\f0 \\'82\\cf0\\'a0\\'82\\'a2}",
         QStringLiteral("\u3042\u3044")},
        {"a lead byte left alone at a group end",
         "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 Mincho;}}\\f0{\\'82}x}",
         QStringLiteral("\ufffdx")},
        {"Hebrew ending in a letter", "{\\rtf1\\ansi\\ansicpg1255 \\'f9\\'ec\\'e5\\'ed}",
         QStringLiteral("\u05e9\u05dc\u05d5\u05dd")},
        {"Vietnamese ending in a letter that takes a tone mark", "{\\rtf1\\ansi\\ansicpg1258 \\'e2\\'ec\\'e2}",
         QStringLiteral("\u1ea5\u00e2")},
    };
    for (const Case& c : cases) {
        AttributedString text;
        EXPECT_TRUE(RtfReader::read(c.data, &text)) << c.name;
        EXPECT_EQ(text.string(), c.expected) << c.name;
    }
    // Characters read from a symbol font are drawn in an ordinary one.
    AttributedString bullets;
    ASSERT_TRUE(RtfReader::read("{\\rtf1{\\fonttbl{\\f1\\fcharset2 Symbol;}}{\\f1\\fs28 \\'b7}}", &bullets));
    // \fs28 is in half-points and gives 14. The family is no longer Symbol, because the bullet is
    // now a normal Unicode character that an ordinary font can draw.
    EXPECT_EQ(fontAt(bullets, QStringLiteral("\u2022")), (TextFont{TextFont::DefaultFamily, 14}));
}

TEST(RtfReader, EmbeddedPicturesBecomeAttachments)
{
    // Tiny and not square, so swapped width and height would be noticed.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(0, 128, 255));
    QByteArray png;
    QByteArray jpeg;
    {
        // The buffers live in a block of their own and are gone before the byte arrays they write
        // to are used.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QBuffer jpegBuffer(&jpeg);
        jpegBuffer.open(QIODevice::WriteOnly);
        image.save(&jpegBuffer, "JPG");
    }
    // A shape picture with its fallback, a JPEG in binary, and a metafile that cannot be shown.
    const QByteArray rtf = "{\\rtf1 a{\\*\\shppict{\\pict{\\*\\picprop{\\sp{\\sn x}{\\sv 1}}}\\pngblip\\picw3\\pich2"
                           "\\picwgoal600\\pichgoal400\\picscalex50\n"
        + png.toHex() + "\n}}{\\nonshppict{\\pict\\wmetafile8 0102}} b{\\pict\\jpegblip\\bin"
        + QByteArray::number(jpeg.size()) + " " + jpeg + "} c{\\pict\\wmetafile8\\picwgoal200\\pichgoal100 01 02 0}}";
    AttributedString text;
    ASSERT_TRUE(RtfReader::read(rtf, &text));
    // Three pictures, three placeholders, at 1, 4 and 7. The fallback inside \nonshppict must not
    // add a fourth.
    EXPECT_EQ(text.string(), QStringLiteral("a\uFFFC b\uFFFC c\uFFFC"));
    const TextAttachment first = text.attributesAt(1).value(AttachmentAttributeName).value<TextAttachment>();
    EXPECT_EQ(first.fileName, QStringLiteral("Picture.png"));
    EXPECT_EQ(first.contents, png);
    // 600 twips are 30 points, halved by \picscalex50 to 15. No vertical scale is given, so 400
    // twips stay 20 points.
    EXPECT_EQ(first.displaySize, QSizeF(15, 20)) << "the goal size, scaled";
    EXPECT_EQ(QImage::fromData(first.contents).size(), QSize(3, 2));
    const TextAttachment second = text.attributesAt(4).value(AttachmentAttributeName).value<TextAttachment>();
    EXPECT_EQ(second.fileName, QStringLiteral("Picture.jpg"));
    EXPECT_EQ(second.contents, jpeg);
    EXPECT_FALSE(second.displaySize.isValid()) << "without a goal a picture keeps its own size";
    const TextAttachment third = text.attributesAt(7).value(AttachmentAttributeName).value<TextAttachment>();
    EXPECT_EQ(third.fileName, QStringLiteral("Picture.wmf")) << "kept as a file, shown as a placeholder";
    // The digits "01 02 0" make two whole bytes, with the spaces ignored and the last digit left
    // without a partner.
    EXPECT_EQ(third.contents, QByteArray("\x01\x02", 2)) << "an odd nibble at the end is dropped";
    // The goal size applies to a format that cannot be shown, too: 200 and 100 twips are 10 and 5
    // points.
    EXPECT_EQ(third.displaySize, QSizeF(10, 5));
}

TEST(RtfReader, HostileIndentsAreClamped)
{
    AttributedString text;
    // The numbers sit at or beyond the limits of a 32-bit integer, so converting or adding them
    // unchecked could overflow.
    ASSERT_TRUE(RtfReader::read("{\\rtf1\\li2147483647\\fi2147483647\\ri-2147483648 x\\par\\pard\\li-99999999999\\fi-5 y}",
                                &text));
    const ParagraphStyle first = text.attributesAt(0).value(ParagraphStyleAttributeName).value<ParagraphStyle>();
    EXPECT_EQ(first.headIndent, 1584.0);
    // The first line is the sum of both values. Clamping just the parts would give 1584 + 1584 =
    // 3168, so the sum has to be clamped again.
    EXPECT_EQ(first.firstLineHeadIndent, 1584.0);
    // The large negative right indent turns positive, as its sign is reversed.
    EXPECT_EQ(first.tailIndent, 1584.0);
    // The text is "x", a line feed and "y", so 2 is in the second paragraph, after \pard.
    const ParagraphStyle second = text.attributesAt(2).value(ParagraphStyleAttributeName).value<ParagraphStyle>();
    EXPECT_EQ(second.headIndent, -1584.0);
    // \fi-5 is a quarter of a point to the left: -1584 - 0.25 is just past the limit and comes
    // back to -1584.
    EXPECT_EQ(second.firstLineHeadIndent, -1584.0);
}
