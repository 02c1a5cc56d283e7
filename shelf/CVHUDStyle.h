#pragma once

#include <QColor>

class QWidget;

// What the shelf's HUD controls share: the border colour of their bezels and the look of the editor that
// edits their text (white text and a white insertion point on the dark panel).
namespace CVHUDStyle {
// Calibrated (192, 195, 202)/255.
QColor borderColor();
// White text, caret and placeholder of a lighter grey, on no background of its own.
void styleTextEditor(QWidget* editor);
} // namespace CVHUDStyle
