/*
 * Draws a row's name as a rounded token, and limits text editing to the token's text. Drawing, hit
 * testing, editing and the expansion frame all start with calculateTokenWithFrame, which stores
 * the token and text rectangles for the given cell frame in m_labelFrame and m_tokenTextFrame.
 * Those rectangles hold only for the last frame calculated, so they must be computed again before
 * use. Token and text colours swap roles on a dark background.
 */
#include "util/ui/CVTagsOutlineCell.h"

#include "platform/core/LocalizedString.h"
#include "platform/ui/app/Application.h"
#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/view/View.h"
#include "util/ui/CVItemCountCell.h"
#include "util/ui/ViewExtensions.h"
#include "util/ui/WindowExtensions.h"

#include <algorithm>
#include <cmath>

using namespace platform;

namespace {

const QColor InactiveTokenColor(111, 129, 169);

bool isDarkBackground(Cell::BackgroundStyle style)
{
    return style == Cell::BackgroundStyle::Dark || style == Cell::BackgroundStyle::Lowered;
}

} // namespace

CVTagsOutlineCell::CVTagsOutlineCell()
{
    setWraps(false);
    setScrollable(true);
}

CVTagsOutlineCell::~CVTagsOutlineCell() = default;

std::unique_ptr<Cell> CVTagsOutlineCell::copy() const { return std::unique_ptr<Cell>(new CVTagsOutlineCell(*this)); }

// Puts a localized word for the kind of row before the name, as in "label: Name" where the word is
// left untranslated. Types 10 and 20 share one word, and type 70 takes its word from
// m_folderIsInTrash.
QString CVTagsOutlineCell::displayString() const
{
    QString kind;
    switch (m_groupType) {
    case 10:
    case 20:
        kind = localizedString("library");
        break;
    case 30:
        kind = localizedString("import");
        break;
    case 40:
        kind = localizedString("kind");
        break;
    case 50:
        kind = localizedString("group");
        break;
    case 60:
        kind = localizedString("smart group");
        break;
    case 70:
        kind = m_folderIsInTrash ? localizedString("trash") : localizedString("folder");
        break;
    case 90:
        kind = localizedString("trash");
        break;
    case 1020:
        kind = localizedString("label");
        break;
    case 1030:
        kind = localizedString("rating");
        break;
    default:
        // Tags, tag bundles, the root folder and the untagged group (which sits among the tags and is no
        // tag of that name) show their names alone.
        return stringValue();
    }
    return QStringLiteral("%1: %2").arg(kind, stringValue());
}

QColor CVTagsOutlineCell::labelColor()
{
    return Color::currentControlTint() == Color::ControlTint::Graphite ? QColor(96, 116, 138) : QColor(55, 114, 190);
}

// True only when the application is active, the view has the focus and its window is frontmost,
// panels included. A null view gives false.
bool CVTagsOutlineCell::isActiveFirstResponder(const View* controlView) const
{
    return controlView && Application::sharedApplication().isActive() && HSExtensions::isFirstResponder(controlView) &&
           HSExtensions::isFrontmostWindowIncludingPanels(controlView->window());
}

// The font depends on the background style alone and the view affects only the colour, so text
// measured for one view fits any other.
TextAttributes CVTagsOutlineCell::textAttributesInView(const View* controlView) const
{
    TextAttributes attributes;
    attributes.lineBreakMode = LineBreakMode::TruncatingTail;
    // On a light row the token carries the colour and the text is white. On a dark row the token
    // is white, so the text takes the colour, by the same order of tests that drawWithFrame uses
    // for the token.
    if (!isDarkBackground(backgroundStyle())) {
        attributes.font = TextAttributes::systemFont(TextAttributes::smallSystemFontSize());
        attributes.foregroundColor = Color::whiteColor();
        return attributes;
    }
    attributes.font = TextAttributes::boldSystemFont(TextAttributes::smallSystemFontSize());
    if (isActiveFirstResponder(controlView)) {
        // The label colour darkened by a fifth.
        const QColor label = labelColor();
        // For the blue label colour, 55, 114, 190 becomes about 44, 91, 152.
        attributes.foregroundColor = QColor::fromRgbF(label.redF() * 0.8, label.greenF() * 0.8, label.blueF() * 0.8);
    } else if (CVItemCountCell::isActiveInView(controlView)) {
        attributes.foregroundColor = InactiveTokenColor;
    } else {
        attributes.foregroundColor = QColor(Qt::gray);
    }
    return attributes;
}

// Must run after any change of background style too, since bold text on a dark row may need a
// wider token.
void CVTagsOutlineCell::calculateTokenWithFrame(const QRectF& frame, const View* controlView) const
{
    calculateRectsWithFrame(frame);
    m_labelFrame = textFrame().adjusted(TokenInsetX, TokenInsetY, -TokenInsetX, -TokenInsetY);
    const double height = m_labelFrame.height();
    const QSizeF text = GraphicsContext::sizeOfString(displayString(), textAttributesInView(controlView));
    // One token height is kept back for the two round ends. In a space 100 wide and 16 high, text
    // 60 wide gives a token of 76, while text 120 wide is cut to 84 and fills all 100. With no
    // room left the width is 0 and the token shrinks to a circle.
    const double width = std::max(0.0, std::min(m_labelFrame.width() - height, text.width()));
    m_labelFrame.setWidth(height + width);
    // The text starts half a height in, past the round end. Rounding down keeps the vertical
    // offset whole: 13-point text in a 16-point token sits 1 point down.
    m_tokenTextFrame = QRectF(m_labelFrame.x() + height / 2, m_labelFrame.y() + std::floor((height - text.height()) / 2), width,
                              text.height());
}

QRectF CVTagsOutlineCell::titleRectForBounds(const QRectF& bounds) const
{
    calculateTokenWithFrame(bounds);
    return m_tokenTextFrame;
}

void CVTagsOutlineCell::drawWithFrame(const QRectF& cellFrame, View* controlView)
{
    calculateTokenWithFrame(cellFrame, controlView);
    drawAccessories(controlView);
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    QColor token;
    if (isDarkBackground(backgroundStyle()))
        token = Color::whiteColor();
    else if (isActiveFirstResponder(controlView))
        token = labelColor();
    else if (CVItemCountCell::isActiveInView(controlView))
        token = InactiveTokenColor;
    else
        token = QColor(Qt::gray);
    context->saveGraphicsState();
    context->setFillColor(token);
    // Half the height as radius turns both ends into semicircles.
    const double radius = m_labelFrame.height() / 2;
    context->fillPath(BezierPath::bezierPathWithRoundedRect(m_labelFrame, radius, radius));
    context->restoreGraphicsState();
    context->drawString(displayString(), m_tokenTextFrame, textAttributesInView(controlView));
}

unsigned CVTagsOutlineCell::hitTestForEvent(const Event& event, const QRectF& cellFrame, View* controlView)
{
    const unsigned hit = CVGroupsOutlineCell::hitTestForEvent(event, cellFrame, controlView);
    // The base result is a set of bits; a hit without the editable bit passes through unchanged.
    if (!(hit & CellHitEditableTextArea))
        return hit;
    // Only the text on the token is editable; the rest of the row is content.
    calculateTokenWithFrame(cellFrame, controlView);
    // Outside the text the whole result is replaced, so the base's other bits are dropped along
    // with the editable one.
    return m_tokenTextFrame.contains(locationInView(event, controlView)) ? hit : CellHitContentArea;
}

// The editor starts where the token's text starts and runs to the count, or to the cell's right
// edge without one, leaving room to type. Text at x 30 with a count at 150 gives 120 points
// however short the name is.
QRectF CVTagsOutlineCell::editingFrame(const QRectF& cellFrame) const
{
    calculateTokenWithFrame(cellFrame);
    QRectF frame = m_tokenTextFrame;
    const double right = !countFrame().isNull() ? countFrame().x() : cellFrame.x() + cellFrame.width();
    // Keeps the width from going negative when the count begins left of the text.
    frame.setRight(std::max(frame.left(), right));
    return frame;
}

// Starts through the base selectWithFrame with start -1 and length 0; the event that began the
// editing is not passed on.
void CVTagsOutlineCell::editWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate, const Event&)
{
    TextFieldCell::selectWithFrame(editingFrame(rect), controlView, editor, delegate, -1, 0);
}

void CVTagsOutlineCell::selectWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                                        int selectionStart, int selectionLength)
{
    TextFieldCell::selectWithFrame(editingFrame(rect), controlView, editor, delegate, selectionStart, selectionLength);
}

QRectF CVTagsOutlineCell::expansionFrameWithFrame(const QRectF& cellFrame, View* view) const
{
    calculateTokenWithFrame(cellFrame, view);
    TextAttributes attributes = textAttributesInView(view);
    // The full text is measured in the cell's own font, not the token's, and compared with the
    // width the token gave it.
    attributes.font = font();
    const double measured = GraphicsContext::sizeOfString(displayString(), attributes).width();
    // A null rectangle means the text fits and needs no expansion.
    if (measured <= m_tokenTextFrame.width())
        return QRectF();
    // Two points are added on each side: text measuring 120 gives a frame 124 wide.
    return QRectF(m_tokenTextFrame.x() - 2, m_tokenTextFrame.y(), measured + 4, m_tokenTextFrame.height());
}
