/*
 * Checks the export of attributed text to three Word formats by writing a text, parsing the result
 * again and comparing what was found with expected lists. Most tests pass sampleText or a smaller
 * text to TextDocumentIO. For docx, zipEntries unpacks the bytes, and readParagraphs, bodyTokens
 * or a python-docx script reads the document, while readWordML reads the single XML file of the
 * 2003 format. The Word 97 tests depend on an external converter found through PATH, so they
 * install a shell script named soffice and then point PATH at its folder with SearchPathScope.
 * Where an outside tool is absent, the test that needs it skips instead of failing.
 */
#include "platform/data/ParagraphStyle.h"
#include "platform/text/DocWriter.h"
#include "platform/text/DocxWriter.h"
#include "platform/text/TextAttachment.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDocumentIO.h"
#include "platform/text/TextFont.h"

#include "tests/support/TestHelpers.h"

#include <QBuffer>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUrl>
#include <QXmlStreamReader>

#include <csignal>
#include <thread>

#include <zip.h>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Gives the same bytes for the same size, so the tests can call it again with 40 by 20 and compare
// the result with the picture stored in the output, without keeping a copy.
QByteArray pngOf(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray data;
    // The buffer writes straight into data, so nothing has to be copied out after the save.
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Both indents are in points and measured from the same margin. A marker that hangs to the left of
// its text therefore has the smaller first-line value, as in the list item with 36 and 18.
ParagraphStyle styleWith(int alignment, double headIndent = 0, double firstLineHeadIndent = 0)
{
    ParagraphStyle style;
    style.alignment = alignment;
    style.headIndent = headIndent;
    style.firstLineHeadIndent = firstLineHeadIndent;
    return style;
}

QVariantMap attributes(const TextFont& font, const ParagraphStyle& style, QVariantMap extra = {})
{
    // The font and style are inserted last, so they replace any entry in extra that has the same
    // key. The map is taken by value, so the caller's copy stays as it was.
    extra.insert(FontAttributeName, QVariant::fromValue(font));
    extra.insert(ParagraphStyleAttributeName, QVariant::fromValue(style));
    return extra;
}

// A letter with the kinds of formatting notes carry: a centred heading, traits, colours, a link, a list
// item with its marker, a picture, and characters XML must escape or cannot hold.
AttributedString sampleText()
{
    // The two flags that may follow a font's name and size are bold and then italic, as the
    // expected runs in the reader tests show.
    const TextFont body{QStringLiteral("Times"), 12};
    const ParagraphStyle natural = styleWith(ParagraphStyle::Natural);
    AttributedString text;
    // The newline is part of the heading's own run and ends its paragraph. The text holds four
    // newlines and goes on after the last one, so the tests expect five paragraphs.
    text.append(QStringLiteral("Quarterly report\n"),
                attributes(TextFont{QStringLiteral("Helvetica"), 18, true}, styleWith(ParagraphStyle::Center),
                           {{ForegroundColorAttributeName, QColor(0xCC, 0x11, 0x22)}}));
    text.append(QStringLiteral("plain "), attributes(body, styleWith(ParagraphStyle::Justified)));
    text.append(QStringLiteral("underlined"), attributes(body, styleWith(ParagraphStyle::Justified),
                                                         {{UnderlineStyleAttributeName, UnderlineStyleSingle}}));
    text.append(QStringLiteral(" "), attributes(body, styleWith(ParagraphStyle::Justified)));
    // Word stores font sizes in half points, so 14.5 becomes 29. A writer that rounded to whole
    // points first would give 28 or 30 and fail.
    text.append(QStringLiteral("slanted"), attributes(TextFont{QStringLiteral("Times"), 14.5, false, true},
                                                      styleWith(ParagraphStyle::Justified)));
    text.append(QStringLiteral(" see "), attributes(body, styleWith(ParagraphStyle::Justified)));
    // The ampersand in the query has to be escaped in the written XML and come back as a single
    // character when parsed. No colour is set here, yet the 2003 format test expects the link in
    // blue, 0000FF.
    text.append(QStringLiteral("the site"), attributes(body, styleWith(ParagraphStyle::Justified),
                                                       {{LinkAttributeName, QUrl(QStringLiteral("https://example.org/a?b=1&c=2"))}}));
    text.append(QStringLiteral(".\n"), attributes(body, styleWith(ParagraphStyle::Justified)));
    // The marker and its tab are ordinary characters of the text, not a list attribute, so both
    // have to turn up in the paragraph text that is read back.
    text.append(QStringLiteral("\u2022\tFirst item\n"), attributes(body, styleWith(ParagraphStyle::Left, 36, 18)));
    // The picture has 40 by 20 pixels but asks to be shown at 80 by 40 points. The different
    // numbers let the tests tell whether the requested size was used or the pixel size.
    text.append(QString(TextAttachment::Character),
                attributes(body, styleWith(ParagraphStyle::Right),
                           {{AttachmentAttributeName,
                             QVariant::fromValue(TextAttachment{QStringLiteral("chart.png"), pngOf(40, 20), QSizeF(80, 40), {}})}}));
    text.append(QStringLiteral(" after the chart\n"), attributes(body, styleWith(ParagraphStyle::Right)));
    // XML 1.0 cannot hold U+0001 even as an escape, so it is expected to vanish while its
    // neighbours stay. The last character lies outside the 16-bit range and takes two QChar units,
    // which must be kept together.
    text.append(QStringLiteral("a < b & c > d \u0001\u00e9\U0001F600"), attributes(body, natural));
    return text;
}

// The entries of a zip archive, read with libzip.
std::map<QString, QByteArray> zipEntries(const QByteArray& archive)
{
    std::map<QString, QByteArray> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to free the buffer. It reads from the caller's bytes without a
    // copy, so the archive has to stay alive until the zip is closed.
    zip_source_t* source = zip_source_buffer_create(archive.constData(), zip_uint64_t(archive.size()), 0, &error);
    // ZIP_CHECKCONS makes libzip compare the archive's headers with each other, so an inconsistent
    // package fails to open and shows up in the tests as an empty map.
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!zip) {
        // The zip takes over the source only when opening succeeds, and then zip_close releases
        // it. After a failed open the source still belongs to this function.
        if (source)
            zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(zip, zip_uint64_t(i), 0, &stat);
        QByteArray data(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (file) {
            // A short read empties the data but keeps the entry's name in the map, so a check for
            // presence still passes and the check of the contents fails.
            if (zip_fread(file, data.data(), stat.size) != zip_int64_t(stat.size))
                data.clear();
            zip_fclose(file);
        }
        entries[QString::fromUtf8(stat.name)] = data;
    }
    zip_close(zip);
    return entries;
}

// The text of each paragraph of a Word XML document and the elements it holds, read with a plain XML
// reader: paragraphs are "p" elements of the given namespace, text is in their "t" elements.
struct XmlParagraphs {
    // One entry for each closed p element, in document order. An empty paragraph gives an empty
    // string and still counts.
    QStringList texts;
    // Local names in document order with repeats kept. The tests only ask whether a name occurs.
    QStringList elements;
    // Stays empty unless the XML is malformed. The loop ends at the first error, so the lists then
    // hold what was read up to that point.
    QString error;
};

XmlParagraphs readParagraphs(const QByteArray& xml, const QString& ns)
{
    XmlParagraphs result;
    QXmlStreamReader reader(xml);
    QString current;
    bool inText = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.namespaceUri() == ns)
                result.elements.append(reader.name().toString());
            if (reader.namespaceUri() == ns && reader.name() == QLatin1String("p"))
                current.clear();
            if (reader.namespaceUri() == ns && reader.name() == QLatin1String("tab"))
                current += QLatin1Char('\t');
            // Recomputed at each start element and cleared at each end element, so white space
            // between tags and text of other namespaces, such as that of a drawing, never reaches
            // the paragraph.
            inText = reader.namespaceUri() == ns && reader.name() == QLatin1String("t");
        } else if (reader.isCharacters() && inText) {
            current += reader.text();
        } else if (reader.isEndElement()) {
            inText = false;
            if (reader.namespaceUri() == ns && reader.name() == QLatin1String("p"))
                result.texts.append(current);
        }
    }
    if (reader.hasError())
        result.error = reader.errorString();
    return result;
}

// Elements are matched by this namespace and not by their prefix, so the docx readers keep working
// if the writer chooses another prefix.
const QString WordprocessingML = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");

// Prints one JSON object with the paragraphs and the inline pictures. The library's list of runs
// covers only the direct children of a paragraph, so runs inside a hyperlink are collected
// separately under links. The text field is finally rebuilt from all w:t elements, which puts link
// text back in its place in the sentence. Lengths are converted to points, and a property that is
// not set becomes null.
const char* DocxReaderScript = R"PY(
import json, sys
import docx
from docx.oxml.ns import qn
document = docx.Document(sys.argv[1])
out = {"paragraphs": [], "pictures": []}
for paragraph in document.paragraphs:
    entry = {"alignment": str(paragraph.alignment), "text": "", "runs": [], "links": []}
    fmt = paragraph.paragraph_format
    entry["left"] = fmt.left_indent.pt if fmt.left_indent is not None else None
    entry["firstLine"] = fmt.first_line_indent.pt if fmt.first_line_indent is not None else None
    for child in paragraph._p.iterchildren():
        if child.tag == qn("w:hyperlink"):
            target = document.part.rels[child.get(qn("r:id"))].target_ref
            text = "".join(t.text or "" for t in child.iter(qn("w:t")))
            entry["links"].append({"target": target, "text": text})
            entry["text"] += text
    for run in paragraph.runs:
        color = run.font.color.rgb if run.font.color is not None and run.font.color.type is not None else None
        entry["runs"].append({"text": run.text, "bold": bool(run.bold), "italic": bool(run.italic),
                              "underline": bool(run.underline), "size": run.font.size.pt if run.font.size else None,
                              "font": run.font.name, "color": str(color) if color is not None else None})
    entry["text"] = "".join(t.text or "" for t in paragraph._p.iter(qn("w:t")))
    out["paragraphs"].append(entry)
for shape in document.inline_shapes:
    blip = shape._inline.graphic.graphicData.pic.blipFill.blip
    part = document.part.related_parts[blip.embed]
    out["pictures"].append({"width": shape.width.pt, "height": shape.height.pt,
                            "contentType": part.content_type, "bytes": len(part.blob)})
print(json.dumps(out))
)PY";

// What the independent reader finds in a docx file; nothing when it is not installed.
std::optional<QJsonObject> readWithPythonDocx(const QString& path, QString* problem)
{
    // The path is fixed, so a Python found elsewhere through PATH does not decide whether the test
    // runs.
    const QString python = QStringLiteral("/usr/bin/python3");
    // Importing the module in a process of its own separates a missing library, which gives no
    // value and makes the test skip, from a document the library cannot read, which gives an empty
    // object and makes it fail.
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import docx")});
    if (!probe.waitForFinished(60000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        *problem = QStringLiteral("python3-docx is not installed at /usr/bin/python3");
        return std::nullopt;
    }
    QProcess reader;
    reader.start(python, {QStringLiteral("-c"), QString::fromUtf8(DocxReaderScript), path});
    reader.waitForFinished(120000);
    const QByteArray output = reader.readAllStandardOutput();
    // The script ends with a traceback when the library rejects the document, and that text
    // becomes the failure message.
    if (reader.exitCode() != 0) {
        *problem = QString::fromUtf8(reader.readAllStandardError());
        return QJsonObject();
    }
    // Output that is not valid JSON also turns into an empty object, so the caller sees it as a
    // failure and not as a skip.
    return QJsonDocument::fromJson(output).object();
}

} // namespace

TEST(DocxWriter, PackageHoldsTheDocumentItsRelationshipsAndPictures)
{
    Error error;
    const QByteArray docx = TextDocumentIO::dataFromAttributedString(
        sampleText(), {{DocumentTypeDocumentAttribute, OfficeOpenXMLTextDocumentType}}, &error);
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    const std::map<QString, QByteArray> entries = zipEntries(docx);
    for (const char* name : {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/_rels/document.xml.rels",
                             "word/media/image1.png"})
        EXPECT_TRUE(entries.count(QString::fromLatin1(name))) << name;
    // The picture has to be stored byte for byte. Decoding and encoding it again could change the
    // bytes even if the image looked the same.
    EXPECT_EQ(entries.at(QStringLiteral("word/media/image1.png")), pngOf(40, 20));
    EXPECT_TRUE(entries.at(QStringLiteral("[Content_Types].xml")).contains("wordprocessingml.document.main+xml"));
    EXPECT_TRUE(entries.at(QStringLiteral("_rels/.rels")).contains("Target=\"word/document.xml\""));
    const QByteArray rels = entries.at(QStringLiteral("word/_rels/document.xml.rels"));
    // This looks at the raw bytes, so it expects the escaped ampersand. TargetMode External marks
    // a target outside the package, while the picture's target is a path relative to the word
    // folder.
    EXPECT_TRUE(rels.contains("Target=\"https://example.org/a?b=1&amp;c=2\" TargetMode=\"External\"")) << rels.constData();
    EXPECT_TRUE(rels.contains("Target=\"media/image1.png\""));

    const XmlParagraphs document = readParagraphs(entries.at(QStringLiteral("word/document.xml")), WordprocessingML);
    ASSERT_TRUE(document.error.isEmpty()) << document.error.toStdString();
    // The final newline of a paragraph is not part of its text, the picture adds no characters, so
    // the fourth entry starts with its space, and U+0001 is gone from the fifth.
    EXPECT_EQ(document.texts, (QStringList{QStringLiteral("Quarterly report"),
                                           QStringLiteral("plain underlined slanted see the site."),
                                           QStringLiteral("\u2022\tFirst item"), QStringLiteral(" after the chart"),
                                           QStringLiteral("a < b & c > d \u00e9\U0001F600")}));
    // Each name is called for by something in the sample, for example ind by the list item, jc by
    // the alignments and color by the heading.
    for (const char* element : {"hyperlink", "drawing", "jc", "ind", "b", "i", "u", "sz", "color"})
        EXPECT_TRUE(document.elements.contains(QString::fromLatin1(element))) << element;

    // Empty text is still a document with one paragraph.
    const std::map<QString, QByteArray> empty = zipEntries(TextDocumentIO::dataFromAttributedString(
        AttributedString(), {{DocumentTypeDocumentAttribute, OfficeOpenXMLTextDocumentType}}));
    ASSERT_TRUE(empty.count(QStringLiteral("word/document.xml")));
    // The expected list has one empty string, which differs from an empty list: a body without any
    // paragraph would fail here.
    EXPECT_EQ(readParagraphs(empty.at(QStringLiteral("word/document.xml")), WordprocessingML).texts, QStringList{QString()});
}

TEST(DocxWriter, AnIndependentReaderFindsTheFormatting)
{
    const QString folder = test::makeTemporaryFolder();
    const QString path = folder + QStringLiteral("/report.docx");
    test::writeFile(path, TextDocumentIO::dataFromAttributedString(
                              sampleText(), {{DocumentTypeDocumentAttribute, OfficeOpenXMLTextDocumentType}}));
    QString problem;
    const std::optional<QJsonObject> read = readWithPythonDocx(path, &problem);
    // No value means that the library is missing, while an empty object means that it could not
    // read the file, which the next check reports as a failure.
    if (!read)
        GTEST_SKIP() << problem.toStdString();
    ASSERT_FALSE(read->isEmpty()) << problem.toStdString();
    const QJsonArray paragraphs = read->value(QLatin1String("paragraphs")).toArray();
    ASSERT_EQ(paragraphs.size(), 5);

    const QJsonObject heading = paragraphs[0].toObject();
    // This is how python-docx prints its alignment constants, name and number together, so the
    // text comes from that library and not from the writer.
    EXPECT_EQ(heading[QLatin1String("alignment")].toString(), QStringLiteral("CENTER (1)"));
    const QJsonObject title = heading[QLatin1String("runs")].toArray()[0].toObject();
    EXPECT_EQ(title[QLatin1String("text")].toString(), QStringLiteral("Quarterly report"));
    EXPECT_TRUE(title[QLatin1String("bold")].toBool());
    EXPECT_FALSE(title[QLatin1String("italic")].toBool());
    EXPECT_EQ(title[QLatin1String("size")].toDouble(), 18.0);
    EXPECT_EQ(title[QLatin1String("font")].toString(), QStringLiteral("Helvetica"));
    EXPECT_EQ(title[QLatin1String("color")].toString(), QStringLiteral("CC1122"));

    const QJsonObject body = paragraphs[1].toObject();
    EXPECT_EQ(body[QLatin1String("alignment")].toString(), QStringLiteral("JUSTIFY (3)"));
    EXPECT_EQ(body[QLatin1String("text")].toString(), QStringLiteral("plain underlined slanted see the site."));
    QStringList traits;
    for (const QJsonValue& value : body[QLatin1String("runs")].toArray()) {
        const QJsonObject run = value.toObject();
        // Packs each run into text, trait letters and size, so one list comparison covers them
        // all. The underlined run gives underlined:u:12 and the italic one slanted:i:14.5.
        traits.append(QStringLiteral("%1:%2%3%4:%5").arg(run[QLatin1String("text")].toString(),
                                                         run[QLatin1String("bold")].toBool() ? QStringLiteral("b") : QString(),
                                                         run[QLatin1String("italic")].toBool() ? QStringLiteral("i") : QString(),
                                                         run[QLatin1String("underline")].toBool() ? QStringLiteral("u") : QString())
                          .arg(run[QLatin1String("size")].toDouble()));
    }
    // The words of the link are missing from this list because the runs of a hyperlink are not
    // direct children of the paragraph. They are checked through links below, and the full text
    // above includes them.
    EXPECT_EQ(traits, (QStringList{"plain ::12", "underlined:u:12", " ::12", "slanted:i:14.5", " see ::12", ".::12"}));
    const QJsonArray links = body[QLatin1String("links")].toArray();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(links[0].toObject()[QLatin1String("target")].toString(), QStringLiteral("https://example.org/a?b=1&c=2"));
    EXPECT_EQ(links[0].toObject()[QLatin1String("text")].toString(), QStringLiteral("the site"));

    const QJsonObject item = paragraphs[2].toObject();
    EXPECT_EQ(item[QLatin1String("left")].toDouble(), 36.0);
    // Word counts the first line from the left indent and not from the margin, so 18 minus 36
    // gives -18, a hanging indent.
    EXPECT_EQ(item[QLatin1String("firstLine")].toDouble(), -18.0);
    EXPECT_EQ(paragraphs[3].toObject()[QLatin1String("alignment")].toString(), QStringLiteral("RIGHT (2)"));

    const QJsonArray pictures = read->value(QLatin1String("pictures")).toArray();
    ASSERT_EQ(pictures.size(), 1);
    // These are points, taken from the size the attachment asked for. The pixel size would have
    // given other numbers.
    EXPECT_EQ(pictures[0].toObject()[QLatin1String("width")].toDouble(), 80.0);
    EXPECT_EQ(pictures[0].toObject()[QLatin1String("height")].toDouble(), 40.0);
    EXPECT_EQ(pictures[0].toObject()[QLatin1String("contentType")].toString(), QStringLiteral("image/png"));
    EXPECT_EQ(pictures[0].toObject()[QLatin1String("bytes")].toInt(), pngOf(40, 20).size());
}

namespace {

const QString WordML2003 = QStringLiteral("http://schemas.microsoft.com/office/word/2003/wordml");

// The runs of a Word 2003 XML document as "text|properties", each property "name=value" in file order,
// with the link a run sits in; and the pictures' data and shape styles.
struct WordMLContents {
    // Namespace and local name of the first element, joined by a number sign.
    QString root;
    QStringList runs;
    // One entry for each pPr element that closes, so a paragraph written without one would leave
    // the list shorter instead of adding an empty string.
    QStringList paragraphProperties;
    QList<QByteArray> pictures;
    QStringList shapeStyles;
    QString error;
};

WordMLContents readWordML(const QByteArray& xml)
{
    WordMLContents result;
    QXmlStreamReader reader(xml);
    QString link, properties, text, paragraph;
    // A tab inside paragraph properties defines a tab stop, while one inside a run is a character.
    // The second flag keeps the first kind out of the text, and the first flag says which list a
    // property goes to.
    bool inRunProperties = false, inParagraphProperties = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && result.root.isEmpty())
            result.root = reader.namespaceUri().toString() + QLatin1Char('#') + reader.name().toString();
        // Worked out once per token, before any branch calls readElementText, which moves the
        // reader on to the closing tag.
        const bool word = reader.namespaceUri() == WordML2003;
        if (reader.isStartElement()) {
            const QString name = reader.name().toString();
            const QString value = reader.attributes().value(WordML2003, QLatin1String("val")).toString();
            if (word && name == QLatin1String("hlink"))
                link = reader.attributes().value(WordML2003, QLatin1String("dest")).toString();
            else if (word && name == QLatin1String("r"))
                properties.clear(), text.clear();
            else if (word && name == QLatin1String("rPr"))
                inRunProperties = true;
            else if (word && name == QLatin1String("pPr"))
                inParagraphProperties = true, paragraph.clear();
            else if (word && name == QLatin1String("t"))
                text += reader.readElementText();
            else if (word && name == QLatin1String("tab") && !inParagraphProperties)
                text += QLatin1Char('\t');
            else if (word && name == QLatin1String("binData"))
                result.pictures.append(QByteArray::fromBase64(reader.readElementText().toLatin1()));
            else if (name == QLatin1String("shape"))
                result.shapeStyles.append(reader.attributes().value(QLatin1String("style")).toString());
            else if (word && inRunProperties && name == QLatin1String("rFonts"))
                properties += QStringLiteral(" font=") + reader.attributes().value(WordML2003, QLatin1String("ascii"));
            else if (word && inRunProperties && name != QLatin1String("sz-cs"))
                properties += QLatin1Char(' ') + name + (value.isEmpty() ? QString() : QLatin1Char('=') + value);
            else if (word && inParagraphProperties) {
                // Builds the element name and its attributes joined by commas, with a space
                // between elements. An indent of 720 with 360 hanging reads as
                // ind,left=720,hanging=360.
                QStringList parts{name};
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    parts.append(attribute.name() + QLatin1Char('=') + attribute.value());
                paragraph += QLatin1Char(' ') + parts.join(QLatin1Char(','));
            }
        } else if (reader.isEndElement() && word) {
            // A run is stored only when it closes, because its properties come before its text.
            // The link is cleared at the end of hlink and not at the end of a run, so every run
            // inside one link carries its target.
            if (reader.name() == QLatin1String("rPr"))
                inRunProperties = false;
            else if (reader.name() == QLatin1String("pPr"))
                inParagraphProperties = false, result.paragraphProperties.append(paragraph.trimmed());
            else if (reader.name() == QLatin1String("hlink"))
                link.clear();
            else if (reader.name() == QLatin1String("r"))
                result.runs.append(text + QLatin1Char('|') + properties.trimmed() + (link.isEmpty() ? QString() : QStringLiteral(" link=") + link));
        }
    }
    if (reader.hasError())
        result.error = reader.errorString();
    return result;
}

} // namespace

TEST(WordMLWriter, OneXmlFileHoldsTheTextItsPropertiesLinksAndPictures)
{
    Error error;
    // Paper size and margin are given in points, and the checks at the end expect them converted
    // to the units Word uses.
    const QByteArray xml = TextDocumentIO::dataFromAttributedString(
        sampleText(), {{DocumentTypeDocumentAttribute, WordMLTextDocumentType}, {PaperSizeDocumentAttribute, QSizeF(612, 792)},
                       {LeftMarginDocumentAttribute, 72.0}}, &error);
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    EXPECT_TRUE(xml.contains("<?mso-application progid=\"Word.Document\"?>"));
    const WordMLContents read = readWordML(xml);
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString() << "\n" << xml.constData();
    EXPECT_EQ(read.root, WordML2003 + QStringLiteral("#wordDocument"));
    // Sizes are in half points, so 18 gives 36, 12 gives 24 and 14.5 gives 29. The run with empty
    // text is the one that holds the picture, and the link has a blue colour that the sample did
    // not set.
    EXPECT_EQ(read.runs, (QStringList{
                             "Quarterly report|font=Helvetica b=on color=CC1122 sz=36",
                             "plain |font=Times sz=24",
                             "underlined|font=Times sz=24 u=single",
                             " |font=Times sz=24",
                             "slanted|font=Times i=on sz=29",
                             " see |font=Times sz=24",
                             "the site|font=Times color=0000FF sz=24 link=https://example.org/a?b=1&c=2",
                             ".|font=Times sz=24",
                             "\u2022\tFirst item|font=Times sz=24",
                             "|font=Times sz=24",
                             " after the chart|font=Times sz=24",
                             "a < b & c > d \u00e9\U0001F600|font=Times sz=24",
                         }));
    // Indents are in twentieths of a point: 36 gives 720, and the hanging part is 36 minus 18, or
    // 360. Justified text is called both in Word. The last entry is empty because natural
    // alignment writes no jc, although the pPr element itself is there.
    EXPECT_EQ(read.paragraphProperties, (QStringList{"jc,val=center", "jc,val=both", "ind,left=720,hanging=360 jc,val=left",
                                                     "jc,val=right", ""}));
    ASSERT_EQ(read.pictures.size(), 1);
    EXPECT_EQ(read.pictures[0], pngOf(40, 20));
    EXPECT_EQ(read.shapeStyles, QStringList{"width:80.00pt;height:40.00pt"});
    // Twentieths of a point again: 612 gives 12240, 792 gives 15840 and the margin of 72 gives
    // 1440. These checks look at the raw text, so they also fix the w prefix and the order of the
    // attributes.
    EXPECT_TRUE(xml.contains("<w:pgSz w:w=\"12240\" w:h=\"15840\"/>")) << xml.constData();
    EXPECT_TRUE(xml.contains("w:left=\"1440\""));
}

namespace {

// Runs a test with the program search path set to the given folders, and puts the old one back.
class SearchPathScope {
public:
    // The old value is saved in the initialiser list, before the body replaces it. The environment
    // belongs to the whole process, so child processes started during the scope see the new path
    // too.
    explicit SearchPathScope(const QString& path)
        : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", path.toLocal8Bit());
    }
    // Also runs when an ASSERT leaves the test early, so a failed test does not pass its search
    // path on to the next one.
    ~SearchPathScope() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// A stand-in for the office suite's converter: it records its arguments, one a line, beside itself, and
// either copies the document it is given to the output folder under the converted name or fails.
QString installConverter(const QString& folder, bool succeed)
{
    const QString script = folder + QStringLiteral("/soffice");
    // The script finds its own folder through $0, so a test can read the arguments file from the
    // folder where it installed the converter.
    QByteArray body = "#!/bin/sh\n"
                      "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\n";
    // The loop remembers the argument after --outdir as the target folder and the last argument as
    // the source. With --outdir /tmp/out and /tmp/in/document.docx the copy becomes
    // /tmp/out/document.doc.
    if (succeed)
        body += "prev=''; for a in \"$@\"; do [ \"$prev\" = --outdir ] && out=\"$a\"; prev=\"$a\"; last=\"$a\"; done\n"
                "cp \"$last\" \"$out/$(basename \"$last\" .docx).doc\"\n";
    else
        body += "echo 'Error: source file could not be loaded' >&2\nexit 3\n";
    test::writeFile(script, body);
    // The file needs the execute permission, or it could not be started as a program.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

} // namespace

TEST(DocWriter, Word97IsWrittenByTheOfficeSuiteAndNotOfferedWithoutIt)
{
    const AttributedString text(QStringLiteral("Minutes of the meeting"));
    const QVariantMap doc{{DocumentTypeDocumentAttribute, DocFormatTextDocumentType}};

    // Without the suite the format is neither writable nor written.
    {
        // The scope needs a name: an unnamed temporary would put the old path back before the next
        // statement. The folder is empty, so no converter can be found in it.
        const SearchPathScope path(test::makeTemporaryFolder());
        EXPECT_FALSE(DocWriter::isAvailable());
        EXPECT_FALSE(TextDocumentIO::canWriteDocumentType(DocFormatTextDocumentType));
        Error error;
        EXPECT_TRUE(TextDocumentIO::dataFromAttributedString(text, doc, &error).isEmpty());
        EXPECT_EQ(error.code(), TextFormatUnavailableError);
        EXPECT_FALSE(TextDocumentIO::fileWrapperFromAttributedString(text, doc, &error));
    }

    // With it, the converter gets the Word 2007 form as one argument vector and its output is the document.
    const QString suite = test::makeTemporaryFolder();
    installConverter(suite, true);
    {
        const SearchPathScope path(suite + QStringLiteral(":/usr/bin:/bin"));
        EXPECT_TRUE(TextDocumentIO::canWriteDocumentType(DocFormatTextDocumentType));
        Error error;
        const std::optional<FileWrapper> wrapper = TextDocumentIO::fileWrapperFromAttributedString(text, doc, &error);
        ASSERT_TRUE(wrapper && wrapper->isRegularFile()) << error.localizedDescription().toStdString();
        const std::map<QString, QByteArray> entries = zipEntries(wrapper->regularFileContents());
        ASSERT_TRUE(entries.count(QStringLiteral("word/document.xml")));
        EXPECT_EQ(readParagraphs(entries.at(QStringLiteral("word/document.xml")), WordprocessingML).texts,
                  QStringList{QStringLiteral("Minutes of the meeting")});
        // Each argument ends with a newline, so skipping empty parts drops the piece after the
        // last one and last() is the path of the input file.
        const QStringList arguments = QString::fromLocal8Bit(test::readFile(suite + QStringLiteral("/arguments"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_GE(arguments.size(), 4);
        EXPECT_TRUE(arguments.contains(QStringLiteral("--headless")));
        // The filter name contains spaces, and finding it whole on one line shows that it arrived
        // as a single argument. If the option were missing, indexOf would give -1 and the first
        // argument would be compared instead.
        EXPECT_EQ(arguments.value(arguments.indexOf(QStringLiteral("--convert-to")) + 1), QStringLiteral("doc:MS Word 97"));
        EXPECT_TRUE(arguments.last().endsWith(QStringLiteral("/document.docx")));
        // The conversion works in a folder of its own that it removes.
        EXPECT_FALSE(QFileInfo::exists(arguments.last()));
    }

    // A failing converter is a failure, with what it said.
    const QString broken = test::makeTemporaryFolder();
    installConverter(broken, false);
    {
        const SearchPathScope path(broken + QStringLiteral(":/usr/bin:/bin"));
        Error error;
        EXPECT_TRUE(TextDocumentIO::dataFromAttributedString(text, doc, &error).isEmpty());
        // This code differs from the one for a missing converter, so callers can tell a format
        // that is not available from a conversion that failed. The reason has to carry both the
        // exit status 3 and the script's error output.
        EXPECT_EQ(error.code(), TextWriteFailedError);
        EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("status 3"))) << error.localizedFailureReason().toStdString();
        EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("could not be loaded")));
    }
}

TEST(DocWriter, AConversionThatRunsOutOfTimeIsStoppedWithWhatItStarted)
{
    // The stand-in starts a helper of its own, as the suite's launcher does, and never finishes.
    const QString suite = test::makeTemporaryFolder();
    const QString script = suite + QStringLiteral("/soffice");
    // The shell writes down the process number of its background sleep and then waits for it.
    // Stopping only the shell would leave the sleep running for up to 600 seconds, which is what
    // the end of the test looks for.
    test::writeFile(script, "#!/bin/sh\nsleep 600 &\necho $! > \"$(dirname \"$0\")/helper\"\nwait\n");
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const SearchPathScope path(suite + QStringLiteral(":/usr/bin:/bin"));

    Error error;
    // The last argument is the time limit, set here so that it runs out long before the helper's
    // 600 seconds do.
    EXPECT_TRUE(DocWriter::write(AttributedString(QStringLiteral("late")), {}, &error, 2000).isEmpty());
    EXPECT_EQ(error.code(), TextWriteFailedError);
    EXPECT_TRUE(error.localizedFailureReason().contains(QStringLiteral("did not finish"))) << error.localizedFailureReason().toStdString();

    // The helper is gone (or only waits to be reaped).
    const QByteArray helper = test::readFile(suite + QStringLiteral("/helper")).trimmed();
    // On a slow machine the script can be stopped before it has written the process number.
    // Without the number there is no process to look up, so the remaining check is skipped.
    if (helper.isEmpty())
        GTEST_SKIP() << "the stand-in did not start its helper within the time limit on this machine";
    // Reads the process state from /proc on Linux. A missing file means that the process is gone,
    // and state Z means that it has ended but its parent has not yet collected it, which counts as
    // stopped.
    const auto running = [&] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(QString::fromLatin1(helper)));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        // The state follows the command name, which stands in parentheses and may contain some
        // itself, so the search starts from the end. In "4321 (sleep) Z" the last parenthesis is
        // at index 11 and the state at 13.
        const qsizetype close = line.lastIndexOf(')');
        return close > 0 && line.mid(close + 2, 1) != "Z";
    };
    // A killed process may take a moment to disappear, so this polls at steps of at least a
    // millisecond, up to 30000 times, and stops as soon as the helper is gone.
    for (int pass = 0; pass < 30000 && running(); ++pass)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(running());
}

TEST(DocWriter, TheInstalledOfficeSuiteWritesAWord97DocumentHoldingTheText)
{
    if (DocWriter::converterPath().isEmpty())
        GTEST_SKIP() << "no office suite is installed here";
    // The euro sign does not exist in Latin-1, and the word searched for after it shows that the
    // text following such a character is written too.
    AttributedString text(QStringLiteral("Minutes of the meeting\nBudget: 42 \u20AC, approved"));
    Error error;
    const QByteArray doc = DocWriter::write(text, {}, &error);
    ASSERT_FALSE(doc.isEmpty()) << error.localizedFailureReason().toStdString();
    // A compound file, as Word 97 documents are, holding the text in one of the two forms the format stores it in.
    EXPECT_TRUE(doc.startsWith(QByteArray::fromHex("d0cf11e0a1b11ae1")));
    // Looks for the words as one byte per character and as the UTF-16 units in memory. The phrases
    // searched for are plain ASCII, so the conversion to Latin-1 loses nothing.
    const auto holds = [&doc](const QString& words) {
        const QByteArray wide(reinterpret_cast<const char*>(words.utf16()), words.size() * 2);
        return doc.contains(words.toLatin1()) || doc.contains(wide);
    };
    EXPECT_TRUE(holds(QStringLiteral("Minutes of the meeting")));
    EXPECT_TRUE(holds(QStringLiteral("approved")));
}

namespace {

// The body of a docx document as one line per paragraph of tokens: text, tab, br, page, link starts
// and ends, pictures, and the run properties named in `watched`.
QStringList bodyTokens(const QByteArray& documentXml, const QStringList& watched)
{
    QStringList paragraphs;
    QStringList tokens;
    QXmlStreamReader reader(documentXml);
    while (!reader.atEnd()) {
        reader.readNext();
        // Skips everything outside the Word namespace, including what lies inside a drawing, so a
        // picture comes out as the single token drawing.
        if (reader.namespaceUri() != WordprocessingML)
            continue;
        const QString name = reader.name().toString();
        if (reader.isStartElement()) {
            if (name == QLatin1String("t"))
                tokens.append(QLatin1Char('"') + reader.readElementText() + QLatin1Char('"'));
            else if (name == QLatin1String("tab") || name == QLatin1String("drawing") || name == QLatin1String("hyperlink"))
                tokens.append(name);
            else if (name == QLatin1String("br"))
                tokens.append(reader.attributes().value(WordprocessingML, QLatin1String("type")) == QLatin1String("page")
                                  ? QStringLiteral("page") : QStringLiteral("br"));
            else if (watched.contains(name)) {
                // Shading keeps its colour in the fill attribute, while the other watched
                // properties use val. A property without a value gives only its name, such as
                // strike.
                const QString value = reader.attributes().value(WordprocessingML, name == QLatin1String("shd") ? QLatin1String("fill") : QLatin1String("val")).toString();
                tokens.append(value.isEmpty() ? name : name + QLatin1Char('=') + value);
            }
        } else if (reader.isEndElement()) {
            if (name == QLatin1String("hyperlink"))
                tokens.append(QStringLiteral("/hyperlink"));
            else if (name == QLatin1String("p"))
                paragraphs.append(tokens.join(QLatin1Char(' '))), tokens.clear();
        }
    }
    // Being a non-fatal check, it may stand in a function that returns a value, where an ASSERT
    // would not compile. The caller still gets the paragraphs read before the error.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return paragraphs;
}

} // namespace

TEST(DocxWriter, BreaksLinksAndCharacterEffectsBecomeWordElements)
{
    const TextFont font{QStringLiteral("Times"), 12};
    // Adds the shared font to whatever attributes a case needs and sets no paragraph style, so
    // these texts also cover paragraphs without one.
    const auto with = [&](QVariantMap extra) {
        extra.insert(FontAttributeName, QVariant::fromValue(font));
        return extra;
    };
    // Each expected string is one paragraph in the token form of bodyTokens. Only the run
    // properties named in watched appear in it, so a case is not disturbed by fonts or sizes it
    // does not test.
    struct Case {
        const char* what;
        AttributedString text;
        QStringList watched;
        QStringList expected;
    };
    AttributedString links;
    // The two links touch without a character between them. They have to stay separate elements,
    // since one hyperlink element can point to only one target.
    links.append(QStringLiteral("one"), with({{LinkAttributeName, QUrl(QStringLiteral("https://a.example/"))}}));
    links.append(QStringLiteral("two"), with({{LinkAttributeName, QUrl(QStringLiteral("https://b.example/"))}}));
    links.append(QStringLiteral(" three"), with({}));
    AttributedString effects;
    effects.append(QStringLiteral("x"), with({{SuperscriptAttributeName, 1}}));
    effects.append(QStringLiteral("y"), with({{SuperscriptAttributeName, -1}}));
    // Strikethrough 1 has to come out as strike, and the value 9 in the next run as dstrike.
    effects.append(QStringLiteral("z"), with({{StrikethroughStyleAttributeName, 1}, {UnderlineStyleAttributeName, UnderlineStyleDouble}}));
    effects.append(QStringLiteral("w"), with({{BackgroundColorAttributeName, QColor(Qt::yellow)}, {StrikethroughStyleAttributeName, 9}}));
    // Neither attachment can be shown as a picture: one is a PDF, the other has a picture's name
    // and opening bytes but no image that can be decoded. Both have to disappear while the letters
    // around them stay.
    AttributedString attachments(QStringLiteral("a"), with({}));
    attachments.append(QString(TextAttachment::Character),
                       with({{AttachmentAttributeName, QVariant::fromValue(TextAttachment{QStringLiteral("notes.pdf"), "%PDF-1.4", {}, {}})}}));
    attachments.append(QString(TextAttachment::Character),
                       with({{AttachmentAttributeName, QVariant::fromValue(TextAttachment{QStringLiteral("bad.png"), "\x89PNG broken", {}, {}})}}));
    attachments.append(QStringLiteral("b"), with({}));
    // U+2028 gives a line break and a form feed a page break, both inside the paragraph. A
    // carriage return followed by a newline ends one paragraph, not two. Two newlines in a row
    // leave an empty paragraph, but the final newline adds none, so that text gives six.
    // Properties stand before their text, so the superscript reads vertAlign=superscript "x". For
    // the empty line, 20 points give sz=40 with no text after it, so the blank line keeps its
    // height.
    const Case cases[] = {
        {"breaks", AttributedString(QStringLiteral("a\tb\u2028c\fd"), with({})), {}, {"\"a\" tab \"b\" br \"c\" page \"d\""}},
        {"paragraph ends", AttributedString(QStringLiteral("one\r\ntwo\rthree\u2029four\n\nfive\n"), with({})), {},
         {"\"one\"", "\"two\"", "\"three\"", "\"four\"", "", "\"five\""}},
        {"neighbouring links", links, {}, {"hyperlink \"one\" /hyperlink hyperlink \"two\" /hyperlink \" three\""}},
        {"effects", effects, {"vertAlign", "strike", "dstrike", "u", "shd"},
         {"vertAlign=superscript \"x\" vertAlign=subscript \"y\" strike u=double \"z\" dstrike shd=FFFF00 \"w\""}},
        {"attachments that are not pictures", attachments, {}, {"\"a\" \"b\""}},
        {"an empty line keeps its size",
         AttributedString(QStringLiteral("a\n\nb"), {{FontAttributeName, QVariant::fromValue(TextFont{QStringLiteral("Times"), 20})}}),
         {"sz"}, {"sz=40 \"a\"", "sz=40", "sz=40 \"b\""}},
    };
    for (const Case& c : cases) {
        // Adds the name of the case to each failure message, since all cases share the same
        // checks.
        SCOPED_TRACE(c.what);
        Error error;
        const std::map<QString, QByteArray> entries = zipEntries(
            TextDocumentIO::dataFromAttributedString(c.text, {{DocumentTypeDocumentAttribute, OfficeOpenXMLTextDocumentType}}, &error));
        ASSERT_TRUE(error.isNull());
        ASSERT_TRUE(entries.count(QStringLiteral("word/document.xml")));
        EXPECT_EQ(bodyTokens(entries.at(QStringLiteral("word/document.xml")), c.watched), c.expected);
        // The tokens do not show where a link leads, so for this case the relationships file is
        // checked for both targets.
        if (QLatin1String(c.what) == QLatin1String("neighbouring links")) {
            const QByteArray rels = entries.at(QStringLiteral("word/_rels/document.xml.rels"));
            EXPECT_TRUE(rels.contains("https://a.example/") && rels.contains("https://b.example/"));
        }
    }
}
