/*
 * Turns an attributed string and its document attributes into RTF bytes in two stages. The body is
 * written first, run by run, and registers the fonts and colours it meets; the prolog, both tables
 * and the document settings are then built and put in front of it. Two pieces of shared state
 * carry the work: the character format in force at the end of the body, so that only differences
 * are written, and a flag saying that a control word still needs a space before plain text. Code
 * that appends to the body directly must keep both right.
 */
#include "platform/text/RtfWriter.h"

#include "platform/data/ParagraphStyle.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextDecoder.h"
#include "platform/text/TextFont.h"

#include <QColor>
#include <QFileInfo>
#include <QSizeF>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// Character state as RTF control words express it, so two runs can be compared field by field.
// Apart from font and size, which write() replaces with -1, the defaults equal the state a reader
// starts in, so unformatted text needs no words for them.
struct CharFormat {
    int font = 0;
    // Half points: 24 is 12 points.
    int fontSize = 24;
    bool bold = false;
    bool italic = false;
    int underline = 0;
    int strikethrough = 0;
    int superscript = 0;
    int baselineOffset = 0;
    // Colour table index; 0 means no colour was given, and real colours start at 1.
    int foreground = 0;
    int background = 0;
};

// Converts points to twentieths of a point: 72 points give 1440.
int twips(double points)
{
    // Lengths from outside can be anything; beyond a billion twips nothing is laid out anyway.
    const double value = points * 20.0;
    // Only NaN differs from itself. It has to go before the clamp, which would pass it on to
    // lround, where it has no defined result.
    if (!(value == value))
        return 0;
    // Clamping before rounding keeps the result inside a 32-bit int.
    return int(std::lround(std::clamp(value, -1.0e9, 1.0e9)));
}

// Indents the text system can lay out (22 inches either way), so that their sums stay in range.
int indentTwips(double points)
{
    // 22 inches * 72 points * 20 = 31680. With both indents in this range, the difference written
    // for the first line is at most 63360 either way.
    return std::clamp(twips(points), -31680, 31680);
}

// A link attribute may hold a QUrl or text. A value without usable text gives an empty URL, which
// writeBody takes as no link.
QUrl linkUrl(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QUrl>())
        return value.toUrl();
    return QUrl(value.toString(), QUrl::TolerantMode);
}

// Holds the state of one document while it is written. The inputs are kept as references, so they
// must outlive the writer.
class Writer {
public:
    Writer(const AttributedString& text, const QVariantMap& documentAttributes,
           const RtfWriter::AttachmentNamer& namer)
        : m_text(text)
        , m_documentAttributes(documentAttributes)
        , m_namer(namer)
    {
    }

    QByteArray write();

private:
    int fontIndex(const QString& family);
    int colorIndex(const QVariant& value);
    CharFormat formatOf(const QVariantMap& attributes);
    void word(const char* control, int parameter);
    void word(const char* control);
    void changeFormat(const CharFormat& format);
    void writeParagraphStyle(const ParagraphStyle& style);
    void writeText(const QString& text, qsizetype from, qsizetype to);
    void writeUnicode(char16_t unit);
    void writePicture(const TextAttachment& attachment);
    void writeEscapedInstruction(const QString& text);
    void writeBody();

    const AttributedString& m_text;
    const QVariantMap& m_documentAttributes;
    const RtfWriter::AttachmentNamer& m_namer;
    // Everything after the header. It is complete before the tables are written, because it
    // decides what they contain.
    QByteArray m_body;
    // True while m_body ends in a control word that plain text would run into. The space is
    // written only once such text follows, since a backslash or brace ends the word by itself and
    // a needless space would show up as text.
    bool m_needsDelimiter = false;
    // The position in this list is the N of \fN. Entries may only be appended, as the body already
    // contains earlier numbers.
    QStringList m_fonts;
    // Entry i is colour i + 1 in the body, because entry 0 of the written table is the empty one.
    std::vector<QColor> m_colors;
    // The format a reader would have at the end of m_body. When a group closes, the reader falls
    // back to the format before it, so this must be set back too.
    CharFormat m_current;
};

// Finds or adds the family and returns its table index. An empty name stands for the default
// family.
int Writer::fontIndex(const QString& family)
{
    QString name = family.isEmpty() ? TextFont::DefaultFamily : family;
    // A semicolon ends an entry in the font table, so one inside a name would cut it short.
    name.remove(QLatin1Char(';'));
    qsizetype index = m_fonts.indexOf(name);
    if (index < 0) {
        m_fonts.append(name);
        index = m_fonts.size() - 1;
    }
    return int(index);
}

// Finds or adds the colour and returns its table index, or 0 for a missing or invalid value. The
// first colour registered gets 1.
int Writer::colorIndex(const QVariant& value)
{
    const QColor color = value.value<QColor>();
    if (!color.isValid())
        return 0;
    // Rebuilding from red, green and blue drops alpha and the colour model, so an HSV colour and
    // an RGB colour with the same components compare equal and share an entry.
    const QColor rgb = QColor(color.red(), color.green(), color.blue());
    for (size_t i = 0; i < m_colors.size(); ++i) {
        if (m_colors[i] == rgb)
            return int(i) + 1;
    }
    m_colors.push_back(rgb);
    return int(m_colors.size());
}

// Translates run attributes into RTF units. This also registers the font and colours, so it has to
// run for the text before the tables are written.
CharFormat Writer::formatOf(const QVariantMap& attributes)
{
    CharFormat format;
    TextFont font;
    font.family = TextFont::DefaultFamily;
    if (const std::optional<TextFont> given = TextFont::fromVariant(attributes.value(FontAttributeName)))
        font = *given;
    format.font = fontIndex(font.family);
    // Whole half points, from 1 to 1638 points: 10.5 points become 21, and a size of 0 becomes 2.
    format.fontSize = std::clamp(int(std::lround(font.pointSize * 2.0)), 2, 3276);
    format.bold = font.bold;
    format.italic = font.italic;
    format.underline = attributes.value(UnderlineStyleAttributeName).toInt();
    format.strikethrough = attributes.value(StrikethroughStyleAttributeName).toInt();
    format.superscript = attributes.value(SuperscriptAttributeName).toInt();
    format.baselineOffset = int(std::lround(attributes.value(BaselineOffsetAttributeName).toDouble() * 2.0));
    format.foreground = colorIndex(attributes.value(ForegroundColorAttributeName));
    format.background = colorIndex(attributes.value(BackgroundColorAttributeName));
    return format;
}

// Leaves the number open: a digit written straight after it would be read as part of it, so plain
// text has to honour m_needsDelimiter.
void Writer::word(const char* control, int parameter)
{
    m_body += '\\';
    m_body += control;
    m_body += QByteArray::number(parameter);
    m_needsDelimiter = true;
}

void Writer::word(const char* control)
{
    m_body += '\\';
    m_body += control;
    m_needsDelimiter = true;
}

// Writes only the words for fields that differ from m_current, then makes the new format current.
// Going from plain to bold writes \b, going back writes \b0, and an equal format writes nothing.
void Writer::changeFormat(const CharFormat& format)
{
    const CharFormat& old = m_current;
    if (format.font != old.font)
        word("f", format.font);
    if (format.fontSize != old.fontSize)
        word("fs", format.fontSize);
    if (format.bold != old.bold)
        format.bold ? word("b") : word("b", 0);
    if (format.italic != old.italic)
        format.italic ? word("i") : word("i", 0);
    if (format.underline != old.underline) {
        switch (format.underline) {
        case UnderlineStyleNone: word("ulnone"); break;
        case UnderlineStyleThick: word("ulth"); break;
        case UnderlineStyleDouble: word("uldb"); break;
        // Styles without a case of their own, such as combinations of flags, become a plain single
        // underline.
        default: word("ul"); break;
        }
    }
    if (format.strikethrough != old.strikethrough) {
        if (format.strikethrough == 0)
            word("strike", 0);
        else if (format.strikethrough == UnderlineStyleDouble)
            word("striked", 1);
        else
            word("strike");
    }
    // Only the sign survives: a superscript level of 2 is written like 1.
    if (format.superscript != old.superscript)
        format.superscript > 0 ? word("super") : format.superscript < 0 ? word("sub") : word("nosupersub");
    if (format.baselineOffset != old.baselineOffset)
        format.baselineOffset >= 0 ? word("up", format.baselineOffset) : word("dn", -format.baselineOffset);
    if (format.foreground != old.foreground)
        word("cf", format.foreground);
    if (format.background != old.background)
        word("cb", format.background);
    // Must stay last: old is a reference to m_current, so assigning earlier would hide the
    // remaining differences.
    m_current = format;
}

// Starts from \pard, which resets the paragraph properties, so the lines below need to write only
// what departs from the defaults. The words stay in force for following paragraphs until the next
// \pard.
void Writer::writeParagraphStyle(const ParagraphStyle& style)
{
    word("pard");
    // The default stops are implied by every paragraph that names none.
    if (style.tabStops != ParagraphStyle::defaultTabStops()) {
        for (const ParagraphStyle::TabStop& tab : style.tabStops) {
            // The kind of a stop comes before its \tx. Stops without a case here get no kind word
            // and read as left-aligned.
            switch (tab.alignment) {
            case ParagraphStyle::Right: word("tqr"); break;
            case ParagraphStyle::Center: word("tqc"); break;
            case DecimalTabAlignment: word("tqdec"); break;
            default: break;
            }
            word("tx", twips(tab.location));
        }
    }
    const int head = indentTwips(style.headIndent);
    const int first = indentTwips(style.firstLineHeadIndent);
    if (head != 0)
        word("li", head);
    // RTF counts the first line from the left indent, the style from the margin. A head indent of
    // 36 and a first line of 18 points give \li720\fi-360.
    if (first != head)
        word("fi", first - head);
    // Only a negative tail indent, a distance inwards from the right edge, is written, with its
    // sign turned. The second test drops values that round to zero twips.
    if (style.tailIndent < 0 && indentTwips(-style.tailIndent) != 0)
        word("ri", indentTwips(-style.tailIndent));
    switch (style.alignment) {
    case ParagraphStyle::Left: word("ql"); break;
    case ParagraphStyle::Right: word("qr"); break;
    case ParagraphStyle::Center: word("qc"); break;
    case ParagraphStyle::Justified: word("qj"); break;
    default: break;
    }
    // One rule wins, in this order: multiple, exact height, minimum height. With \slmult1 the
    // value counts 240ths of a line, so 1.5 gives \sl360.
    if (style.lineHeightMultiple > 0) {
        word("sl", int(std::lround(style.lineHeightMultiple * 240.0)));
        word("slmult", 1);
    } else if (style.minimumLineHeight > 0 && style.minimumLineHeight == style.maximumLineHeight) {
        // With \slmult0 a negative \sl means exactly this height and a positive one at least this
        // height, so 14 points exact give \sl-280.
        word("sl", -twips(style.minimumLineHeight));
        word("slmult", 0);
    } else if (style.minimumLineHeight > 0) {
        word("sl", twips(style.minimumLineHeight));
        word("slmult", 0);
    }
    if (style.lineSpacing != 0)
        word("slleading", twips(style.lineSpacing));
    if (style.paragraphSpacingBefore != 0)
        word("sb", twips(style.paragraphSpacingBefore));
    if (style.paragraphSpacing != 0)
        word("sa", twips(style.paragraphSpacing));
}

// Embeds the picture as hex digits. The kind comes from the file name's suffix, not from the
// contents.
void Writer::writePicture(const TextAttachment& attachment)
{
    const QString suffix = QFileInfo(attachment.fileName).suffix().toLower();
    const char* kind = nullptr;
    if (suffix == QLatin1String("png"))
        kind = "pngblip";
    else if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        kind = "jpegblip";
    else if (suffix == QLatin1String("emf"))
        kind = "emfblip";
    else if (suffix == QLatin1String("wmf"))
        kind = "wmetafile8";
    else if (suffix == QLatin1String("pict"))
        kind = "macpict";
    else if (suffix == QLatin1String("bmp"))
        kind = "dibitmap0";
    // An unknown suffix or empty contents write nothing, so the attachment leaves no trace in the
    // text.
    if (!kind || attachment.contents.isEmpty())
        return;
    m_body += "{\\pict";
    m_needsDelimiter = false;
    word(kind);
    if (attachment.displaySize.isValid() && !attachment.displaySize.isEmpty()) {
        word("picwgoal", twips(attachment.displaySize.width()));
        word("pichgoal", twips(attachment.displaySize.height()));
    }
    const QByteArray hex = attachment.contents.toHex();
    for (qsizetype i = 0; i < hex.size(); i += 128) {
        // Each line holds 128 digits, that is 64 bytes. The first line feed also ends the last
        // control word; without it, leading digits of the data would join the number of \pichgoal.
        m_body += '\n';
        m_body += hex.mid(i, 128);
    }
    m_body += "\n}";
    m_needsDelimiter = false;
}

void Writer::writeUnicode(char16_t unit)
{
    word("u", unit > 32767 ? int(unit) - 65536 : int(unit));
}

// Writes the units from 'from' up to but not including 'to', escaping what RTF would read as
// syntax. Line feeds have no case here; the plain text branch of writeBody turns them into \par
// itself.
void Writer::writeText(const QString& text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = text.at(i).unicode();
        switch (c) {
        case u'\\':
        case u'{':
        case u'}':
            m_body += '\\';
            m_body += char(c);
            // Control symbols such as \{ or \~ end with their one character. A space after them
            // would be text, so the flag is cleared.
            m_needsDelimiter = false;
            continue;
        case u'\t': word("tab"); continue;
        case u'\u2028': word("line"); continue;
        case u'\f': word("page"); continue;
        case u'\u00A0': m_body += "\\~"; m_needsDelimiter = false; continue;
        case u'\u00AD': m_body += "\\-"; m_needsDelimiter = false; continue;
        case u'\u2011': m_body += "\\_"; m_needsDelimiter = false; continue;
        default: break;
        }
        if (c >= 0x20 && c < 0x7f) {
            // Without the space, "old" after \b would read as \bold. Text that itself starts with
            // a space needs one too, as the first is swallowed.
            if (m_needsDelimiter) {
                m_body += ' ';
                m_needsDelimiter = false;
            }
            m_body += char(c);
        } else {
            writeUnicode(c);
        }
    }
}

// Escapes twice, once for the field syntax and once for RTF: a quote becomes \" here and \\" in
// the body.
void Writer::writeEscapedInstruction(const QString& text)
{
    // Inside a quoted field argument a quote or backslash is escaped with a backslash, which RTF itself
    // writes as "\\".
    QString escaped;
    for (QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    writeText(escaped, 0, escaped.size());
}

// Walks the text in pieces that lie within one run and one paragraph. For each piece it settles,
// in this order, the paragraph style, the link field, the character format and the text. A piece
// always ends after its start, so the loop advances.
void Writer::writeBody()
{
    const QString& string = m_text.string();
    const std::vector<AttributedString::Run> runs = m_text.runs();
    ParagraphStyle currentStyle;
    bool styleWritten = false;
    qsizetype paragraphStart = -1;

    // Runs are split at paragraph ends (so a paragraph's style is checked at its first character) and
    // grouped by link, so one link is one field even when its formatting changes inside.
    size_t runIndex = 0;
    qsizetype position = 0;
    // Set exactly while a link field is open, and holds the format from before it, to return to
    // when the field's braces close.
    std::optional<CharFormat> outsideLink;
    QVariant currentLink;
    while (runIndex < runs.size()) {
        const AttributedString::Run& run = runs[runIndex];
        if (position < run.range.location)
            position = run.range.location;
        if (position >= run.range.end()) {
            ++runIndex;
            continue;
        }
        // A paragraph begins at the first piece and after each line feed. Its style comes from the
        // run at that point; a different style later in the paragraph is not looked at.
        if (paragraphStart < 0 || (position > 0 && string.at(position - 1) == QLatin1Char('\n'))) {
            if (paragraphStart != position) {
                paragraphStart = position;
                const ParagraphStyle style = run.attributes.value(ParagraphStyleAttributeName).value<ParagraphStyle>();
                if (!styleWritten || !(style == currentStyle)) {
                    // Paragraph words inside the field's group would be undone when it closes, so
                    // the field is closed first. With currentLink cleared, the same link opens a
                    // new field below.
                    if (outsideLink) {
                        m_body += "}}";
                        m_needsDelimiter = false;
                        m_current = *outsideLink;
                        outsideLink.reset();
                        currentLink = QVariant();
                    }
                    writeParagraphStyle(style);
                    currentStyle = style;
                    styleWritten = true;
                }
            }
        }
        qsizetype end = run.range.end();
        // A run over 0 to 10 with a line feed at 4 is handled as 0 to 5 and then 5 to 10, so the
        // second paragraph passes the style check above.
        const qsizetype newline = string.indexOf(QLatin1Char('\n'), position);
        if (newline >= 0 && newline < end)
            end = newline + 1;

        const QVariant link = run.attributes.value(LinkAttributeName);
        // A run without a link gives an invalid variant, which also differs from currentLink and
        // ends the field.
        if (outsideLink && link != currentLink) {
            m_body += "}}";
            m_needsDelimiter = false;
            m_current = *outsideLink;
            outsideLink.reset();
            currentLink = QVariant();
        }
        if (!outsideLink && link.isValid() && !linkUrl(link).isEmpty()) {
            // Saved before changeFormat runs for the link text, whose words land inside the field
            // and vanish with it.
            outsideLink = m_current;
            currentLink = link;
            m_body += "{\\field{\\*\\fldinst{HYPERLINK \"";
            m_needsDelimiter = false;
            writeEscapedInstruction(linkUrl(link).toString(QUrl::FullyEncoded));
            m_body += '"';
            const QString toolTip = run.attributes.value(ToolTipAttributeName).toString();
            if (!toolTip.isEmpty()) {
                // Puts \\o into the file, the RTF form of the field switch \o. The tool tip is
                // that of the run that opens the field.
                m_body += " \\\\o \"";
                writeEscapedInstruction(toolTip);
                m_body += '"';
            }
            m_body += "}}{\\fldrslt";
            // \fldrslt is still open, so link text that needs no format word first gets a space.
            m_needsDelimiter = true;
        }

        changeFormat(formatOf(run.attributes));
        const QVariant attachmentValue = run.attributes.value(AttachmentAttributeName);
        if (attachmentValue.canConvert<TextAttachment>()) {
            const TextAttachment attachment = attachmentValue.value<TextAttachment>();
            // Each attachment character in the run is written separately and asks the namer anew;
            // other characters in the run stay text.
            for (qsizetype i = position; i < end; ++i) {
                if (string.at(i) != QChar(TextAttachment::Character)) {
                    writeText(string, i, i + 1);
                    continue;
                }
                const QString name = m_namer ? m_namer(attachment) : QString();
                if (name.isEmpty()) {
                    // Without a package to hold it, a picture goes into the text itself.
                    writePicture(attachment);
                    continue;
                }
                m_body += "{{\\NeXTGraphic ";
                // The literal already ends in the space that closes \NeXTGraphic, so another one
                // would become part of the name.
                m_needsDelimiter = false;
                // A name ends at the first control word, so nothing in it may become one but \uN.
                for (QChar c : name) {
                    if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) {
                        m_body += '\\';
                        m_body += char(c.unicode());
                        m_needsDelimiter = false;
                    } else if (c.unicode() >= 0x20 && c.unicode() < 0x7f) {
                        if (m_needsDelimiter)
                            m_body += ' ';
                        m_needsDelimiter = false;
                        m_body += char(c.unicode());
                    } else {
                        writeUnicode(c.unicode());
                    }
                }
                m_body += ' ';
                if (attachment.displaySize.isValid() && !attachment.displaySize.isEmpty()) {
                    word("width", twips(attachment.displaySize.width()));
                    m_body += ' ';
                    word("height", twips(attachment.displaySize.height()));
                }
                m_body += "\n}\\'ac}";
                m_needsDelimiter = false;
            }
        } else {
            qsizetype from = position;
            for (qsizetype i = position; i < end; ++i) {
                if (string.at(i) == QLatin1Char('\n')) {
                    writeText(string, from, i);
                    // The line feed in the output only ends the control word and is not read as
                    // text, so no space is due.
                    m_body += "\\par\n";
                    m_needsDelimiter = false;
                    from = i + 1;
                }
            }
            writeText(string, from, end);
        }
        position = end;
    }
    // A link that runs to the end of the text still has its result group and field open.
    if (outsideLink) {
        m_body += "}}";
        m_current = *outsideLink;
    }
}

// Writes the body first and assembles the file around it. Meant for one call per Writer, as
// neither the body nor the tables are cleared.
QByteArray Writer::write()
{
    // The font of unformatted text is the first entry, so it exists even in an empty document.
    fontIndex(TextFont::DefaultFamily);
    m_current = CharFormat();
    // No run can have -1 here, so the first one always writes its font and size instead of relying
    // on a reader's defaults.
    m_current.font = -1;
    m_current.fontSize = -1;

    const QColor background = m_documentAttributes.value(BackgroundColorDocumentAttribute).value<QColor>();

    writeBody();

    QByteArray out;
    int codePage = 1252;
    const QString encoding = m_documentAttributes.value(CharacterEncodingDocumentAttribute).toString();
    for (int candidate : {1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, 10000, 437, 850, 932, 936, 949, 950}) {
        if (!encoding.isEmpty()
            && encoding.compare(QString::fromLatin1(TextDecoder::nameForCodePage(candidate)), Qt::CaseInsensitive) == 0)
            codePage = candidate;
    }
    out += "{\\rtf1\\ansi\\ansicpg" + QByteArray::number(codePage) + "\\uc0\\deff0\n";
    out += "{\\fonttbl";
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        out += "\\f" + QByteArray::number(i) + "\\fnil\\fcharset0 ";
        for (QChar c : m_fonts.at(i)) {
            if (c.unicode() >= 0x20 && c.unicode() < 0x7f && c != QLatin1Char('\\') && c != QLatin1Char('{')
                && c != QLatin1Char('}'))
                out += char(c.unicode());
            else
                out += "\\u" + QByteArray::number(c.unicode() > 32767 ? int(c.unicode()) - 65536 : int(c.unicode())) + ' ';
        }
        out += ';';
    }
    // The lone semicolon is the empty entry 0, which makes the first real colour number 1, as
    // colorIndex counts.
    out += "}\n{\\colortbl;";
    for (const QColor& color : m_colors) {
        out += "\\red" + QByteArray::number(color.red()) + "\\green" + QByteArray::number(color.green()) + "\\blue"
            + QByteArray::number(color.blue()) + ';';
    }
    out += "}\n";
    if (background.isValid()) {
        // Red is in the lowest byte: red 255, green 128, blue 0 give 255 + 128 * 256 = 33023.
        const qint64 fill = qint64(background.red()) | (qint64(background.green()) << 8) | (qint64(background.blue()) << 16);
        out += "{\\*\\background {\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright0\\shpbottom0\\shpfhdr0\\shpbxmargin"
               "\\shpbymargin\\shpwr0\\shpwrk0\\shpfblwtxt1\\shpz0\\shplid1025{\\sp{\\sn shapeType}{\\sv 1}}"
               "{\\sp{\\sn fillColor}{\\sv "
            + QByteArray::number(fill) + "}}{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn fBackground}{\\sv 1}}}}}\n";
    }

    QByteArray header;
    auto twipsOf = [&](const QString& key) { return QByteArray::number(twips(m_documentAttributes.value(key).toDouble())); };
    const QSizeF paper = m_documentAttributes.value(PaperSizeDocumentAttribute).toSizeF();
    if (paper.isValid() && !paper.isEmpty())
        header += "\\paperw" + QByteArray::number(twips(paper.width())) + "\\paperh" + QByteArray::number(twips(paper.height()));
    // Tested by presence, not by value: a margin of 0 is written, while a missing one is left to
    // the reader's default.
    if (m_documentAttributes.contains(LeftMarginDocumentAttribute))
        header += "\\margl" + twipsOf(LeftMarginDocumentAttribute);
    if (m_documentAttributes.contains(RightMarginDocumentAttribute))
        header += "\\margr" + twipsOf(RightMarginDocumentAttribute);
    if (m_documentAttributes.contains(TopMarginDocumentAttribute))
        header += "\\margt" + twipsOf(TopMarginDocumentAttribute);
    if (m_documentAttributes.contains(BottomMarginDocumentAttribute))
        header += "\\margb" + twipsOf(BottomMarginDocumentAttribute);
    const QSizeF view = m_documentAttributes.value(ViewSizeDocumentAttribute).toSizeF();
    if (view.isValid() && !view.isEmpty())
        header += "\\vieww" + QByteArray::number(twips(view.width())) + "\\viewh" + QByteArray::number(twips(view.height()));
    if (m_documentAttributes.contains(ViewModeDocumentAttribute))
        header += "\\viewkind" + QByteArray::number(m_documentAttributes.value(ViewModeDocumentAttribute).toInt());
    if (m_documentAttributes.contains(ViewZoomDocumentAttribute)) {
        // Zero, negative and NaN zooms all fail this test and are left out.
        const double zoom = m_documentAttributes.value(ViewZoomDocumentAttribute).toDouble();
        if (zoom > 0)
            header += "\\viewscale" + QByteArray::number(int(std::lround(zoom)));
    }
    if (m_documentAttributes.contains(DefaultTabIntervalDocumentAttribute))
        header += "\\deftab" + twipsOf(DefaultTabIntervalDocumentAttribute);
    // The line feed ends the last setting, so body text cannot run into its number.
    if (!header.isEmpty())
        out += header + '\n';
    out += m_body;
    out += "}";
    return out;
}

} // namespace

// Uses a new Writer for each call, so nothing carries over between documents. With an empty namer,
// or one that answers an empty name, attachments are embedded as pictures where their kind allows
// it.
QByteArray RtfWriter::write(const AttributedString& text, const QVariantMap& documentAttributes,
                            const AttachmentNamer& attachmentNamer)
{
    Writer writer(text, documentAttributes, attachmentNamer);
    return writer.write();
}

} // namespace platform
