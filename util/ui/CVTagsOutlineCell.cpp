#include "util/ui/CVTagsOutlineCell.h"

#include "platform/core/Format.h"
#include "platform/core/LocalizedString.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "util/ui/CVItemCountCell.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

QColor labelColor() { return Color::calibratedRGB(55 / 255.0, 114 / 255.0, 190 / 255.0); }
QColor inactiveLabelColor() { return Color::calibratedRGB(111 / 255.0, 129 / 255.0, 169 / 255.0); }

} // namespace

CVTagsOutlineCell::CVTagsOutlineCell()
{
    setWraps(false);
    setScrollable(true);
    setEditable(true);
    setLineBreakMode(LineBreakMode::TruncatingTail);
}

std::unique_ptr<Cell> CVTagsOutlineCell::copy() const { return std::unique_ptr<Cell>(new CVTagsOutlineCell(*this)); }

QString CVTagsOutlineCell::kindWord(int groupType, bool folderIsInTrash)
{
    switch (groupType) {
    case 10:
    case 20: return localizedString("library");
    case 30: return localizedString("import");
    case 40: return localizedString("kind");
    case 50: return localizedString("group");
    case 60: return localizedString("smart group");
    case 70: return folderIsInTrash ? localizedString("trash") : localizedString("folder");
    case 90: return localizedString("trash");
    case 1020: return localizedString("label");
    case 1030: return localizedString("rating");
    case 1040: return localizedString("tag");
    default: return QString();
    }
}

QString CVTagsOutlineCell::displayString() const
{
    // While drawing, the cell's value already is the shown text.
    const QString kind = m_drawingView ? QString() : kindWord(m_groupType, m_folderIsInTrash);
    return kind.isEmpty() ? stringValue() : formatString(localizedString("%@: %@"), kind, stringValue());
}

TextAttributes CVTagsOutlineCell::textAttributesInView(const View* view) const
{
    TextAttributes attributes = CVGroupsOutlineCell::textAttributes();
    attributes.lineBreakMode = LineBreakMode::TruncatingTail;
    attributes.shadow.reset();
    if (!isHighlighted() && backgroundStyle() != BackgroundStyle::Dark) {
        attributes.font = TextAttributes::systemFont(TextAttributes::smallSystemFontSize());
        attributes.foregroundColor = Color::whiteColor();
        return attributes;
    }
    attributes.font = TextAttributes::boldSystemFont(TextAttributes::smallSystemFontSize());
    if (CVItemCountCell::isActiveInView(view))
        attributes.foregroundColor = labelColor().darker(125);
    else
        attributes.foregroundColor = Application::sharedApplication().isActive() ? inactiveLabelColor() : Color::grayColor();
    return attributes;
}

TextAttributes CVTagsOutlineCell::textAttributes() const { return textAttributesInView(m_drawingView); }

QRectF CVTagsOutlineCell::titleRectForBounds(const QRectF& bounds) const
{
    // The accessories take their place at the right; the token fits the text in what is left.
    const QRectF text = CVGroupsOutlineCell::titleRectForBounds(bounds);
    const QRectF label = text.adjusted(TokenInsetX, TokenInsetY, -TokenInsetX, -TokenInsetY);
    const QSizeF measured = GraphicsContext::sizeOfString(displayString(), textAttributesInView(m_drawingView));
    const double textWidth = std::max(0.0, std::min(label.width() - label.height(), std::ceil(measured.width())));
    m_labelFrame = QRectF(label.x(), label.y(), label.height() + textWidth, label.height());
    return QRectF(label.x() + label.height() / 2, label.y() + std::floor((label.height() - measured.height()) / 2), textWidth,
                  measured.height());
}

QColor CVTagsOutlineCell::tokenColor(const View* view) const
{
    if (isHighlighted() || backgroundStyle() == BackgroundStyle::Dark)
        return Color::whiteColor();
    if (CVItemCountCell::isActiveInView(view))
        return labelColor();
    return Application::sharedApplication().isActive() ? inactiveLabelColor() : Color::grayColor();
}

void CVTagsOutlineCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    titleRectForBounds(cellFrame);
    context->saveGraphicsState();
    context->setFillColor(tokenColor(controlView));
    BezierPath::bezierPathWithRoundedRect(m_labelFrame, m_labelFrame.height() / 2, m_labelFrame.height() / 2).fill();
    context->restoreGraphicsState();
    // The accessories and the text as the groups rows draw them, the text being the kind and the name.
    const QVariant name = objectValue();
    setStringValue(displayString());
    m_drawingView = controlView;
    CVGroupsOutlineCell::drawWithFrame(cellFrame, controlView);
    setObjectValue(name);
    m_drawingView = nullptr;
}
