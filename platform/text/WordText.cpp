/*
 * Prepares an attributed string for the Word writers: paragraphs() splits it at paragraph ends
 * and, within each paragraph, into runs of one set of attributes or one picture. Attributes become
 * Word's terms on the way, with sizes and offsets in half-points and out-of-range numbers clamped.
 * The small converters for lengths, colours and alignment are there for the writers to call on the
 * values they write themselves.
 */
#include "platform/text/WordText.h"

#include "platform/text/TextAttributes.h"
#include "platform/text/TextFont.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace platform::wordtext {

namespace {

// The line separator U+2028 is not among these: it stays in the run's text, where a writer can
// turn it into a line break.
bool isParagraphEnd(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2029);
}

// A link may be held as a QUrl or as a string. A missing attribute gives an empty, invalid URL,
// which means no link.
QUrl linkUrl(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QUrl>())
        return value.toUrl();
    return QUrl(value.toString(), QUrl::TolerantMode);
}

QColor colorOf(const QVariant& value)
{
    const QColor color = value.value<QColor>();
    return color.isValid() ? color : QColor();
}

RunProperties propertiesOf(const QVariantMap& attributes)
{
    RunProperties properties;
    // Text without a font attribute counts as the default family at TextFont's 12 points.
    const TextFont font = TextFont::fromVariant(attributes.value(FontAttributeName)).value_or(TextFont{TextFont::DefaultFamily});
    const QString family = xmlSafe(font.family).trimmed();
    properties.fontFamily = family.isEmpty() ? TextFont::DefaultFamily : family;
    // The clamp keeps half-points between 2 and 3276; 11.5 points become 23.
    const double size = std::isfinite(font.pointSize) ? std::clamp(font.pointSize, 1.0, 1638.0) : 12.0;
    properties.halfPoints = int(std::lround(size * 2));
    properties.bold = font.bold;
    properties.italic = font.italic;
    switch (attributes.value(UnderlineStyleAttributeName).toInt()) {
    case UnderlineStyleNone: break;
    case UnderlineStyleThick: properties.underline = QStringLiteral("thick"); break;
    case UnderlineStyleDouble: properties.underline = QStringLiteral("double"); break;
    // Other values that are not zero still mean underlined, so they fall back to a single line.
    default: properties.underline = QStringLiteral("single"); break;
    }
    const int strike = attributes.value(StrikethroughStyleAttributeName).toInt();
    // Exactly 9 gives the double line and other nonzero values the single one, so the two flags
    // are never both set.
    properties.doubleStrike = strike == 9;
    properties.strike = strike != 0 && !properties.doubleStrike;
    // Only the sign counts here, as Word has one level each way.
    const int superscript = attributes.value(SuperscriptAttributeName).toInt();
    if (superscript > 0)
        properties.verticalAlign = QStringLiteral("superscript");
    else if (superscript < 0)
        properties.verticalAlign = QStringLiteral("subscript");
    const double offset = attributes.value(BaselineOffsetAttributeName).toDouble();
    if (std::isfinite(offset))
        properties.position = int(std::lround(std::clamp(offset, -1584.0, 1584.0) * 2));
    properties.color = colorOf(attributes.value(ForegroundColorAttributeName));
    properties.background = colorOf(attributes.value(BackgroundColorAttributeName));
    return properties;
}

} // namespace

// Drops what XML 1.0 cannot hold, such as lone surrogates and control characters, and the
// attachment placeholder, whose picture is a run of its own. Surrogate pairs are kept whole. The
// form feed passes although XML forbids it, because it stands for a page break that the writer has
// to turn into an element. The result can be empty or shorter than the text, so positions in one
// do not apply to the other.
QString xmlSafe(const QString& text)
{
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            safe.append(c);
            safe.append(text.at(++i));
            continue;
        }
        if (c.isSurrogate() || c == QChar(0xFFFE) || c == QChar(0xFFFF) || c == TextAttachment::Character)
            continue;
        if (c.unicode() < 0x20 && c != QLatin1Char('\t') && c != QLatin1Char('\n') && c != QLatin1Char('\r')
            && c != QLatin1Char('\f'))
            continue;
        safe.append(c);
    }
    return safe;
}

// A twip is a twentieth of a point, so 36 points give 720. Clamping to 31680, which is 22 inches,
// comes before the rounding, so huge values cannot overflow the int.
int twips(double points)
{
    if (!std::isfinite(points))
        return 0;
    return int(std::lround(std::clamp(points * 20.0, -31680.0, 31680.0)));
}

// Drops the leading # and any transparency. An invalid colour would come out as black, so callers
// test isValid() first.
QString hexColor(const QColor& color)
{
    return color.name(QColor::HexRgb).mid(1).toUpper();
}

QString alignment(const ParagraphStyle& style)
{
    switch (style.alignment) {
    case ParagraphStyle::Left: return QStringLiteral("left");
    case ParagraphStyle::Right: return QStringLiteral("right");
    case ParagraphStyle::Center: return QStringLiteral("center");
    case ParagraphStyle::Justified: return QStringLiteral("both");
    // An alignment without a fixed side gives an empty string, which tells the caller to write
    // none.
    default: return QString();
    }
}

std::optional<Picture> picture(const TextAttachment& attachment)
{
    if (attachment.contents.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(attachment.contents);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asked before read(), as the reader no longer names the format once the image has been read.
    const QByteArray format = reader.format().toLower();
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    Picture picture;
    // These formats keep their original bytes, so nothing is compressed twice. The image is
    // decoded all the same, to prove that it is readable and to learn its size.
    if (format == "png" || format == "jpeg" || format == "jpg" || format == "gif") {
        picture.data = attachment.contents;
        picture.extension = format == "jpg" ? QStringLiteral("jpeg") : QString::fromLatin1(format);
    } else {
        // Word shows these three everywhere; anything else goes in as PNG.
        QBuffer png(&picture.data);
        png.open(QIODevice::WriteOnly);
        if (!image.save(&png, "PNG"))
            return std::nullopt;
        picture.extension = QStringLiteral("png");
    }
    picture.mimeType = QStringLiteral("image/") + picture.extension;
    if (attachment.displaySize.isValid() && !attachment.displaySize.isEmpty()) {
        picture.sizeInPoints = attachment.displaySize;
    } else {
        // Pixels at the resolution the image states, at 72 per inch when it states none.
        const double dpiX = image.dotsPerMeterX() > 0 ? image.dotsPerMeterX() * 0.0254 : 72.0;
        const double dpiY = image.dotsPerMeterY() > 0 ? image.dotsPerMeterY() * 0.0254 : 72.0;
        picture.sizeInPoints = QSizeF(image.width() * 72.0 / dpiX, image.height() * 72.0 / dpiY);
    }
    return picture;
}

// An empty text gives one empty paragraph, and so does each blank line: "a\n\nb" makes three
// paragraphs, "a\n" only one.
std::vector<Paragraph> paragraphs(const AttributedString& text)
{
    std::vector<Paragraph> result;
    const QString& string = text.string();
    qsizetype start = 0;
    while (start <= string.size()) {
        qsizetype end = start;
        while (end < string.size() && !isParagraphEnd(string.at(end)))
            ++end;
        // The text's last paragraph end closes a paragraph; it does not open an empty one.
        if (end == string.size() && start == string.size() && start > 0)
            break;
        Paragraph paragraph;
        const qsizetype styleAt = std::min(start, std::max<qsizetype>(0, string.size() - 1));
        if (!string.isEmpty()) {
            // The style at the paragraph's first character decides for all of it; in an empty
            // paragraph that is the one on its paragraph end.
            const QVariant style = text.attributeAt(ParagraphStyleAttributeName, styleAt);
            if (style.metaType() == QMetaType::fromType<ParagraphStyle>())
                paragraph.style = style.value<ParagraphStyle>();
        }
        // An empty paragraph has no run to carry a font, so the attributes of its paragraph end
        // are kept as the mark.
        if (end == start && start < string.size())
            paragraph.mark = propertiesOf(text.attributesAt(start));
        if (end > start) {
            text.enumerateAttributes(TextRange(start, end - start), [&](const QVariantMap& attributes, TextRange range) {
                const RunProperties properties = propertiesOf(attributes);
                const QUrl link = linkUrl(attributes.value(LinkAttributeName));
                const QVariant attachment = attributes.value(AttachmentAttributeName);
                qsizetype from = range.location;
                // The loop runs one step past the range so that the last piece of text is flushed
                // too. With "ab", a picture and "c", step 2 adds "ab" and the picture and sets
                // from to 3, and step 4 adds "c".
                for (qsizetype i = range.location; i <= range.end(); ++i) {
                    const bool atPicture = i < range.end() && string.at(i) == TextAttachment::Character;
                    if (i < range.end() && !atPicture)
                        continue;
                    if (i > from) {
                        Run run{properties, link, xmlSafe(string.mid(from, i - from)), std::nullopt};
                        if (!run.text.isEmpty())
                            paragraph.runs.push_back(std::move(run));
                    }
                    if (atPicture && attachment.canConvert<TextAttachment>()) {
                        // An attachment that is not a readable image adds no run, and its
                        // placeholder character disappears.
                        if (std::optional<Picture> image = picture(attachment.value<TextAttachment>()))
                            paragraph.runs.push_back(Run{properties, link, QString(), std::move(image)});
                    }
                    from = i + 1;
                }
                return true;
            });
        }
        result.push_back(std::move(paragraph));
        // Text that does not close with a paragraph end stops here; string.at(end) below would
        // otherwise read past its last character.
        if (end >= string.size())
            break;
        // A carriage return and line feed end one paragraph.
        start = end + 1;
        if (string.at(end) == QLatin1Char('\r') && start < string.size() && string.at(start) == QLatin1Char('\n'))
            ++start;
    }
    return result;
}

} // namespace platform::wordtext
