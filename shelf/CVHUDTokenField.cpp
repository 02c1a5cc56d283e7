/*
 * Installs its own cell and paints the tokens itself while the field is not being edited. With an
 * editor open, no graphics context or no tokens, drawing is left to the base class.
 */
#include "shelf/CVHUDTokenField.h"

#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/window/FieldEditor.h"
#include "shelf/CVHUDStyle.h"

using namespace platform;

CVHUDTokenField::CVHUDTokenField(const QRectF& frame, QWidget* parent) : TokenField(frame, parent)
{
    // The editable flag is read before the cell is replaced and set again afterwards, so that it
    // survives the swap.
    const bool editable = isEditable();
    setCell(std::make_unique<CVHUDTokenFieldCell>());
    setEditable(editable);
}

void CVHUDTokenField::beginEditing()
{
    TokenField::beginEditing();
    if (FieldEditor* editor = currentEditor()) {
        CVHUDStyle::styleTextEditor(editor);
        editor->setFont(TextAttributes::systemFont(TextAttributes::smallSystemFontSize()));
    }
}

void CVHUDTokenField::drawRect(const QRectF& dirtyRect)
{
    GraphicsContext* context = GraphicsContext::current();
    const QStringList list = tokens();
    if (currentEditor() || !context || list.isEmpty()) {
        TokenField::drawRect(dirtyRect);
        return;
    }
    const QVariantList represented = objects();
    const QList<QRectF> boxes = tokenRects();
    for (qsizetype i = 0; i < boxes.size(); ++i) {
        // value(i) gives an invalid QVariant when there are fewer objects than boxes, whereas
        // at(i) requires a token for each box.
        const std::unique_ptr<CVHUDTokenAttachmentCell> token = hudCell()->setUpTokenAttachmentCell(list.at(i), represented.value(i));
        token->drawWithFrame(boxes.at(i), this);
    }
}
