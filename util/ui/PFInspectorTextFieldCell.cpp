#include "util/ui/PFInspectorTextFieldCell.h"

using namespace platform;

namespace {
// One point down on screen: the fields are flipped controls.
QRectF lowered(const QRectF& rect) { return rect.translated(0, 1); }
} // namespace

PFInspectorTextFieldCell::PFInspectorTextFieldCell(const QString& text) : TextFieldCell(text) {}

std::unique_ptr<Cell> PFInspectorTextFieldCell::copy() const
{
    return std::unique_ptr<Cell>(new PFInspectorTextFieldCell(*this));
}

QRectF PFInspectorTextFieldCell::drawingRectForBounds(const QRectF& bounds) const
{
    return lowered(TextFieldCell::drawingRectForBounds(bounds));
}

QRectF PFInspectorTextFieldCell::titleRectForBounds(const QRectF& bounds) const
{
    return lowered(TextFieldCell::titleRectForBounds(bounds));
}

void PFInspectorTextFieldCell::editWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor, QObject* delegate,
                                             const Event&)
{
    // The ordinary editing start (the kit's selects with the caret at the end), called directly so the
    // rectangle is lowered once.
    TextFieldCell::selectWithFrame(lowered(rect), controlView, editor, delegate, -1, 0);
}

void PFInspectorTextFieldCell::selectWithFrame(const QRectF& rect, View* controlView, FieldEditor* editor,
                                               QObject* delegate, int selectionStart, int selectionLength)
{
    TextFieldCell::selectWithFrame(lowered(rect), controlView, editor, delegate, selectionStart, selectionLength);
}
