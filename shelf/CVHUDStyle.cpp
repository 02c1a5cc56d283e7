/*
 * Holds the shared HUD colour and applies the editor look through the widget's palette, so roles
 * not set here keep the values the editor had.
 */
#include "shelf/CVHUDStyle.h"

#include "platform/ui/drawing/Color.h"

#include <QPalette>
#include <QWidget>

using namespace platform;

QColor CVHUDStyle::borderColor() { return Color::calibratedRGB(192.0 / 255, 195.0 / 255, 202.0 / 255); }

void CVHUDStyle::styleTextEditor(QWidget* editor)
{
    // Callers may pass their current editor without checking that there is one.
    if (!editor)
        return;
    QPalette palette = editor->palette();
    // A line edit and a text edit draw their caret in the text colour.
    palette.setColor(QPalette::Text, Color::whiteColor());
    palette.setColor(QPalette::WindowText, Color::whiteColor());
    // The clear base and the disabled automatic fill work together to let the panel behind show
    // through.
    palette.setColor(QPalette::Base, Color::clearColor());
    palette.setColor(QPalette::PlaceholderText, Color::calibratedWhite(0.6));
    palette.setColor(QPalette::Highlight, Color::calibratedWhite(0.45));
    palette.setColor(QPalette::HighlightedText, Color::whiteColor());
    editor->setPalette(palette);
    editor->setAutoFillBackground(false);
}
