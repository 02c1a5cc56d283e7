/*
 * Carries an attributed string into a QTextDocument and back, one paragraph per text block. Going
 * in, the string is cut at its line ends; each piece gets a block format from its paragraph style
 * and a character format per run. Coming out, blocks, fragments and list markers are appended to a
 * new string. charFormat and attributesOf are opposites, as are blockFormat and paragraphStyleOf,
 * so a change to one side usually needs its match on the other. Both directions must be called
 * with the same FontSizes, or the sizes change on the way. What Qt has no property for rides along
 * under ExtraAttributesProperty.
 */
#include "platform/text/TextDocumentBridge.h"

#include "platform/data/FontSize.h"
#include "platform/data/ParagraphStyle.h"
#include "platform/text/TextAttachment.h"
#include "platform/text/TextAttributes.h"
#include "platform/text/TextFont.h"

#include <QColor>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Attributes that have no QTextFormat property, kept verbatim.
constexpr int ExtraAttributesProperty = QTextFormat::UserProperty + 0x4356;

// The names left out of the extras. charFormat turns them into Qt properties, except the paragraph
// style, which goes into the block format. A name added here without code to write and read it
// would be lost on the trip. Attachments are not listed, and so travel whole in the extras.
const QStringList& mappedAttributes()
{
    // Underline and strikethrough are not here: Qt knows only "on", so their exact styles go with the
    // extras.
    static const QStringList names = {FontAttributeName,        ForegroundColorAttributeName, BackgroundColorAttributeName,
                                      SuperscriptAttributeName, BaselineOffsetAttributeName,  LinkAttributeName,
                                      ToolTipAttributeName,     ParagraphStyleAttributeName};
    return names;
}

using FontSizes = TextDocumentBridge::FontSizes;

// Must be called after the family is set or before it with the same result, which is why the Shown
// branch copies just the size.
void setSize(QTextCharFormat& format, double size, FontSizes sizes)
{
    if (sizes == FontSizes::Stored) {
        format.setFontPointSize(size);
        return;
    }
    // Only the size is taken from the font: the format's Qt point size becomes whatever draws size pixels.
    QFont sized;
    setFontSize(sized, size);
    // FontPropertiesAll would also copy the blank font's family, weight and slant, and so replace
    // the family charFormat has set just before.
    format.setFont(sized, QTextCharFormat::FontPropertiesSpecifiedOnly);
}

// The size of the format's font, or 0 when the format gives none.
double sizeOf(const QTextCharFormat& format, FontSizes sizes)
{
    if (sizes == FontSizes::Stored)
        return format.hasProperty(QTextFormat::FontPointSize) ? format.fontPointSize() : 0.0;
    // The test comes before format.font(), because that call fills a missing size from Qt's
    // default font. The caller would then take that size for one the text really has, and never
    // turn to the document's default.
    if (!format.hasProperty(QTextFormat::FontPointSize) && !format.hasProperty(QTextFormat::FontPixelSize))
        return 0.0;
    return fontSize(format.font());
}

// Builds the format of one run. A property is set just where the attributes give a value, so that
// what is missing stays missing and falls back to the document's defaults.
QTextCharFormat charFormat(const QVariantMap& attributes, FontSizes sizes)
{
    QTextCharFormat format;
    // Without a font the format gets no family, size, weight or slant, and the text is drawn in
    // the document's default font.
    const std::optional<TextFont> givenFont = TextFont::fromVariant(attributes.value(FontAttributeName));
    if (givenFont) {
        const TextFont font = *givenFont;
        format.setFontFamilies(QStringList{font.family.isEmpty() ? TextFont::DefaultFamily : font.family});
        setSize(format, font.pointSize, sizes);
        format.setFontWeight(font.bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(font.italic);
    }
    // A missing attribute gives a default-made QColor, which is invalid, so no brush is set and
    // the text keeps the normal colour.
    const QColor foreground = attributes.value(ForegroundColorAttributeName).value<QColor>();
    if (foreground.isValid())
        format.setForeground(foreground);
    const QColor background = attributes.value(BackgroundColorAttributeName).value<QColor>();
    if (background.isValid())
        format.setBackground(background);
    // Any style but 0 switches Qt's underline on. The number itself goes into the extras below,
    // from where attributesOf restores it.
    if (attributes.value(UnderlineStyleAttributeName).toInt() != 0)
        format.setFontUnderline(true);
    if (attributes.value(StrikethroughStyleAttributeName).toInt() != 0)
        format.setFontStrikeOut(true);
    // Just the sign counts here: 1 and 2 both give AlignSuperScript, and -1 gives AlignSubScript.
    const int superscript = attributes.value(SuperscriptAttributeName).toInt();
    if (superscript > 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (superscript < 0)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    const double offset = attributes.value(BaselineOffsetAttributeName).toDouble();
    if (offset != 0) {
        // Qt's offset is a percentage of the font height.
        const double size = givenFont ? givenFont->pointSize : 12.0;
        // An offset of 3 at size 12 becomes 3 / 12 * 100 = 25 percent. A font size of 0 or less
        // counts as 12, which keeps the division from failing.
        format.setBaselineOffset(offset / (size > 0 ? size : 12.0) * 100.0);
    }
    const QVariant link = attributes.value(LinkAttributeName);
    if (link.isValid()) {
        format.setAnchor(true);
        // A QUrl is written with its own toString, anything else as the text it holds. Either kind
        // comes back from attributesOf as a QUrl.
        format.setAnchorHref(link.metaType() == QMetaType::fromType<QUrl>() ? link.toUrl().toString() : link.toString());
    }
    const QString toolTip = attributes.value(ToolTipAttributeName).toString();
    if (!toolTip.isEmpty())
        format.setToolTip(toolTip);
    QVariantMap extras;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) {
        if (!mappedAttributes().contains(it.key()))
            extras.insert(it.key(), it.value());
    }
    // An empty map would still count as a property. Two formats that are otherwise equal would
    // then differ, and Qt would keep their text in separate fragments.
    if (!extras.isEmpty())
        format.setProperty(ExtraAttributesProperty, extras);
    return format;
}

// Reads a format back into attributes. The result has a font in any case, filled up from the
// document's default font; the others appear just when the format sets them. The extras go in
// last, so that they replace the rough values worked out before them.
QVariantMap attributesOf(const QTextCharFormat& format, const QTextDocument& document, FontSizes sizes)
{
    QVariantMap attributes;
    TextFont font;
    const QStringList families = format.fontFamilies().toStringList();
    font.family = !families.isEmpty() ? families.first() : TextFont::fromQFont(document.defaultFont()).family;
    const double size = sizeOf(format, sizes);
    // Text the document gives no size has the size of the document's default font.
    font.pointSize = size > 0 ? size : TextFont::fromQFont(document.defaultFont()).pointSize;
    // The weight is cut down to a flag: DemiBold (600) and heavier count as bold, and charFormat
    // writes them back as Bold (700).
    font.bold = format.fontWeight() >= QFont::DemiBold;
    font.italic = format.fontItalic();
    attributes.insert(FontAttributeName, QVariant::fromValue(font));
    // A NoBrush brush paints nothing yet still reports a colour, so the style is tested as well as
    // the property.
    if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
        attributes.insert(ForegroundColorAttributeName, format.foreground().color());
    if (format.hasProperty(QTextFormat::BackgroundBrush) && format.background().style() != Qt::NoBrush)
        attributes.insert(BackgroundColorAttributeName, format.background().color());
    // Single stands in for text underlined by Qt itself, such as HTML. If the extras hold an exact
    // style, the loop at the end puts it in place of this one.
    if (format.fontUnderline())
        attributes.insert(UnderlineStyleAttributeName, int(UnderlineStyleSingle));
    if (format.fontStrikeOut())
        attributes.insert(StrikethroughStyleAttributeName, int(UnderlineStyleSingle));
    if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
        attributes.insert(SuperscriptAttributeName, 1);
    else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
        attributes.insert(SuperscriptAttributeName, -1);
    if (format.hasProperty(QTextFormat::TextBaselineOffset) && format.baselineOffset() != 0) {
        // Back to points, rounded to the half points files store.
        attributes.insert(BaselineOffsetAttributeName, std::round(format.baselineOffset() * font.pointSize / 50.0) / 2.0);
    }
    // An anchor without an address is a named target in a page, not a link, and gives no
    // attribute.
    if (format.isAnchor() && !format.anchorHref().isEmpty())
        attributes.insert(LinkAttributeName, QUrl(format.anchorHref(), QUrl::TolerantMode));
    if (!format.toolTip().isEmpty())
        attributes.insert(ToolTipAttributeName, format.toolTip());
    // A format without the property gives an empty map, and the loop does nothing.
    const QVariantMap extras = format.property(ExtraAttributesProperty).toMap();
    for (auto it = extras.cbegin(); it != extras.cend(); ++it) {
        // The exact underline and strikethrough styles count only while the text still has them.
        if (it.key() == UnderlineStyleAttributeName && !format.fontUnderline())
            continue;
        if (it.key() == StrikethroughStyleAttributeName && !format.fontStrikeOut())
            continue;
        // Here the stored underline style replaces the single one inserted above. If the underline
        // was switched off in the document after the style was stored, the check above has skipped
        // it, so it does not come back.
        attributes.insert(it.key(), it.value());
    }
    return attributes;
}

// Sets just what differs from a plain paragraph, so that an unset property can be told apart from
// a chosen value when paragraphStyleOf reads the block.
QTextBlockFormat blockFormat(const ParagraphStyle& style)
{
    QTextBlockFormat format;
    switch (style.alignment) {
    // Qt mirrors left and right in right-to-left paragraphs unless AlignAbsolute is given, so left
    // stays left whatever the writing direction.
    case ParagraphStyle::Left: format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case ParagraphStyle::Right: format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case ParagraphStyle::Center: format.setAlignment(Qt::AlignHCenter); break;
    case ParagraphStyle::Justified: format.setAlignment(Qt::AlignJustify); break;
    // With no alignment set the side is left to Qt, and paragraphStyleOf leaves its own default in
    // place.
    case ParagraphStyle::Natural: break;
    }
    if (style.headIndent != 0)
        format.setLeftMargin(style.headIndent);
    // The style measures the first line from the same edge as the other lines, while Qt measures
    // it from the left margin. A head indent of 36 with a first line at 18 gives a margin of 36
    // and a text indent of -18.
    if (style.firstLineHeadIndent != style.headIndent)
        format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
    // A tail indent of -20 becomes a right margin of 20. Zero and positive values set no margin.
    if (style.tailIndent < 0)
        format.setRightMargin(-style.tailIndent);
    if (style.paragraphSpacingBefore != 0)
        format.setTopMargin(style.paragraphSpacingBefore);
    if (style.paragraphSpacing != 0)
        format.setBottomMargin(style.paragraphSpacing);
    // A Qt block has one line height and one type for it, so the first rule that applies wins: the
    // multiple (1.5 becomes 150 percent), then the extra spacing, then the minimum. A minimum of
    // 14 with a maximum of 14 gives a fixed height; with another maximum it gives a minimum
    // height. A maximum alone sets nothing.
    if (style.lineHeightMultiple > 0)
        format.setLineHeight(style.lineHeightMultiple * 100.0, QTextBlockFormat::ProportionalHeight);
    else if (style.lineSpacing != 0)
        format.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    else if (style.minimumLineHeight > 0 && style.minimumLineHeight == style.maximumLineHeight)
        format.setLineHeight(style.minimumLineHeight, QTextBlockFormat::FixedHeight);
    else if (style.minimumLineHeight > 0)
        format.setLineHeight(style.minimumLineHeight, QTextBlockFormat::MinimumHeight);
    QList<QTextOption::Tab> tabs;
    // The default stops are not written, which leaves the block on Qt's own tab spacing and lets
    // paragraphStyleOf skip the list.
    if (style.tabStops != ParagraphStyle::defaultTabStops()) {
        for (const ParagraphStyle::TabStop& tab : style.tabStops) {
            switch (tab.alignment) {
            case ParagraphStyle::Right: tabs.append(QTextOption::Tab(tab.location, QTextOption::RightTab)); break;
            case ParagraphStyle::Center: tabs.append(QTextOption::Tab(tab.location, QTextOption::CenterTab)); break;
            case DecimalTabAlignment:
                tabs.append(QTextOption::Tab(tab.location, QTextOption::DelimiterTab, QLatin1Char('.')));
                break;
            default: tabs.append(QTextOption::Tab(tab.location, QTextOption::LeftTab)); break;
            }
        }
    }
    if (!tabs.isEmpty())
        format.setTabPositions(tabs);
    return format;
}

// The indent of one list level, as QTextDocument lays lists out.
constexpr double ListIndentWidth = 40.0;

// The way back from blockFormat. It also meets blocks made by Qt's HTML import, which use indent
// levels that blockFormat does not write.
ParagraphStyle paragraphStyleOf(const QTextBlockFormat& format)
{
    ParagraphStyle style;
    // alignment() answers AlignLeft for a block that sets none, so without this test a natural
    // paragraph would come back as a left-aligned one.
    if (format.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment alignment = format.alignment() & Qt::AlignHorizontal_Mask;
        // The flags are tested bit by bit because AlignAbsolute may be set beside the side itself;
        // comparing for equality would miss those blocks.
        if (alignment & Qt::AlignJustify)
            style.alignment = ParagraphStyle::Justified;
        else if (alignment & Qt::AlignHCenter)
            style.alignment = ParagraphStyle::Center;
        else if (alignment & Qt::AlignRight)
            style.alignment = ParagraphStyle::Right;
        else if (alignment & Qt::AlignLeft)
            style.alignment = ParagraphStyle::Left;
    }
    // Each indent level counts 40, the same width as ListIndentWidth. A left margin of 10 at level
    // 2 gives a head indent of 90.
    style.headIndent = format.leftMargin() + format.indent() * 40.0;
    style.firstLineHeadIndent = style.headIndent + format.textIndent();
    style.tailIndent = format.rightMargin() > 0 ? -format.rightMargin() : 0.0;
    style.paragraphSpacingBefore = format.topMargin();
    style.paragraphSpacing = format.bottomMargin();
    // A proportional height of 100 percent is normal spacing and is left out, so that it does not
    // make the style differ from the default.
    if (format.lineHeightType() == QTextBlockFormat::ProportionalHeight && format.lineHeight() != 100.0)
        style.lineHeightMultiple = format.lineHeight() / 100.0;
    else if (format.lineHeightType() == QTextBlockFormat::LineDistanceHeight)
        style.lineSpacing = format.lineHeight();
    else if (format.lineHeightType() == QTextBlockFormat::FixedHeight)
        style.minimumLineHeight = style.maximumLineHeight = format.lineHeight();
    else if (format.lineHeightType() == QTextBlockFormat::MinimumHeight)
        style.minimumLineHeight = format.lineHeight();
    if (format.hasProperty(QTextFormat::TabPositions)) {
        // The document's stops have to replace whatever a new ParagraphStyle starts with, not add
        // to it.
        style.tabStops.clear();
        for (const QTextOption::Tab& tab : format.tabPositions()) {
            int alignment = ParagraphStyle::Left;
            if (tab.type == QTextOption::RightTab)
                alignment = ParagraphStyle::Right;
            else if (tab.type == QTextOption::CenterTab)
                alignment = ParagraphStyle::Center;
            else if (tab.type == QTextOption::DelimiterTab)
                alignment = DecimalTabAlignment;
            style.tabStops.append(ParagraphStyle::TabStop{alignment, tab.position});
        }
    }
    return style;
}

} // namespace

// Replaces whatever the document holds. The loop takes one line of the string per turn, and a
// string with n line ends gives n + 1 blocks, so an empty string gives a single empty block.
void TextDocumentBridge::toTextDocument(const AttributedString& text, QTextDocument* document, FontSizes sizes)
{
    document->clear();
    QTextCursor cursor(document);
    // Gathers the insertions into one edit, so that layout and change signals do not run for each
    // of them. The endEditBlock after the loop must be reached, or the document stays in the edit.
    cursor.beginEditBlock();
    const QString& string = text.string();
    qsizetype start = 0;
    bool first = true;
    int imageNumber = 0;
    while (true) {
        qsizetype end = string.indexOf(QLatin1Char('\n'), start);
        const bool last = end < 0;
        if (last)
            end = string.size();
        // The style at the paragraph's start stands for the whole paragraph. In an empty paragraph
        // that position is its line end, or, after a final line end, one past the last character.
        const ParagraphStyle style = text.attributeAt(ParagraphStyleAttributeName, start).value<ParagraphStyle>();
        if (first) {
            // A cleared document still has one block, so the first paragraph formats that one.
            // Inserting a block here would leave an empty line at the top.
            cursor.setBlockFormat(blockFormat(style));
            first = false;
        } else {
            // The block separator stands for the line end before the block.
            QVariantMap separator = text.attributesAt(start - 1);
            separator.remove(ParagraphStyleAttributeName);
            // The line end's attributes become the new block's character format, which is where
            // fromTextDocument looks for them when it writes the line end again.
            cursor.insertBlock(blockFormat(style), charFormat(separator, sizes));
        }
        text.enumerateAttributes(TextRange(start, end - start), [&](const QVariantMap& attributes, TextRange run) {
            const QTextCharFormat format = charFormat(attributes, sizes);
            const QVariant attachmentValue = attributes.value(AttachmentAttributeName);
            if (!attachmentValue.canConvert<TextAttachment>()) {
                cursor.insertText(string.mid(run.location, run.length), format);
                return true;
            }
            const TextAttachment attachment = attachmentValue.value<TextAttachment>();
            // One run may hold several placeholder characters, and each becomes an image of its
            // own. Other characters that carry the attribute go in as plain text.
            for (qsizetype i = run.location; i < run.end(); ++i) {
                if (string.at(i) != QChar(TextAttachment::Character)) {
                    cursor.insertText(string.mid(i, 1), format);
                    continue;
                }
                QTextImageFormat image;
                // The merge brings the extras along, and the attachment with them.
                // fromTextDocument takes the attachment from there, so its contents survive even
                // when they are no picture.
                image.merge(format);
                // The name is also the key of the picture resource. Counting the nameless ones
                // (attachment-1, attachment-2) keeps them from replacing each other's pictures.
                const QString name = attachment.fileName.isEmpty()
                    ? QStringLiteral("attachment-%1").arg(++imageNumber)
                    : attachment.fileName;
                image.setName(name);
                const QImage picture = QImage::fromData(attachment.contents);
                // Contents that do not decode leave an image with a name but no picture and no
                // size.
                if (!picture.isNull()) {
                    document->addResource(QTextDocument::ImageResource, QUrl(name), picture);
                    if (attachment.displaySize.isValid() && !attachment.displaySize.isEmpty()) {
                        image.setWidth(attachment.displaySize.width());
                        image.setHeight(attachment.displaySize.height());
                    }
                }
                cursor.insertImage(image);
            }
            return true;
        });
        if (last)
            break;
        // When the string ends with a line end, start now equals its length. The next search finds
        // nothing, and the last turn adds the empty final paragraph.
        start = end + 1;
    }
    cursor.endEditBlock();
}

// A paragraph style among the attributes has no effect on the result, because it belongs to the
// block format.
QTextCharFormat TextDocumentBridge::charFormatForAttributes(const QVariantMap& attributes, FontSizes sizes)
{
    return charFormat(attributes, sizes);
}

// The document serves just to supply the default font for a format that names no family or size.
QVariantMap TextDocumentBridge::attributesForCharFormat(const QTextCharFormat& format, const QTextDocument& document,
                                                        FontSizes sizes)
{
    return attributesOf(format, document, sizes);
}

// Builds each paragraph in order: list marker, fragments, line end, and last the paragraph style,
// laid over all three.
AttributedString TextDocumentBridge::fromTextDocument(const QTextDocument& document, FontSizes sizes)
{
    AttributedString result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const qsizetype paragraphStart = result.length();
        const QTextList* list = block.textList();
        if (list) {
            // A list item (from HTML) keeps its marker as text, the way lists read from RTF do.
            QString marker;
            // Bullets get fixed characters; for the numbered styles Qt supplies the item's text,
            // such as "1.".
            switch (list->format().style()) {
            case QTextListFormat::ListDisc: marker = QStringLiteral("\u2022"); break;
            case QTextListFormat::ListCircle: marker = QStringLiteral("\u25E6"); break;
            case QTextListFormat::ListSquare: marker = QStringLiteral("\u25AA"); break;
            default: marker = list->itemText(block); break;
            }
            if (!marker.isEmpty()) {
                QVariantMap attributes = attributesOf(block.charFormat(), document, sizes);
                attributes.remove(AttachmentAttributeName);
                auto first = block.begin();
                // The marker takes the look of the item's first text, so a bold item has a bold
                // marker. If the item is empty or starts with an image, the block's own format is
                // used.
                if (!first.atEnd() && first.fragment().isValid() && !first.fragment().charFormat().isImageFormat())
                    attributes = attributesOf(first.fragment().charFormat(), document, sizes);
                // An item that starts with a link would otherwise have a marker that is part of
                // the link.
                attributes.remove(LinkAttributeName);
                result.append(marker + QLatin1Char('\t'), attributes);
            }
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            QVariantMap attributes = attributesOf(format, document, sizes);
            if (format.isImageFormat()) {
                TextAttachment attachment = attributes.value(AttachmentAttributeName).value<TextAttachment>();
                if (!attributes.contains(AttachmentAttributeName)) {
                    // An image from HTML: its name stands for a file we do not have.
                    const QTextImageFormat image = format.toImageFormat();
                    // The path drops any query and QFileInfo drops the folders:
                    // "images/logo.png?x=1" becomes "logo.png". The contents stay empty.
                    attachment.fileName = QFileInfo(QUrl(image.name()).path()).fileName();
                }
                attributes.insert(AttachmentAttributeName, QVariant::fromValue(attachment));
                // Qt joins neighbouring images of equal format into one fragment with a character
                // for each, so the placeholders must match that count.
                for (qsizetype i = 0; i < fragment.text().size(); ++i)
                    result.append(QString(QChar(TextAttachment::Character)), attributes);
                continue;
            }
            result.append(fragment.text(), attributes);
        }
        // The last block gets no line end, since toTextDocument would make another block from it.
        if (block.next().isValid()) {
            QVariantMap attributes = attributesOf(block.next().charFormat(), document, sizes);
            attributes.remove(AttachmentAttributeName);
            result.append(QStringLiteral("\n"), attributes);
        }
        ParagraphStyle style = paragraphStyleOf(block.blockFormat());
        if (list) {
            // The item's text at the list's indent, its marker hanging before it.
            style.headIndent += std::max(list->format().indent(), 1) * ListIndentWidth;
            // For a first-level item without margins the text starts at 40 and the marker at 0 +
            // 40 - 20 = 20; at level 2 they are 80 and 60. A strongly negative text indent is held
            // at 0. A list indent below 1 counts as one level.
            style.firstLineHeadIndent = std::max(0.0, style.firstLineHeadIndent + std::max(list->format().indent(), 1) * ListIndentWidth - ListIndentWidth / 2);
        }
        // A default style adds no attribute, so plain text stays free of it. An empty last
        // paragraph has no character that could carry one.
        if (!(style == ParagraphStyle()) && result.length() > paragraphStart) {
            result.addAttribute(ParagraphStyleAttributeName, QVariant::fromValue(style),
                                TextRange(paragraphStart, result.length() - paragraphStart));
        }
    }
    return result;
}

} // namespace platform
