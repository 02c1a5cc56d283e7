/*
 * Builds a Word XML document in one pass over the paragraphs that wordtext::paragraphs() makes of
 * the text. Control runs from write() through paragraph properties and runs down to pieces of text
 * or pictures, and the page section closes the body. Everything goes through one QXmlStreamWriter
 * into one byte array, so the order of calls is the order of elements, and a start without its end
 * would shift what later ends close.
 */
#include "platform/text/WordMLWriter.h"

#include "platform/text/TextAttributes.h"
#include "platform/text/WordText.h"

#include <QSizeF>
#include <QXmlStreamWriter>

#include <cmath>

namespace platform {

namespace {

// The writer tells elements apart by these namespace URIs; write() binds the prefixes w, v and o
// to them. They are fixed identifiers, and Word would not recognise elements under a changed one.
const QString WordML = QStringLiteral("http://schemas.microsoft.com/office/word/2003/wordml");
const QString Vml = QStringLiteral("urn:schemas-microsoft-com:vml");
const QString Office = QStringLiteral("urn:schemas-microsoft-com:office:office");

// Good for a single write(), as the output and the picture count are not reset. It refers to the
// text and the attributes without copying them, so both must outlive it.
class WordMLDocument {
public:
    WordMLDocument(const AttributedString& text, const QVariantMap& documentAttributes)
        : m_text(text)
        , m_documentAttributes(documentAttributes)
        , m_xml(&m_data)
    {
    }

    QByteArray write();

private:
    void writeParagraphProperties(const ParagraphStyle& style, const std::optional<wordtext::RunProperties>& mark);
    void writeRunProperties(const wordtext::RunProperties& properties, bool isLink);
    void writeRun(const wordtext::Run& run);
    void writeText(const QString& text);
    void writePicture(const wordtext::Picture& picture);
    void writeSection();
    void flag(const QString& name) { m_xml.writeEmptyElement(WordML, name); }
    // Attributes may follow writeEmptyElement until something else is written. This relies on it,
    // and so do calls of number(), which adds to the element begun last.
    void value(const QString& name, const QString& value)
    {
        m_xml.writeEmptyElement(WordML, name);
        m_xml.writeAttribute(WordML, QStringLiteral("val"), value);
    }
    void number(const QString& name, qint64 value) { m_xml.writeAttribute(WordML, name, QString::number(value)); }

    const AttributedString& m_text;
    const QVariantMap& m_documentAttributes;
    // Must stay declared before m_xml, whose constructor takes its address.
    QByteArray m_data;
    QXmlStreamWriter m_xml;
    int m_pictures = 0;
};

QByteArray WordMLDocument::write()
{
    m_xml.writeStartDocument(QStringLiteral("1.0"), true);
    // Tells the desktop which program opens the file, as its extension is only "xml".
    m_xml.writeProcessingInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"Word.Document\""));
    // Bound before the root is opened, so the declarations land on wordDocument and hold for the
    // whole file.
    m_xml.writeNamespace(WordML, QStringLiteral("w"));
    m_xml.writeNamespace(Vml, QStringLiteral("v"));
    m_xml.writeNamespace(Office, QStringLiteral("o"));
    m_xml.writeStartElement(WordML, QStringLiteral("wordDocument"));
    // Without this, spaces at the ends of a w:t could be lost on reading, and words in
    // neighbouring runs would join.
    m_xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    m_xml.writeStartElement(WordML, QStringLiteral("body"));
    for (const wordtext::Paragraph& paragraph : wordtext::paragraphs(m_text)) {
        m_xml.writeStartElement(WordML, QStringLiteral("p"));
        // With a mark but no style, a default style stands in so that the mark's font is still
        // written. With neither, the paragraph gets no pPr.
        if (paragraph.style || paragraph.mark)
            writeParagraphProperties(paragraph.style.value_or(ParagraphStyle()), paragraph.mark);
        // An invalid openLink means that no hlink is open. Neighbouring runs with the same URL
        // share one: for runs linked to A, A and nothing, it opens at the first, stays open for
        // the second and closes before the third.
        QUrl openLink;
        for (const wordtext::Run& run : paragraph.runs) {
            if (openLink.isValid() && run.link != openLink) {
                m_xml.writeEndElement(); // hlink
                openLink = QUrl();
            }
            if (!openLink.isValid() && run.link.isValid() && !run.link.isEmpty()) {
                openLink = run.link;
                m_xml.writeStartElement(WordML, QStringLiteral("hlink"));
                m_xml.writeAttribute(WordML, QStringLiteral("dest"), QString::fromUtf8(run.link.toEncoded()));
            }
            writeRun(run);
        }
        // A link that reaches the paragraph's end is still open here; the next end call would
        // close it instead of p.
        if (openLink.isValid())
            m_xml.writeEndElement(); // hlink
        m_xml.writeEndElement(); // p
    }
    // A sectPr at the end of the body describes the last section, here the whole document.
    writeSection();
    m_xml.writeEndElement(); // body
    m_xml.writeEndElement(); // wordDocument
    m_xml.writeEndDocument();
    return m_data;
}

// The children follow the order the Word schema sets for pPr, so a new property has to go in at
// its place, not at the end.
void WordMLDocument::writeParagraphProperties(const ParagraphStyle& style, const std::optional<wordtext::RunProperties>& mark)
{
    m_xml.writeStartElement(WordML, QStringLiteral("pPr"));
    if (!style.tabStops.isEmpty() && style.tabStops != ParagraphStyle::defaultTabStops()) {
        m_xml.writeStartElement(WordML, QStringLiteral("tabs"));
        for (const ParagraphStyle::TabStop& stop : style.tabStops) {
            m_xml.writeEmptyElement(WordML, QStringLiteral("tab"));
            const QString kind = stop.alignment == ParagraphStyle::Right    ? QStringLiteral("right")
                                 : stop.alignment == ParagraphStyle::Center ? QStringLiteral("center")
                                 : stop.alignment == DecimalTabAlignment    ? QStringLiteral("decimal")
                                                                            : QStringLiteral("left");
            m_xml.writeAttribute(WordML, QStringLiteral("val"), kind);
            number(QStringLiteral("pos"), wordtext::twips(stop.location));
        }
        m_xml.writeEndElement();
    }
    if (style.baseWritingDirection == ParagraphStyle::RightToLeft)
        flag(QStringLiteral("bidi"));
    const double lineMultiple = std::isfinite(style.lineHeightMultiple) ? style.lineHeightMultiple : 0;
    // One element carries all three values, so it is written when at least one is above zero, and
    // then only with those that are.
    if (style.paragraphSpacingBefore > 0 || style.paragraphSpacing > 0 || lineMultiple > 0) {
        m_xml.writeEmptyElement(WordML, QStringLiteral("spacing"));
        if (style.paragraphSpacingBefore > 0)
            number(QStringLiteral("before"), wordtext::twips(style.paragraphSpacingBefore));
        if (style.paragraphSpacing > 0)
            number(QStringLiteral("after"), wordtext::twips(style.paragraphSpacing));
        if (lineMultiple > 0) {
            // Under the rule "auto" Word counts in 240ths of a single line: a multiple of 1.5
            // gives 360. The cap of 100 keeps the number at 24000 or less.
            number(QStringLiteral("line"), std::lround(std::min(lineMultiple, 100.0) * 240));
            m_xml.writeAttribute(WordML, QStringLiteral("line-rule"), QStringLiteral("auto"));
        }
    }
    // Word wants the first line relative to the left indent. A headIndent of 36 with a
    // firstLineHeadIndent of 18 gives left 720 and first 360 - 720 = -360, written as hanging 360;
    // with 54 the difference is 360, written as first-line.
    const int left = wordtext::twips(style.headIndent);
    const int first = wordtext::twips(style.firstLineHeadIndent) - left;
    // A negative tailIndent becomes a right indent, -36 giving 720; zero or a positive one writes
    // none.
    const int right = style.tailIndent < 0 ? wordtext::twips(-style.tailIndent) : 0;
    if (left != 0 || first != 0 || right != 0) {
        m_xml.writeEmptyElement(WordML, QStringLiteral("ind"));
        if (left != 0)
            number(QStringLiteral("left"), left);
        if (right != 0)
            number(QStringLiteral("right"), right);
        if (first > 0)
            number(QStringLiteral("first-line"), first);
        else if (first < 0)
            number(QStringLiteral("hanging"), -first);
    }
    const QString jc = wordtext::alignment(style);
    if (!jc.isEmpty())
        value(QStringLiteral("jc"), jc);
    // The mark's font gives an empty paragraph its height. It is not part of a link, hence false.
    if (mark)
        writeRunProperties(*mark, false);
    m_xml.writeEndElement();
}

// Serves both runs and paragraph marks. As in pPr, the order of the children is the schema's.
void WordMLDocument::writeRunProperties(const wordtext::RunProperties& properties, bool isLink)
{
    m_xml.writeStartElement(WordML, QStringLiteral("rPr"));
    m_xml.writeEmptyElement(WordML, QStringLiteral("rFonts"));
    // Word chooses among these four slots by the script of a character, so the family is named in
    // each to ask for one font throughout.
    for (const char* slot : {"ascii", "h-ansi", "cs", "fareast"})
        m_xml.writeAttribute(WordML, QString::fromLatin1(slot), properties.fontFamily);
    if (properties.bold)
        value(QStringLiteral("b"), QStringLiteral("on"));
    if (properties.italic)
        value(QStringLiteral("i"), QStringLiteral("on"));
    if (properties.strike)
        value(QStringLiteral("strike"), QStringLiteral("on"));
    if (properties.doubleStrike)
        value(QStringLiteral("dstrike"), QStringLiteral("on"));
    // A colour of the run's own wins over the blue that links get otherwise.
    if (properties.color.isValid())
        value(QStringLiteral("color"), wordtext::hexColor(properties.color));
    else if (isLink)
        value(QStringLiteral("color"), QStringLiteral("0000FF"));
    if (properties.position != 0)
        value(QStringLiteral("position"), QString::number(properties.position));
    // Sizes are in half-points, so 12 points are 24. The second element is the size for complex
    // scripts such as Arabic.
    value(QStringLiteral("sz"), QString::number(properties.halfPoints));
    value(QStringLiteral("sz-cs"), QString::number(properties.halfPoints));
    if (!properties.underline.isEmpty())
        value(QStringLiteral("u"), properties.underline);
    // A clear pattern shows nothing but its fill, which is why the background goes there.
    if (properties.background.isValid()) {
        m_xml.writeEmptyElement(WordML, QStringLiteral("shd"));
        m_xml.writeAttribute(WordML, QStringLiteral("val"), QStringLiteral("clear"));
        m_xml.writeAttribute(WordML, QStringLiteral("color"), QStringLiteral("auto"));
        m_xml.writeAttribute(WordML, QStringLiteral("fill"), wordtext::hexColor(properties.background));
    }
    if (!properties.verticalAlign.isEmpty())
        value(QStringLiteral("vertAlign"), properties.verticalAlign);
    m_xml.writeEndElement();
}

void WordMLDocument::writeRun(const wordtext::Run& run)
{
    m_xml.writeStartElement(WordML, QStringLiteral("r"));
    // rPr has to come first in the run, before its content.
    writeRunProperties(run.properties, run.link.isValid() && !run.link.isEmpty());
    if (run.picture)
        writePicture(*run.picture);
    else
        writeText(run.text);
    m_xml.writeEndElement();
}

// Tabs, line separators and page breaks are elements in WordML, so the text is cut at them. For
// "a\tb", flush(1) writes "a" and moves from to 2, the tab element follows, and the closing
// flush(3) writes "b". Two such characters in a row leave nothing between them, and no empty w:t
// is written.
void WordMLDocument::writeText(const QString& text)
{
    qsizetype from = 0;
    const auto flush = [&](qsizetype to) {
        if (to > from)
            m_xml.writeTextElement(WordML, QStringLiteral("t"), text.mid(from, to - from));
        from = to + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\t')) {
            flush(i);
            flag(QStringLiteral("tab"));
        } else if (c == QChar(0x2028)) {
            flush(i);
            flag(QStringLiteral("br"));
        } else if (c == QLatin1Char('\f')) {
            // XML 1.0 does not allow a form feed, so it must not reach a w:t.
            flush(i);
            m_xml.writeEmptyElement(WordML, QStringLiteral("br"));
            m_xml.writeAttribute(WordML, QStringLiteral("type"), QStringLiteral("page"));
        }
    }
    flush(text.size());
}

void WordMLDocument::writePicture(const wordtext::Picture& picture)
{
    // The count makes both the name and the shape id unique in the document: the first picture has
    // 00000001 in its name and the id number 1025.
    const int number = ++m_pictures;
    const QString name = QStringLiteral("wordml://%1.%2").arg(number, 8, 10, QLatin1Char('0')).arg(picture.extension);
    // A side below one point is raised to 1.00, so a picture does not vanish.
    const auto points = [](double value) { return QString::number(std::max(1.0, value), 'f', 2); };
    m_xml.writeStartElement(WordML, QStringLiteral("pict"));
    m_xml.writeStartElement(WordML, QStringLiteral("binData"));
    m_xml.writeAttribute(WordML, QStringLiteral("name"), name);
    const QByteArray base64 = picture.data.toBase64();
    for (qsizetype i = 0; i < base64.size(); i += 76) {
        m_xml.writeCharacters(QString::fromLatin1(base64.mid(i, 76)));
        m_xml.writeCharacters(QStringLiteral("\n"));
    }
    m_xml.writeEndElement(); // binData
    m_xml.writeStartElement(Vml, QStringLiteral("shape"));
    m_xml.writeAttribute(QStringLiteral("id"), QStringLiteral("_x0000_i%1").arg(1024 + number));
    m_xml.writeAttribute(QStringLiteral("style"), QStringLiteral("width:%1pt;height:%2pt")
                                                      .arg(points(picture.sizeInPoints.width()), points(picture.sizeInPoints.height())));
    m_xml.writeEmptyElement(Vml, QStringLiteral("imagedata"));
    // Has to equal the name given to binData above, as the shape finds its bytes by it.
    m_xml.writeAttribute(QStringLiteral("src"), name);
    m_xml.writeAttribute(Office, QStringLiteral("title"), QStringLiteral("Picture %1").arg(number));
    m_xml.writeEndElement(); // shape
    m_xml.writeEndElement(); // pict
}

void WordMLDocument::writeSection()
{
    const QSizeF paper = m_documentAttributes.value(PaperSizeDocumentAttribute).toSizeF();
    // Keeps a margin that is not given apart from one of 0, which is a real value. Negative
    // margins become 0.
    const auto margin = [&](const QString& name) {
        const QVariant value = m_documentAttributes.value(name);
        return value.isValid() ? std::optional<int>(std::max(0, wordtext::twips(value.toDouble()))) : std::nullopt;
    };
    const std::optional<int> left = margin(LeftMarginDocumentAttribute), right = margin(RightMarginDocumentAttribute),
                             top = margin(TopMarginDocumentAttribute), bottom = margin(BottomMarginDocumentAttribute);
    const bool hasPaper = paper.isValid() && paper.width() > 0 && paper.height() > 0;
    // With neither a usable paper size nor a margin, no section is written and Word's own page
    // setup applies.
    if (!hasPaper && !left && !right && !top && !bottom)
        return;
    m_xml.writeStartElement(WordML, QStringLiteral("sectPr"));
    if (hasPaper) {
        m_xml.writeEmptyElement(WordML, QStringLiteral("pgSz"));
        // A paper of 612 by 792 points gives 12240 by 15840.
        number(QStringLiteral("w"), wordtext::twips(paper.width()));
        number(QStringLiteral("h"), wordtext::twips(paper.height()));
    }
    if (left || right || top || bottom) {
        m_xml.writeEmptyElement(WordML, QStringLiteral("pgMar"));
        // Once one margin is given, the missing ones are filled in with 1440 twips, which is 72
        // points or one inch.
        number(QStringLiteral("top"), top.value_or(1440));
        number(QStringLiteral("right"), right.value_or(1440));
        number(QStringLiteral("bottom"), bottom.value_or(1440));
        number(QStringLiteral("left"), left.value_or(1440));
        for (const char* edge : {"header", "footer", "gutter"})
            number(QString::fromLatin1(edge), 0);
    }
    m_xml.writeEndElement();
}

} // namespace

QByteArray WordMLWriter::write(const AttributedString& text, const QVariantMap& documentAttributes)
{
    WordMLDocument document(text, documentAttributes);
    return document.write();
}

} // namespace platform
