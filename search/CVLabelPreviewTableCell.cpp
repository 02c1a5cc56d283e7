/*
 * Draws one row of the labels list: a pill-shaped gradient band when a colour is set, then the
 * name over it. The colour is not part of the cell's value; it must be set before each row is
 * drawn, since the cell keeps the last one given.
 */
#include "search/CVLabelPreviewTableCell.h"

#include "platform/ui/drawing/BezierPath.h"
#include "platform/ui/drawing/Color.h"
#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/TextAttributes.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/View.h"
#include "platform/ui/window/Window.h"
#include "search/CVColorImageTransformer.h"

#include <cmath>

namespace {

// Whether the keyboard is in the view the cell draws in (or the table around it).
bool viewHasFocus(platform::View* view)
{
    QWidget* table = platform::TableView::tableViewForControlView(view);
    // Outside a table the view itself is tested. Focus in a child, such as an open editor, counts
    // too.
    if (!table)
        table = view;
    auto* window = table ? qobject_cast<platform::Window*>(table->window()) : nullptr;
    QWidget* responder = window ? window->firstResponderView() : nullptr;
    return responder && (responder == table || table->isAncestorOf(responder));
}

} // namespace

CVLabelPreviewTableCell::CVLabelPreviewTableCell()
{
    setLineBreakMode(platform::LineBreakMode::TruncatingTail);
}

std::unique_ptr<platform::Cell> CVLabelPreviewTableCell::copy() const
{
    // The copy constructor is protected, so std::make_unique could not call it. The copy takes the
    // colour along.
    return std::unique_ptr<CVLabelPreviewTableCell>(new CVLabelPreviewTableCell(*this));
}

void CVLabelPreviewTableCell::drawWithFrame(const QRectF& cellFrame, platform::View* controlView)
{
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context)
        return;
    // One unit is left free so that bands of neighbouring rows do not touch: a 20 high cell gives
    // a 19 high band with radius 9.5.
    const QRectF frame(cellFrame.x(), cellFrame.y(), cellFrame.width(), cellFrame.height() - 1);
    const double radius = frame.height() / 2;
    if (m_labelColor.isValid()) {
        const platform::BezierPath band = platform::BezierPath::bezierPathWithRoundedRect(frame, radius, radius);
        // The angle turns with the y axis, so the gradient runs the same way on screen in flipped
        // and unflipped views.
        CVColorImageTransformer::labelGradient(m_labelColor).drawInBezierPath(band, context->isFlipped() ? 90 : 270);
    }
    platform::TextAttributes attributes;
    attributes.font = platform::TextAttributes::systemFont(12);
    attributes.lineBreakMode = platform::LineBreakMode::TruncatingTail;
    attributes.foregroundColor = isHighlighted() && viewHasFocus(controlView) ? platform::Color::whiteColor()
                                                                             : platform::Color::controlTextColor();
    const QString text = stringValue();
    const QSizeF size = platform::GraphicsContext::sizeOfString(text, attributes);
    const double inset = radius;
    // The text keeps clear of the round ends: a band 178 wide with radius 9.5 leaves 159. Very
    // narrow cells get width 0, not a negative one.
    const QRectF textRect(frame.x() + inset, frame.y() + std::floor((frame.height() - size.height()) / 2),
                          std::max(0.0, frame.width() - 2 * inset), size.height());
    context->drawString(text, textRect, attributes);
}
