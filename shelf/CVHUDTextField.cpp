/*
 * Restyles the editor each time editing begins, after the base class has run, because the editor
 * is taken from currentEditor().
 */
#include "shelf/CVHUDTextField.h"

#include "platform/ui/window/FieldEditor.h"
#include "shelf/CVHUDStyle.h"

CVHUDTextField::CVHUDTextField(const QRectF& frame, QWidget* parent)
    : TextField(std::make_unique<CVHUDTextFieldCell>(), frame, parent)
{
}

void CVHUDTextField::beginEditing()
{
    TextField::beginEditing();
    CVHUDStyle::styleTextEditor(currentEditor());
}
