/*
 * Drops the style argument and hands the base class Borderless instead.
 */
#include "util/ui/CVBorderlessWindow.h"

CVBorderlessWindow::CVBorderlessWindow(const QRectF& contentRect, unsigned) : Window(contentRect, Borderless) {}
