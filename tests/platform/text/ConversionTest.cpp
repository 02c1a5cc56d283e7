/*
 * Checks the ways text enters and leaves an attributed string: bytes in various encodings, HTML,
 * RTF, packages, OpenDocument and QTextDocument, along with the search for links in plain text.
 * Most tests run a table of inputs through one entry point, or write a string out and read it back
 * to compare. The attributes reported by a read matter as much as the text, because the same map
 * is handed to the writer to pick type and encoding. Fixtures come from the test data folder, so
 * their contents and the expected values here must change together.
 */
#include "platform/data/ParagraphStyle.h"
#include "platform/text/LinkDetector.h"
#include "platform/text/RtfReader.h"
#include "platform/text/TextAttachment.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentBridge.h"
#include "platform/text/TextDecoder.h"
#include "platform/text/TextDocumentIO.h"
#include "platform/text/TextEncodingDetector.h"
#include "platform/text/TextFont.h"

#include "tests/platform/text/QtPrinters.h"
#include "tests/support/TestHelpers.h"

#include <QBuffer>
#include <QColor>
#include <QFontInfo>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <cmath>

#include <gtest/gtest.h>

using namespace platform;

TEST(TextEncodingDetector, DetectsAndReportsTheEncodingUsed)
{
    struct Case {
        const char* fixture;
        const char* encoding;
        QString startsWith;
    };
    // The expected beginnings hold no byte order mark, so a decoder that left U+FEFF in front of
    // the text would fail the three files that have one. The UTF-16 file without a mark has to be
    // recognised from its bytes alone.
    const Case cases[] = {
        {"utf8.txt", "UTF-8", QStringLiteral("Gr\u00f6\u00dfe caf\u00e9 \u2013 na\u00efve \u20ac\n")},
        {"utf8-bom.txt", "UTF-8", QStringLiteral("Gr\u00f6\u00dfe caf\u00e9\n")},
        {"utf16le-bom.txt", "UTF-16LE", QStringLiteral("Gr\u00f6\u00dfe caf\u00e9 \u2013 na\u00efve \u20ac\n")},
        {"utf16be-bom.txt", "UTF-16BE", QStringLiteral("Gr\u00f6\u00dfe caf\u00e9 \u2013 na\u00efve \u20ac\n")},
        {"utf16le-nobom.txt", "UTF-16LE", QStringLiteral("Plain text in sixteen bits")},
        {"latin1.txt", "WINDOWS-1252", QStringLiteral("Les \u00e9l\u00e8ves d\u00e9j\u00e0 tr\u00e8s f\u00e2ch\u00e9s")},
        {"cp1251.txt", "WINDOWS-1251", QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 \u043c\u0438\u0440")},
        {"shift-jis.txt", "SHIFT_JIS", QStringLiteral("\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8")},
    };
    for (const Case& c : cases) {
        QString encoding;
        const QString text = TextEncodingDetector::decode(test::readFile(test::dataPath(QLatin1String(c.fixture))), &encoding);
        EXPECT_TRUE(text.startsWith(c.startsWith)) << c.fixture << ": " << text.left(40).toStdString();
        // Both names are brought to upper case because the case of an encoding name carries no
        // meaning.
        EXPECT_EQ(encoding.toUpper(), QString::fromLatin1(c.encoding).toUpper()) << c.fixture;
    }

    // A preferred encoding wins when it fits; bytes that fit nothing still all come back.
    QString encoding;
    EXPECT_EQ(TextEncodingDetector::decode("caf\x8e", &encoding, "macintosh"), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(encoding, QStringLiteral("macintosh"));
    // These five bytes have no character assigned in windows-1252 and are not valid UTF-8. The
    // size check asks for one character per byte, whatever the characters are, so nothing is
    // dropped or joined.
    const QByteArray odd("\x81\x8d\x8f\x90\x9d", 5);
    EXPECT_EQ(TextEncodingDetector::decode(odd, &encoding).size(), 5);
    // Empty input has nothing to detect, yet the encoding is still set, so the value left by the
    // previous call does not linger.
    EXPECT_EQ(TextEncodingDetector::decode(QByteArray(), &encoding), QString());
    EXPECT_EQ(encoding, QStringLiteral("UTF-8"));
}

TEST(TextDecoder, ComposingCodePagesKeepTheirLastLetter)
{
    struct Case {
        const char* encoding;
        QByteArray data;
        QString expected;
    };
    // In these code pages a letter can be followed by a mark that combines with it, so a decoder
    // may hold the letter back until it sees the next byte. In "Vie\xd2t" the byte D2 is a hook
    // above and joins the "e" before it. In "ca" no byte follows the "a", which must still come
    // out.
    const Case cases[] = {
        {"windows-1255", QByteArray("\xf9\xec\xe5\xed"), QStringLiteral("\u05e9\u05dc\u05d5\u05dd")},
        {"windows-1258", QByteArray("Vie\xd2t"), QStringLiteral("Vi\u1ebbt")},
        {"windows-1258", QByteArray("ca"), QStringLiteral("ca")},
        // The letter held before an invalid byte is kept as well.
        {"windows-1255", QByteArray("\xe0\xff\xe1"), QStringLiteral("\u05d0\ufffd\u05d1")},
    };
    for (const Case& c : cases) {
        // A new decoder for each case, so a letter held from one input cannot turn up in the next.
        // The single decode() call has to deliver everything, the held letter included.
        platform::TextDecoder decoder(c.encoding);
        ASSERT_TRUE(decoder.isValid()) << c.encoding;
        EXPECT_EQ(decoder.decode(c.data), c.expected) << c.encoding << " " << c.data.toHex().constData();
    }
}

TEST(TextDocumentIO, ReadsByContentAndReportsType)
{
    struct Case {
        const char* name;
        QByteArray data;
        QString type;
        QString text;
    };
    // No type is passed in, so the reader has to judge by content. Inline tags alone do not make
    // HTML: the last case stays plain and keeps its tags as text. In the charset case the lone
    // byte E9 is not valid UTF-8, so the declaration has to be followed to get the accented
    // letter.
    const Case cases[] = {
        {"RTF", "{\\rtf1 rich}", RTFTextDocumentType, QStringLiteral("rich")},
        {"HTML", "<!DOCTYPE html><html><body><p><b>bold</b> text</p></body></html>", HTMLTextDocumentType,
         QStringLiteral("bold text")},
        {"HTML with a declared charset", "<html><head><meta charset=\"windows-1252\"></head><body>caf\xe9</body></html>",
         HTMLTextDocumentType, QStringLiteral("caf\u00e9")},
        {"plain", "just <b>text</b>", PlainTextDocumentType, QStringLiteral("just <b>text</b>")},
    };
    for (const Case& c : cases) {
        AttributedString text;
        QVariantMap document;
        ASSERT_TRUE(TextDocumentIO::readData(c.data, {}, &text, &document)) << c.name;
        EXPECT_EQ(document.value(DocumentTypeDocumentAttribute), c.type) << c.name;
        EXPECT_EQ(text.string(), c.text) << c.name;
    }

    // HTML keeps its formatting and links.
    const AttributedString html = TextDocumentIO::fromHtml(QStringLiteral(
        "<p><b>bold</b> <a href=\"http://example.org/x\">link</a> <span style=\"color:#ff0000\">red</span> "
        "<i style=\"font-size:20pt\">big</i></p><p align=\"center\">centre</p>"));
    // The offsets used below come from this string: "bold" starts at 0, "link" at 5, "red" at 10,
    // "big" at 14 and "centre" at 18. The end of the first paragraph is the one line feed at 17.
    EXPECT_EQ(html.string(), QStringLiteral("bold link red big\ncentre"));
    EXPECT_TRUE(TextFont::fromVariant(html.attributeAt(FontAttributeName, 0))->bold);
    EXPECT_EQ(html.attributeAt(LinkAttributeName, 5).toUrl(), QUrl(QStringLiteral("http://example.org/x")));
    EXPECT_EQ(html.attributeAt(ForegroundColorAttributeName, 10).value<QColor>(), QColor(255, 0, 0));
    // The HTML names no font family, so the expected one is taken from the bold word. What is
    // compared is that size and slant change while bold has ended.
    EXPECT_EQ(*TextFont::fromVariant(html.attributeAt(FontAttributeName, 14)),
              (TextFont{TextFont::fromVariant(html.attributeAt(FontAttributeName, 0))->family, 20, false, true}));
    EXPECT_EQ(html.attributeAt(ParagraphStyleAttributeName, 19).value<ParagraphStyle>().alignment, ParagraphStyle::Center);

    // Lists from HTML keep their markers and indents, nested ones further in.
    const AttributedString lists = TextDocumentIO::fromHtml(QStringLiteral(
        "<ul><li>dot<ul><li>inner</li></ul></li></ul><ol><li>one</li><li><b>two</b></li></ol><p>after</p>"));
    // Markers become ordinary text followed by a tab, which moves the offsets: the bullets are at
    // 0 and 6, "1." is at 14 and "2." at 21.
    EXPECT_EQ(lists.string(), QStringLiteral("\u2022\tdot\n\u2022\tinner\n1.\tone\n2.\ttwo\nafter"));
    const auto styleAt = [&](qsizetype index) {
        return lists.attributeAt(ParagraphStyleAttributeName, index).value<ParagraphStyle>();
    };
    // A level of nesting adds 40 to the indent. The first line starts 20 further left than the
    // rest, which leaves room for the marker before the tab.
    EXPECT_EQ(styleAt(0).headIndent, 40.0);
    EXPECT_EQ(styleAt(0).firstLineHeadIndent, 20.0);
    EXPECT_EQ(styleAt(6).headIndent, 80.0);
    EXPECT_EQ(styleAt(14).headIndent, 40.0);
    EXPECT_TRUE(TextFont::fromVariant(lists.attributeAt(FontAttributeName, 21))->bold) << "a marker looks like its item";
    // The paragraph after the lists must fall back to no indent. Its place is searched for, not
    // counted.
    EXPECT_EQ(styleAt(lists.string().indexOf(QStringLiteral("after"))).headIndent, 0.0);

    // HTML read as plain text shows its source.
    AttributedString source;
    TextDocumentIO::ReadOptions asPlain;
    // A stated type overrides detection; without it this input could be taken for HTML and lose
    // its tags.
    asPlain.documentType = PlainTextDocumentType;
    asPlain.defaultAttributes = {{ForegroundColorAttributeName, QColor(Qt::blue)}};
    ASSERT_TRUE(TextDocumentIO::readData("<p>x</p>", asPlain, &source));
    EXPECT_EQ(source.string(), QStringLiteral("<p>x</p>"));
    EXPECT_EQ(source.attributesAt(0), asPlain.defaultAttributes);

    // Files: a package folder is RTFD; a missing file and Word formats fail with their reasons.
    AttributedString text;
    QVariantMap document;
    Error error;
    ASSERT_TRUE(TextDocumentIO::readFile(test::dataPath(QStringLiteral("two-images.rtfd")), {}, &text, &document));
    EXPECT_EQ(document.value(DocumentTypeDocumentAttribute), RTFDTextDocumentType);
    // The document attributes are optional, so null is passed where just the failure matters.
    EXPECT_FALSE(TextDocumentIO::readFile(test::dataPath(QStringLiteral("missing.rtf")), {}, &text, nullptr, &error));
    EXPECT_EQ(error.code(), TextReadNoSuchFileError);
    const QString folder = test::makeTemporaryFolder();
    // Four bytes that begin a zip archive are enough here, since the read is expected to be
    // refused and no real document is needed.
    test::writeFile(folder + QStringLiteral("/w.docx"), "PK\x03\x04");
    EXPECT_FALSE(TextDocumentIO::readFile(folder + QStringLiteral("/w.docx"), {}, &text, nullptr, &error));
    EXPECT_EQ(error.code(), TextFormatUnavailableError);
    // The same string and map are used again after two failed reads, and the encoding must be that
    // of this file.
    ASSERT_TRUE(TextDocumentIO::readFile(test::dataPath(QStringLiteral("latin1.txt")), {}, &text, &document));
    EXPECT_EQ(document.value(CharacterEncodingDocumentAttribute).toString().toUpper(), QStringLiteral("WINDOWS-1252"));
}

TEST(TextDocumentIO, WritesWhatItCanAndSaysWhatItCannot)
{
    const AttributedString text(QStringLiteral("H\u00e9llo"), {{FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Helvetica"), 12, true})}});
    Error error;
    EXPECT_EQ(TextDocumentIO::dataFromAttributedString(text, {{DocumentTypeDocumentAttribute, PlainTextDocumentType}}),
              QByteArray("H\xc3\xa9llo"));
    // Without a document type the writer chooses RTF.
    EXPECT_TRUE(RtfReader::looksLikeRtf(TextDocumentIO::dataFromAttributedString(text, {})));
    const QByteArray html = TextDocumentIO::dataFromAttributedString(text, {{DocumentTypeDocumentAttribute, HTMLTextDocumentType}});
    // Just the text is compared for HTML, while the RTF round trips further down compare
    // attributes too.
    EXPECT_EQ(TextDocumentIO::fromHtml(QString::fromUtf8(html)).string(), text.string());

    const QByteArray odt = TextDocumentIO::dataFromAttributedString(text, {{DocumentTypeDocumentAttribute, OpenDocumentTextDocumentType}}, &error);
    EXPECT_TRUE(odt.startsWith("PK")) << "an OpenDocument file is a zip archive";
    // The type name can be found in the raw bytes because an OpenDocument archive stores its
    // mimetype entry uncompressed.
    EXPECT_TRUE(odt.contains("application/vnd.oasis.opendocument.text"));

    // A type that cannot be written is refused in two places that must agree: the query says no,
    // and the writer returns empty data with an error code.
    for (const QString& type : {WebArchiveTextDocumentType}) {
        EXPECT_FALSE(TextDocumentIO::canWriteDocumentType(type));
        Error failure;
        EXPECT_TRUE(TextDocumentIO::dataFromAttributedString(text, {{DocumentTypeDocumentAttribute, type}}, &failure).isEmpty());
        EXPECT_EQ(failure.code(), TextFormatUnavailableError) << qPrintable(type);
    }
    for (const QString& type : {RTFTextDocumentType, RTFDTextDocumentType, PlainTextDocumentType, HTMLTextDocumentType, OpenDocumentTextDocumentType,
                                WordMLTextDocumentType, OfficeOpenXMLTextDocumentType})
        EXPECT_TRUE(TextDocumentIO::canWriteDocumentType(type)) << qPrintable(type);

    const std::optional<FileWrapper> package =
        TextDocumentIO::fileWrapperFromAttributedString(text, {{DocumentTypeDocumentAttribute, RTFDTextDocumentType}});
    ASSERT_TRUE(package && package->isDirectory());
    // The text has no attachments, so the package holds the RTF file and nothing else. The name is
    // part of the format, and a reader looks for it.
    EXPECT_EQ(package->fileWrappers().keys(), QStringList{QStringLiteral("TXT.rtf")});
    const std::optional<FileWrapper> single =
        TextDocumentIO::fileWrapperFromAttributedString(text, {{DocumentTypeDocumentAttribute, RTFTextDocumentType}});
    ASSERT_TRUE(single && single->isRegularFile());
    AttributedString fromWrapper;
    ASSERT_TRUE(TextDocumentIO::readFileWrapper(*single, {}, &fromWrapper));
    // The comparison covers runs as well as characters, so the font has to survive both the single
    // file and the package.
    EXPECT_EQ(fromWrapper, text);
    ASSERT_TRUE(TextDocumentIO::readFileWrapper(*package, {}, &fromWrapper));
    EXPECT_EQ(fromWrapper, text);
    EXPECT_FALSE(TextDocumentIO::fileWrapperFromAttributedString(text, {{DocumentTypeDocumentAttribute, WebArchiveTextDocumentType}}, &error));
    EXPECT_EQ(error.code(), TextFormatUnavailableError);

    AttributedString none;
    // The input is no more than the header of a binary property list. The call must fail with the
    // same code as the other unavailable formats.
    EXPECT_FALSE(TextDocumentIO::readWebArchiveMainResource("bplist00", &none, nullptr, &error));
    EXPECT_EQ(error.code(), TextFormatUnavailableError);
}

TEST(TextDocumentBridge, AttributedStringSurvivesQTextDocument)
{
    AttributedString text;
    ASSERT_TRUE(RtfReader::read(test::readFile(test::dataPath(QStringLiteral("formatting.rtf"))), &text));
    AttributedString paragraphs;
    ASSERT_TRUE(RtfReader::read(test::readFile(test::dataPath(QStringLiteral("paragraphs.rtf"))), &paragraphs));
    // Joining both fixtures puts character and paragraph formatting into one string. The custom,
    // link and tooltip attributes added next go through the same round trip.
    text.append(paragraphs);
    text.addAttribute(QStringLiteral("CVHighlightTextAttribute"), true, TextRange(0, 5));
    text.addAttribute(LinkAttributeName, QUrl(QStringLiteral("http://example.com/")), TextRange(6, 4));
    text.addAttribute(ToolTipAttributeName, QStringLiteral("tip"), TextRange(6, 4));
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    image.save(&buffer, "PNG");
    // The attachment takes over the attributes at the place where it will be inserted, the
    // highlight on 0-4 included, so it differs from its neighbours by the attachment alone.
    QVariantMap attachmentAttributes = text.attributesAt(3);
    attachmentAttributes.insert(AttachmentAttributeName,
                                QVariant::fromValue(TextAttachment{QStringLiteral("g.png"), png, QSizeF(3, 2), {}}));
    AttributedString attachment(QString(QChar(TextAttachment::Character)), attachmentAttributes);
    // Inserting one character at 3 moves what follows: the link set on 6-9 now covers 7-10.
    text.insert(3, attachment);

    QTextDocument document;
    TextDocumentBridge::toTextDocument(text, &document);
    // Characters, paragraph ends and the attachment must take one position each in the document,
    // or the offsets on the two sides would no longer match.
    EXPECT_EQ(document.toPlainText().size(), text.length());
    const AttributedString back = TextDocumentBridge::fromTextDocument(document);
    EXPECT_EQ(back.string(), text.string());
    // Comparing position by position names the first place that differs. The loop stops there,
    // since one wrong run would otherwise be reported for each of its characters.
    for (qsizetype i = 0; i < text.length(); ++i) {
        if (back.attributesAt(i) != text.attributesAt(i)) {
            ADD_FAILURE() << "attributes differ at " << i;
            PrintTo(back.attributesAt(i), &std::cerr);
            std::cerr << "\n";
            PrintTo(text.attributesAt(i), &std::cerr);
            break;
        }
    }
}

// A document that is drawn sizes its fonts as the kit does, one point a pixel, so rich text matches the
// labels around it; HTML and OpenDocument keep the sizes the files say, both ways.
TEST(TextDocumentBridge, FontSizesAreShownInPixelsAndStoredAsFilesSayThem)
{
    const auto sizeAt = [](const AttributedString& text, qsizetype index) {
        const auto font = TextFont::fromVariant(text.attributeAt(FontAttributeName, index));
        // Text without a font gives -1, which equals none of the sizes tested, so a lost font
        // shows up as a failure.
        return font ? font->pointSize : -1.0;
    };
    // Takes the first fragment of the first block, so the document must not be empty.
    const auto firstFormat = [](const QTextDocument& document) { return document.begin().begin().fragment().charFormat(); };
    // 9.5 is here for the fraction: it has to come back unrounded from the document and from HTML.
    for (const double size : {9.5, 12.0, 13.0, 20.0}) {
        SCOPED_TRACE(size);
        const TextFont font{QStringLiteral("Helvetica"), size, false, false};
        const AttributedString text(QStringLiteral("size"), {{FontAttributeName, QVariant::fromValue(font)}});

        QTextDocument shown;
        TextDocumentBridge::toTextDocument(text, &shown);
        const QFont drawn = firstFormat(shown).font();
        // QFontInfo tells what is really used for drawing. For 9.5 the two fonts just have to
        // agree with each other, while a whole size such as 12 must give exactly 12 pixels.
        EXPECT_EQ(QFontInfo(drawn).pixelSize(), QFontInfo(font.toQFont()).pixelSize());
        if (size == std::floor(size)) {
            EXPECT_EQ(QFontInfo(drawn).pixelSize(), int(size));
        }
        EXPECT_EQ(sizeAt(TextDocumentBridge::fromTextDocument(shown), 0), size);

        QTextDocument stored;
        TextDocumentBridge::toTextDocument(text, &stored, TextDocumentBridge::FontSizes::Stored);
        EXPECT_EQ(firstFormat(stored).fontPointSize(), size) << "what the OpenDocument writer writes";
        const QString html = TextDocumentIO::toHtml(text);
        // The number is written without trailing zeros, so 12.0 is looked for as "font-size:12pt"
        // and 9.5 as "font-size:9.5pt".
        EXPECT_TRUE(html.contains(QStringLiteral("font-size:%1pt").arg(size))) << html.toStdString();
        EXPECT_EQ(sizeAt(TextDocumentIO::fromHtml(html), 0), size);
        EXPECT_EQ(sizeAt(TextDocumentIO::fromHtml(QStringLiteral("<span style=\"font-size:%1pt\">x</span>").arg(size)), 0), size);
    }
    // A document shown in a Qt text view may carry pixel sizes: they are kit sizes as they are.
    QTextDocument pixels;
    // At 96 dots per inch 15 pixels would be 11.25 points, so a conversion on the way would be
    // seen.
    pixels.setHtml(QStringLiteral("<span style=\"font-size:15px\">x</span>"));
    EXPECT_EQ(sizeAt(TextDocumentBridge::fromTextDocument(pixels), 0), 15.0);
}

TEST(LinkDetector, FindsUrlsAndAddresses)
{
    struct Case {
        QString text;
        QList<LinkDetector::Link> links;
    };
    const Case cases[] = {
        {QStringLiteral("see http://example.com/a?b=1."), {{{4, 24}, QUrl(QStringLiteral("http://example.com/a?b=1"))}}},
        {QStringLiteral("(https://en.example.org/wiki/A_(b)) and"),
         {{{1, 33}, QUrl(QStringLiteral("https://en.example.org/wiki/A_(b)"))}}},
        {QStringLiteral("go to www.example.com, now"), {{{6, 15}, QUrl(QStringLiteral("http://www.example.com"))}}},
        {QStringLiteral("mail me@example.co.uk!"), {{{5, 16}, QUrl(QStringLiteral("mailto:me@example.co.uk"))}}},
        {QStringLiteral("<mailto:a@b.org> x"), {{{1, 14}, QUrl(QStringLiteral("mailto:a@b.org"))}}},
        {QStringLiteral("two: ftp://f.example.net/x and x-corvale-item://ABC-1"),
         {{{5, 21}, QUrl(QStringLiteral("ftp://f.example.net/x"))}, {{31, 22}, QUrl(QStringLiteral("x-corvale-item://ABC-1"))}}},
        {QStringLiteral("nothing here: example dot com, a@b, http:// alone"), {}},
        {QString(), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LinkDetector::detectLinks(c.text), c.links) << c.text.toStdString();
}

TEST(TextDocumentIO, PlainTextIsSavedBackInItsOwnEncoding)
{
    struct Case {
        const char* fixture;
        QString added; // representable in the file's encoding
    };
    // The added characters must exist in the file's own encoding. Text outside it could not be
    // saved back without changing the encoding, which the last comparison would report.
    const Case cases[] = {
        {"utf8.txt", QStringLiteral(" \u65e5\u00e9")},
        {"utf8-bom.txt", QStringLiteral(" \u65e5")},
        {"utf16le-bom.txt", QStringLiteral(" \u65e5\u00e9")},
        {"utf16be-bom.txt", QStringLiteral(" \u00e9")},
        {"latin1.txt", QStringLiteral(" \u00e9t\u00e9")},
        {"shift-jis.txt", QStringLiteral(" \u65e5\u672c")},
    };
    for (const Case& c : cases) {
        const QByteArray original = test::readFile(test::dataPath(QLatin1String(c.fixture)));
        AttributedString text;
        QVariantMap document;
        ASSERT_TRUE(TextDocumentIO::readData(original, {}, &text, &document)) << c.fixture;
        // The map filled here is the sole thing that tells the writer about the file's encoding,
        // so its type is checked before it is passed on.
        ASSERT_EQ(document.value(DocumentTypeDocumentAttribute), PlainTextDocumentType) << c.fixture;
        // Unedited, the file comes back byte for byte; edited, it reads back the same in the same encoding.
        EXPECT_EQ(TextDocumentIO::dataFromAttributedString(text, document), original) << c.fixture;
        text.append(c.added, {});
        const QByteArray saved = TextDocumentIO::dataFromAttributedString(text, document);
        AttributedString again;
        QVariantMap documentAgain;
        ASSERT_TRUE(TextDocumentIO::readData(saved, {}, &again, &documentAgain)) << c.fixture;
        EXPECT_EQ(again.string(), text.string()) << c.fixture;
        // Equal text is not enough: a file silently saved in another Unicode encoding would read
        // back the same, so the detected names are compared too.
        EXPECT_EQ(documentAgain.value(CharacterEncodingDocumentAttribute).toString().toUpper(),
                  document.value(CharacterEncodingDocumentAttribute).toString().toUpper())
            << c.fixture;
    }
}
