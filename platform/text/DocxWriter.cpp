/*
 * Builds a Word 2007 package in memory: XML parts and pictures packed into a zip archive.
 * DocumentWriter streams the main part from the paragraphs and runs that wordtext makes of the
 * text, and on the way collects the relationships, picture data and picture extensions it comes
 * across. The relationship and content type parts are made from those collections, so documentXml
 * must run before them. ZipBuilder then takes the finished parts, remembers the first failure, and
 * hands back the archive's bytes or the reason there are none.
 */
#include "platform/text/DocxWriter.h"

#include "platform/text/TextAttributes.h"
#include "platform/text/WordText.h"

#include <QSizeF>
#include <QXmlStreamWriter>

#include <zip.h>

#include <cmath>
#include <list>
#include <memory>

namespace platform {

namespace {

// Namespace names are compared as plain strings by readers, so they must stay exactly as they are.
// The XML writer looks up the declared prefix from them.
const QString W = QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
const QString R = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString WP = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing");
const QString A = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
const QString PIC = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/picture");
const QString PackageRelationships = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
// Ends in a slash because the kind of relationship, such as image or hyperlink, is appended to it.
const QString RelationshipType = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// There are 914400 EMU in an inch and 72 points in an inch, and 914400 / 72 = 12700.
constexpr double EmuPerPoint = 12700.0;

Error writeFailed(const QString& reason)
{
    return Error::make(TextErrorDomain, TextWriteFailedError, QStringLiteral("The Word document could not be made."), reason);
}

struct Relationship {
    QString id;
    QString type;
    QString target;
    // True when the target is an address outside the package, false when it is the path of a part
    // inside it.
    bool external = false;
};

// Good for one document: documentXml adds to the members and does not reset them, so it is to be
// called once, before the other getters.
class DocumentWriter {
public:
    DocumentWriter(const AttributedString& text, const QVariantMap& documentAttributes)
        : m_text(text)
        , m_documentAttributes(documentAttributes)
        , m_xml(&m_document)
    {
    }

    QByteArray documentXml();
    QByteArray relationshipsXml() const;
    QByteArray contentTypesXml() const;
    const std::vector<std::pair<QString, QByteArray>>& media() const { return m_media; }

private:
    QString addRelationship(const QString& type, const QString& target, bool external);
    void writeParagraphProperties(const ParagraphStyle& style, const std::optional<wordtext::RunProperties>& mark);
    void writeRunProperties(const wordtext::RunProperties& properties, bool isLink);
    void writeRun(const wordtext::Run& run);
    void writeText(const QString& text);
    void writePicture(const wordtext::Picture& picture);
    void writeSection();
    // An on/off property without a value counts as on, so the bare element is enough.
    void flag(const QString& name) { m_xml.writeEmptyElement(W, name); }
    void value(const QString& name, const QString& value)
    {
        // An empty element stays open for attributes until the next thing is written, so the
        // attribute must follow at once. The same holds wherever writeEmptyElement is used below.
        m_xml.writeEmptyElement(W, name);
        m_xml.writeAttribute(W, QStringLiteral("val"), value);
    }

    // These two are references, so the text and the map must outlive the writer.
    const AttributedString& m_text;
    const QVariantMap& m_documentAttributes;
    // Declared before m_xml, which is given its address in the constructor and writes into it.
    QByteArray m_document;
    QXmlStreamWriter m_xml;
    std::vector<Relationship> m_relationships;
    // Pairs of the full path in the package and the picture's bytes, in the order the pictures
    // appear.
    std::vector<std::pair<QString, QByteArray>> m_media;
    // Holds each extension once, since the content types may have just one default for an
    // extension.
    QStringList m_mediaExtensions;
    int m_pictureId = 0;
};

QString DocumentWriter::addRelationship(const QString& type, const QString& target, bool external)
{
    // Ids count up from rId1 in order of adding. The same id goes into the document and into
    // relationshipsXml, so entries must not be removed or reordered afterwards.
    const QString id = QStringLiteral("rId%1").arg(m_relationships.size() + 1);
    m_relationships.push_back({id, RelationshipType + type, target, external});
    return id;
}

QByteArray DocumentWriter::documentXml()
{
    // The main part doesn't mention this id; a reader finds the styles through the relationship's
    // type. Being first, it takes rId1, and the first link or picture gets rId2.
    addRelationship(QStringLiteral("styles"), QStringLiteral("styles.xml"), false);

    m_xml.writeStartDocument(QStringLiteral("1.0"), true);
    // Namespaces written before the first element are declared on that element, here the root, so
    // the prefixes hold for the whole part.
    m_xml.writeNamespace(W, QStringLiteral("w"));
    m_xml.writeNamespace(R, QStringLiteral("r"));
    m_xml.writeNamespace(WP, QStringLiteral("wp"));
    m_xml.writeNamespace(A, QStringLiteral("a"));
    m_xml.writeNamespace(PIC, QStringLiteral("pic"));
    m_xml.writeStartElement(W, QStringLiteral("document"));
    const QColor background = m_documentAttributes.value(BackgroundColorDocumentAttribute).value<QColor>();
    // White is the look of a page without this element, so it is left out.
    if (background.isValid() && background != QColor(Qt::white)) {
        m_xml.writeEmptyElement(W, QStringLiteral("background"));
        m_xml.writeAttribute(W, QStringLiteral("color"), wordtext::hexColor(background));
    }
    m_xml.writeStartElement(W, QStringLiteral("body"));
    for (const wordtext::Paragraph& paragraph : wordtext::paragraphs(m_text)) {
        m_xml.writeStartElement(W, QStringLiteral("p"));
        // A paragraph may have a mark without a style; the default style then stands in, so that
        // the mark's properties still have a place to go.
        if (paragraph.style || paragraph.mark)
            writeParagraphProperties(paragraph.style.value_or(ParagraphStyle()), paragraph.mark);
        // Neighbouring runs with the same link share one hyperlink element. For runs linked to X,
        // X and nothing, it opens before the first, holds two runs, and closes before the third.
        QUrl openLink;
        for (const wordtext::Run& run : paragraph.runs) {
            if (openLink.isValid() && run.link != openLink) {
                m_xml.writeEndElement(); // hyperlink
                openLink = QUrl();
            }
            if (!openLink.isValid() && run.link.isValid() && !run.link.isEmpty()) {
                openLink = run.link;
                m_xml.writeStartElement(W, QStringLiteral("hyperlink"));
                // Each opening adds a relationship of its own, even for an address used before,
                // for example in the paragraph above.
                m_xml.writeAttribute(R, QStringLiteral("id"),
                                     addRelationship(QStringLiteral("hyperlink"), QString::fromUtf8(run.link.toEncoded()), true));
            }
            writeRun(run);
        }
        // The element lies inside the paragraph, so a link still open after the last run must be
        // closed before the paragraph is.
        if (openLink.isValid())
            m_xml.writeEndElement(); // hyperlink
        m_xml.writeEndElement(); // p
    }
    writeSection();
    m_xml.writeEndElement(); // body
    m_xml.writeEndElement(); // document
    m_xml.writeEndDocument();
    return m_document;
}

// The children come in the order the format's schema fixes: tabs, bidi, spacing, ind, jc, rPr. A
// new property has to go in at its place in that order.
void DocumentWriter::writeParagraphProperties(const ParagraphStyle& style, const std::optional<wordtext::RunProperties>& mark)
{
    m_xml.writeStartElement(W, QStringLiteral("pPr"));
    const QList<ParagraphStyle::TabStop> defaults = ParagraphStyle::defaultTabStops();
    if (!style.tabStops.isEmpty() && style.tabStops != defaults) {
        m_xml.writeStartElement(W, QStringLiteral("tabs"));
        for (const ParagraphStyle::TabStop& stop : style.tabStops) {
            m_xml.writeEmptyElement(W, QStringLiteral("tab"));
            // Whatever is not right, center or decimal is written as a left tab.
            const QString kind = stop.alignment == ParagraphStyle::Right    ? QStringLiteral("right")
                                 : stop.alignment == ParagraphStyle::Center ? QStringLiteral("center")
                                 : stop.alignment == DecimalTabAlignment    ? QStringLiteral("decimal")
                                                                            : QStringLiteral("left");
            m_xml.writeAttribute(W, QStringLiteral("val"), kind);
            m_xml.writeAttribute(W, QStringLiteral("pos"), QString::number(wordtext::twips(stop.location)));
        }
        m_xml.writeEndElement();
    }
    if (style.baseWritingDirection == ParagraphStyle::RightToLeft)
        flag(QStringLiteral("bidi"));
    // An infinite or NaN multiple counts as not set. Together with the cap of 100 below, this
    // keeps lround within range.
    const double lineMultiple = std::isfinite(style.lineHeightMultiple) ? style.lineHeightMultiple : 0;
    if (style.paragraphSpacingBefore > 0 || style.paragraphSpacing > 0 || lineMultiple > 0) {
        m_xml.writeEmptyElement(W, QStringLiteral("spacing"));
        if (style.paragraphSpacingBefore > 0)
            m_xml.writeAttribute(W, QStringLiteral("before"), QString::number(wordtext::twips(style.paragraphSpacingBefore)));
        if (style.paragraphSpacing > 0)
            m_xml.writeAttribute(W, QStringLiteral("after"), QString::number(wordtext::twips(style.paragraphSpacing)));
        if (lineMultiple > 0) {
            // With the rule auto, the line value counts 240ths of a line: a multiple of 1.5 gives
            // 360, and the cap of 100 gives 24000.
            m_xml.writeAttribute(W, QStringLiteral("line"), QString::number(std::lround(std::min(lineMultiple, 100.0) * 240)));
            m_xml.writeAttribute(W, QStringLiteral("lineRule"), QStringLiteral("auto"));
        }
    }
    const int left = wordtext::twips(style.headIndent);
    // Word counts the first line from the left indent, not from the margin. A head indent of 36
    // points and a first line at 18 give left 720 and first -360, written as hanging 360; 0 and 36
    // give firstLine 720.
    const int first = wordtext::twips(style.firstLineHeadIndent) - left;
    // A tail indent of zero or less counts from the right margin; above zero it is a line width.
    const int right = style.tailIndent < 0 ? wordtext::twips(-style.tailIndent) : 0;
    if (left != 0 || first != 0 || right != 0) {
        m_xml.writeEmptyElement(W, QStringLiteral("ind"));
        if (left != 0)
            m_xml.writeAttribute(W, QStringLiteral("left"), QString::number(left));
        if (right != 0)
            m_xml.writeAttribute(W, QStringLiteral("right"), QString::number(right));
        if (first > 0)
            m_xml.writeAttribute(W, QStringLiteral("firstLine"), QString::number(first));
        else if (first < 0)
            m_xml.writeAttribute(W, QStringLiteral("hanging"), QString::number(-first));
    }
    const QString jc = wordtext::alignment(style);
    if (!jc.isEmpty())
        value(QStringLiteral("jc"), jc);
    // Properties inside pPr describe the paragraph mark itself, not the text. The mark is not part
    // of a link, hence false.
    if (mark)
        writeRunProperties(*mark, false);
    m_xml.writeEndElement();
}

// As with the paragraph properties, the order of the children is fixed by the schema, from rFonts
// to vertAlign.
void DocumentWriter::writeRunProperties(const wordtext::RunProperties& properties, bool isLink)
{
    m_xml.writeStartElement(W, QStringLiteral("rPr"));
    m_xml.writeEmptyElement(W, QStringLiteral("rFonts"));
    // Word picks a font slot by script. Naming the family in all four keeps complex and East Asian
    // text in the same font.
    for (const char* slot : {"ascii", "hAnsi", "cs", "eastAsia"})
        m_xml.writeAttribute(W, QString::fromLatin1(slot), properties.fontFamily);
    if (properties.bold)
        flag(QStringLiteral("b"));
    if (properties.italic)
        flag(QStringLiteral("i"));
    if (properties.strike)
        flag(QStringLiteral("strike"));
    if (properties.doubleStrike)
        flag(QStringLiteral("dstrike"));
    // A colour set in the text wins over the link blue, which is used when the text gives none.
    if (properties.color.isValid())
        value(QStringLiteral("color"), wordtext::hexColor(properties.color));
    else if (isLink)
        value(QStringLiteral("color"), QStringLiteral("0000FF"));
    if (properties.position != 0)
        value(QStringLiteral("position"), QString::number(properties.position));
    // Sizes are in half points, so 12 points is 24. The second element covers complex scripts,
    // which would otherwise keep their own size.
    value(QStringLiteral("sz"), QString::number(properties.halfPoints));
    value(QStringLiteral("szCs"), QString::number(properties.halfPoints));
    if (!properties.underline.isEmpty())
        value(QStringLiteral("u"), properties.underline);
    if (properties.background.isValid()) {
        m_xml.writeEmptyElement(W, QStringLiteral("shd"));
        // The pattern clear draws nothing over the shading, so the fill colour is what shows.
        m_xml.writeAttribute(W, QStringLiteral("val"), QStringLiteral("clear"));
        m_xml.writeAttribute(W, QStringLiteral("color"), QStringLiteral("auto"));
        m_xml.writeAttribute(W, QStringLiteral("fill"), wordtext::hexColor(properties.background));
    }
    if (!properties.verticalAlign.isEmpty())
        value(QStringLiteral("vertAlign"), properties.verticalAlign);
    m_xml.writeEndElement();
}

void DocumentWriter::writeRun(const wordtext::Run& run)
{
    m_xml.writeStartElement(W, QStringLiteral("r"));
    // The same test as for opening a hyperlink in documentXml; the two must agree, or blue text
    // would appear without a link.
    writeRunProperties(run.properties, run.link.isValid() && !run.link.isEmpty());
    // A run is written as a picture or as text: when it has a picture, its text is not written.
    if (run.picture)
        writePicture(*run.picture);
    else
        writeText(run.text);
    m_xml.writeEndElement();
}

void DocumentWriter::writeText(const QString& text)
{
    qsizetype from = 0;
    // Writes the plain text gathered since the last special character, then steps over the
    // character at to. For a, tab, b, the tab at 1 writes a and moves from to 2, and the last call
    // writes b. Two tabs in a row have nothing between them, so no empty text element is made.
    const auto flush = [&](qsizetype to) {
        if (to > from) {
            m_xml.writeStartElement(W, QStringLiteral("t"));
            // Without this, readers may drop spaces at either end of the piece, which would glue
            // words together where runs meet.
            m_xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
            m_xml.writeCharacters(text.mid(from, to - from));
            m_xml.writeEndElement();
        }
        from = to + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\t')) {
            flush(i);
            flag(QStringLiteral("tab"));
        } else if (c == QChar(0x2028)) {
            // U+2028 breaks the line but stays in the paragraph, and a br without a type does the
            // same.
            flush(i);
            flag(QStringLiteral("br"));
        } else if (c == QLatin1Char('\f')) {
            flush(i);
            // A form feed becomes a page break, which in this format is a br of type page inside a
            // run.
            m_xml.writeEmptyElement(W, QStringLiteral("br"));
            m_xml.writeAttribute(W, QStringLiteral("type"), QStringLiteral("page"));
        }
    }
    flush(text.size());
}

void DocumentWriter::writePicture(const wordtext::Picture& picture)
{
    // The number comes from the count of pictures so far, which keeps the names apart: image1.png,
    // then image2.jpeg. A picture that occurs twice is stored twice.
    const int number = int(m_media.size()) + 1;
    const QString name = QStringLiteral("image%1.%2").arg(number).arg(picture.extension);
    m_media.emplace_back(QStringLiteral("word/media/") + name, picture.data);
    if (!m_mediaExtensions.contains(picture.extension))
        m_mediaExtensions.append(picture.extension);
    // Targets are relative to the folder of the main part, word/, so this one lacks the prefix
    // that the path in m_media has.
    const QString id = addRelationship(QStringLiteral("image"), QStringLiteral("media/") + name, false);
    // A side shorter than a point is raised to one, so a picture with no size still gets a valid
    // extent. A picture of 100 by 50 points gives 1270000 by 635000.
    const QString cx = QString::number(std::llround(std::max(1.0, picture.sizeInPoints.width()) * EmuPerPoint));
    const QString cy = QString::number(std::llround(std::max(1.0, picture.sizeInPoints.height()) * EmuPerPoint));
    const QString pictureId = QString::number(++m_pictureId);

    m_xml.writeStartElement(W, QStringLiteral("drawing"));
    // An inline picture sits in the line like a character and moves with the text.
    m_xml.writeStartElement(WP, QStringLiteral("inline"));
    m_xml.writeEmptyElement(WP, QStringLiteral("extent"));
    // Attributes of the drawing elements have no namespace, unlike those of the w elements; the
    // embed attribute below is the exception.
    m_xml.writeAttribute(QStringLiteral("cx"), cx);
    m_xml.writeAttribute(QStringLiteral("cy"), cy);
    m_xml.writeEmptyElement(WP, QStringLiteral("docPr"));
    m_xml.writeAttribute(QStringLiteral("id"), pictureId);
    m_xml.writeAttribute(QStringLiteral("name"), QStringLiteral("Picture %1").arg(pictureId));
    m_xml.writeStartElement(A, QStringLiteral("graphic"));
    m_xml.writeStartElement(A, QStringLiteral("graphicData"));
    // The uri says what kind of graphic follows, and must be the namespace of the pic element
    // inside.
    m_xml.writeAttribute(QStringLiteral("uri"), PIC);
    m_xml.writeStartElement(PIC, QStringLiteral("pic"));
    m_xml.writeStartElement(PIC, QStringLiteral("nvPicPr"));
    m_xml.writeEmptyElement(PIC, QStringLiteral("cNvPr"));
    m_xml.writeAttribute(QStringLiteral("id"), pictureId);
    m_xml.writeAttribute(QStringLiteral("name"), name);
    m_xml.writeEmptyElement(PIC, QStringLiteral("cNvPicPr"));
    m_xml.writeEndElement(); // nvPicPr
    m_xml.writeStartElement(PIC, QStringLiteral("blipFill"));
    m_xml.writeEmptyElement(A, QStringLiteral("blip"));
    // Ties the drawing to its data: this id leads through the relationships part to the file under
    // word/media.
    m_xml.writeAttribute(R, QStringLiteral("embed"), id);
    // Stretches the picture over its whole frame, so the extent alone decides the size shown.
    m_xml.writeStartElement(A, QStringLiteral("stretch"));
    m_xml.writeEmptyElement(A, QStringLiteral("fillRect"));
    m_xml.writeEndElement(); // stretch
    m_xml.writeEndElement(); // blipFill
    m_xml.writeStartElement(PIC, QStringLiteral("spPr"));
    m_xml.writeStartElement(A, QStringLiteral("xfrm"));
    m_xml.writeEmptyElement(A, QStringLiteral("off"));
    m_xml.writeAttribute(QStringLiteral("x"), QStringLiteral("0"));
    m_xml.writeAttribute(QStringLiteral("y"), QStringLiteral("0"));
    m_xml.writeEmptyElement(A, QStringLiteral("ext"));
    // The same numbers as in the extent above; the two are to be kept equal.
    m_xml.writeAttribute(QStringLiteral("cx"), cx);
    m_xml.writeAttribute(QStringLiteral("cy"), cy);
    m_xml.writeEndElement(); // xfrm
    m_xml.writeStartElement(A, QStringLiteral("prstGeom"));
    m_xml.writeAttribute(QStringLiteral("prst"), QStringLiteral("rect"));
    m_xml.writeEmptyElement(A, QStringLiteral("avLst"));
    m_xml.writeEndElement(); // prstGeom
    m_xml.writeEndElement(); // spPr
    m_xml.writeEndElement(); // pic
    m_xml.writeEndElement(); // graphicData
    m_xml.writeEndElement(); // graphic
    m_xml.writeEndElement(); // inline
    m_xml.writeEndElement(); // drawing
}

// Writes the page size and margins as the last child of the body, where the format expects the
// last section's properties. When neither is given there is no such element, and the reader's own
// page setup applies.
void DocumentWriter::writeSection()
{
    const QSizeF paper = m_documentAttributes.value(PaperSizeDocumentAttribute).toSizeF();
    const auto margin = [&](const QString& name) {
        const QVariant value = m_documentAttributes.value(name);
        // No value and a value of zero are different things: a margin of 0 is written as 0, one
        // not given stays empty. Negative margins are raised to 0.
        return value.isValid() ? std::optional<int>(std::max(0, wordtext::twips(value.toDouble()))) : std::nullopt;
    };
    const std::optional<int> left = margin(LeftMarginDocumentAttribute), right = margin(RightMarginDocumentAttribute),
                             top = margin(TopMarginDocumentAttribute), bottom = margin(BottomMarginDocumentAttribute);
    // A paper size counts only when both sides are above zero.
    const bool hasPaper = paper.isValid() && paper.width() > 0 && paper.height() > 0;
    if (!hasPaper && !left && !right && !top && !bottom)
        return;
    m_xml.writeStartElement(W, QStringLiteral("sectPr"));
    if (hasPaper) {
        m_xml.writeEmptyElement(W, QStringLiteral("pgSz"));
        m_xml.writeAttribute(W, QStringLiteral("w"), QString::number(wordtext::twips(paper.width())));
        m_xml.writeAttribute(W, QStringLiteral("h"), QString::number(wordtext::twips(paper.height())));
    }
    if (left || right || top || bottom) {
        // Word wants all four; the ones not given keep its usual inch.
        m_xml.writeEmptyElement(W, QStringLiteral("pgMar"));
        // With just a left margin of 36 points, left is 720 and the other three are 1440.
        m_xml.writeAttribute(W, QStringLiteral("top"), QString::number(top.value_or(1440)));
        m_xml.writeAttribute(W, QStringLiteral("right"), QString::number(right.value_or(1440)));
        m_xml.writeAttribute(W, QStringLiteral("bottom"), QString::number(bottom.value_or(1440)));
        m_xml.writeAttribute(W, QStringLiteral("left"), QString::number(left.value_or(1440)));
        // These three are required by the format along with the margins, though the text has no
        // values for them.
        for (const char* edge : {"header", "footer", "gutter"})
            m_xml.writeAttribute(W, QString::fromLatin1(edge), QStringLiteral("0"));
    }
    m_xml.writeEndElement();
}

QByteArray DocumentWriter::relationshipsXml() const
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    // A default namespace, so the elements are written without a prefix.
    xml.writeDefaultNamespace(PackageRelationships);
    xml.writeStartElement(PackageRelationships, QStringLiteral("Relationships"));
    for (const Relationship& relationship : m_relationships) {
        xml.writeEmptyElement(PackageRelationships, QStringLiteral("Relationship"));
        xml.writeAttribute(QStringLiteral("Id"), relationship.id);
        xml.writeAttribute(QStringLiteral("Type"), relationship.type);
        xml.writeAttribute(QStringLiteral("Target"), relationship.target);
        // Without this mode the address of a link would be taken for the path of a part in the
        // package.
        if (relationship.external)
            xml.writeAttribute(QStringLiteral("TargetMode"), QStringLiteral("External"));
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

// Gives the type of each part, by extension or by path. The picture extensions are known only
// after documentXml has run.
QByteArray DocumentWriter::contentTypesXml() const
{
    const QString types = QStringLiteral("http://schemas.openxmlformats.org/package/2006/content-types");
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeDefaultNamespace(types);
    xml.writeStartElement(types, QStringLiteral("Types"));
    const auto addDefault = [&](const QString& extension, const QString& contentType) {
        xml.writeEmptyElement(types, QStringLiteral("Default"));
        xml.writeAttribute(QStringLiteral("Extension"), extension);
        xml.writeAttribute(QStringLiteral("ContentType"), contentType);
    };
    addDefault(QStringLiteral("rels"), QStringLiteral("application/vnd.openxmlformats-package.relationships+xml"));
    addDefault(QStringLiteral("xml"), QStringLiteral("application/xml"));
    // The extension doubles as the second half of the type, png giving image/png. An extension in
    // wordtext::Picture therefore has to be a valid image subtype, as jpeg is.
    for (const QString& extension : m_mediaExtensions)
        addDefault(extension, QStringLiteral("image/") + extension);
    const auto addOverride = [&](const QString& part, const QString& contentType) {
        xml.writeEmptyElement(types, QStringLiteral("Override"));
        xml.writeAttribute(QStringLiteral("PartName"), part);
        xml.writeAttribute(QStringLiteral("ContentType"), contentType);
    };
    // By extension these two parts would be plain XML; the override says which one is the document
    // and which one the styles. Paths here start with a slash, unlike the names in the archive.
    addOverride(QStringLiteral("/word/document.xml"),
                QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"));
    addOverride(QStringLiteral("/word/styles.xml"),
                QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"));
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

// The entry point of the package: a reader starts here and is led to the main part. The ids are
// counted per relationships part, so this rId1 doesn't clash with the one in the document's own.
QByteArray packageRelationshipsXml()
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeDefaultNamespace(PackageRelationships);
    xml.writeStartElement(PackageRelationships, QStringLiteral("Relationships"));
    xml.writeEmptyElement(PackageRelationships, QStringLiteral("Relationship"));
    xml.writeAttribute(QStringLiteral("Id"), QStringLiteral("rId1"));
    xml.writeAttribute(QStringLiteral("Type"), RelationshipType + QStringLiteral("officeDocument"));
    xml.writeAttribute(QStringLiteral("Target"), QStringLiteral("word/document.xml"));
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

QByteArray stylesXml()
{
    QByteArray data;
    QXmlStreamWriter xml(&data);
    xml.writeStartDocument(QStringLiteral("1.0"), true);
    xml.writeNamespace(W, QStringLiteral("w"));
    xml.writeStartElement(W, QStringLiteral("styles"));
    xml.writeStartElement(W, QStringLiteral("docDefaults"));
    xml.writeStartElement(W, QStringLiteral("pPrDefault"));
    xml.writeStartElement(W, QStringLiteral("pPr"));
    // Paragraphs are as tall as their lines and no taller, as in the text they come from.
    xml.writeEmptyElement(W, QStringLiteral("spacing"));
    xml.writeAttribute(W, QStringLiteral("before"), QStringLiteral("0"));
    xml.writeAttribute(W, QStringLiteral("after"), QStringLiteral("0"));
    // In 240ths of a line, so this is single spacing.
    xml.writeAttribute(W, QStringLiteral("line"), QStringLiteral("240"));
    xml.writeAttribute(W, QStringLiteral("lineRule"), QStringLiteral("auto"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeStartElement(W, QStringLiteral("style"));
    xml.writeAttribute(W, QStringLiteral("type"), QStringLiteral("paragraph"));
    // The default style applies to paragraphs that name no style, and the paragraphs written above
    // name none.
    xml.writeAttribute(W, QStringLiteral("default"), QStringLiteral("1"));
    xml.writeAttribute(W, QStringLiteral("styleId"), QStringLiteral("Normal"));
    xml.writeEmptyElement(W, QStringLiteral("name"));
    xml.writeAttribute(W, QStringLiteral("val"), QStringLiteral("Normal"));
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return data;
}

// A zip archive built in memory. Entry data must stay alive until the archive is closed.
class ZipBuilder {
public:
    ZipBuilder()
    {
        zip_error_t error;
        zip_error_init(&error);
        m_source = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (m_source) {
            // Opening hands one reference to the archive, which gives it up when it is closed. The
            // extra one kept here keeps the buffer alive, so finish can read the bytes afterwards.
            zip_source_keep(m_source);
            m_archive = zip_open_from_source(m_source, ZIP_TRUNCATE, &error);
        }
        if (!m_archive) {
            // The text is copied before zip_error_fini, which releases what the error holds. From
            // here on add does nothing, and finish reports this failure.
            m_failure = QString::fromUtf8(zip_error_strerror(&error));
            // The archive did not take the reference kept for it.
            if (m_source)
                zip_source_free(m_source);
        }
        zip_error_fini(&error);
    }
    ~ZipBuilder()
    {
        // An archive still here was not closed, because finish was not called or did not succeed.
        // It is dropped without writing, while m_data is still alive.
        if (m_archive)
            zip_discard(m_archive);
        if (m_source)
            zip_source_free(m_source);
    }
    // A copy would hold the same handles and release them a second time.
    ZipBuilder(const ZipBuilder&) = delete;
    ZipBuilder& operator=(const ZipBuilder&) = delete;

    void add(const QString& name, QByteArray data, bool compress = true)
    {
        if (!m_archive)
            return;
        // libzip does not copy the bytes and reads them only in zip_close; the final 0 below tells
        // it not to free them either. The list keeps its elements in place as it grows, so kept
        // stays good.
        m_data.push_back(std::move(data));
        const QByteArray& kept = m_data.back();
        zip_source_t* source = zip_source_buffer(m_archive, kept.constData(), zip_uint64_t(kept.size()), 0);
        const zip_int64_t index = source ? zip_file_add(m_archive, name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            // The archive takes over the source only when adding succeeds, so after a failure it
            // is still ours to release.
            if (source)
                zip_source_free(source);
            fail();
            return;
        }
        // For data such as pictures, which is usually compressed already and would gain little
        // from a second pass.
        if (!compress)
            zip_set_file_compression(m_archive, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }

    std::optional<QByteArray> finish(QString* failure)
    {
        if (m_archive && m_failure.isEmpty()) {
            // The parts are compressed and written into m_source here, not in add. After a failed
            // close the archive still exists, so the pointer is kept for the destructor to
            // discard.
            if (zip_close(m_archive) != 0)
                fail();
            else
                m_archive = nullptr;
        }
        if (!m_failure.isEmpty()) {
            *failure = m_failure;
            return std::nullopt;
        }
        QByteArray result;
        if (zip_source_open(m_source) != 0) {
            *failure = QString::fromUtf8(zip_error_strerror(zip_source_error(m_source)));
            return std::nullopt;
        }
        char buffer[65536];
        zip_int64_t count;
        // Reading ends at 0 for the end of the data or below 0 for an error. The two are told
        // apart after the loop, once the source is closed, so half an archive isn't returned.
        while ((count = zip_source_read(m_source, buffer, sizeof buffer)) > 0)
            result.append(buffer, qsizetype(count));
        zip_source_close(m_source);
        if (count < 0) {
            *failure = QString::fromUtf8(zip_error_strerror(zip_source_error(m_source)));
            return std::nullopt;
        }
        return result;
    }

private:
    void fail()
    {
        // The first failure is kept, since later ones may merely follow from it.
        if (m_failure.isEmpty())
            m_failure = QString::fromUtf8(zip_error_strerror(zip_get_error(m_archive)));
    }

    zip_source_t* m_source = nullptr;
    zip_t* m_archive = nullptr;
    std::list<QByteArray> m_data;
    QString m_failure;
};

} // namespace

QByteArray DocxWriter::write(const AttributedString& text, const QVariantMap& documentAttributes, Error* error)
{
    DocumentWriter document(text, documentAttributes);
    // Made first though it is stored third: the content types, relationships and pictures added
    // below are gathered during this call.
    QByteArray documentXml = document.documentXml();
    ZipBuilder zip;
    zip.add(QStringLiteral("[Content_Types].xml"), document.contentTypesXml());
    zip.add(QStringLiteral("_rels/.rels"), packageRelationshipsXml());
    zip.add(QStringLiteral("word/document.xml"), std::move(documentXml));
    zip.add(QStringLiteral("word/styles.xml"), stylesXml());
    zip.add(QStringLiteral("word/_rels/document.xml.rels"), document.relationshipsXml());
    for (const auto& [name, data] : document.media())
        zip.add(name, data, false);
    QString failure;
    std::optional<QByteArray> data = zip.finish(&failure);
    if (!data) {
        // On failure the result is empty and the reason is in error, which is what DocWriter looks
        // at.
        setError(error, writeFailed(failure));
        return {};
    }
    return *data;
}

} // namespace platform
