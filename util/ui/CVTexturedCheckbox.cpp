/*
 * Hands the base button its own cell type, which does the drawing.
 */
#include "util/ui/CVTexturedCheckbox.h"

CVTexturedCheckbox::CVTexturedCheckbox(const QRectF& frame, QWidget* parent)
    : Button(std::make_unique<CVTexturedCheckboxCell>(), frame, parent)
{
}
