#pragma once

#include <QColor>

class QWidget;

// The program's fixed colours: the seven standard label colours, the gradient ends a label band or badge
// is drawn with, the thin frame lines of views and the text colour of section rows in source lists.
namespace CVExtensions {

QColor labelRedColor();
QColor labelOrangeColor();
QColor labelYellowColor();
QColor labelGreenColor();
QColor labelBlueColor();
QColor labelPurpleColor();
QColor labelGrayColor();
QColor groupRowTextColor();

// The colour of a view's frame lines: white 0.6, whatever the view or its window.
QColor frameColorForView(const QWidget* view);

// A label drawn as a gradient goes from the start colour to the end colour of its colour: the same hue
// and alpha, saturation x 0.8 and brightness + 0.1 at the start, saturation x 1.2 and brightness - 0.1
// at the end, each kept within 0...1.
QColor labelGradientStartColor(const QColor& color);
QColor labelGradientEndColor(const QColor& color);

} // namespace CVExtensions
