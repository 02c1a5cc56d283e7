/*
 * Sets the divider to one point and paints it in a single dark grey.
 */
#include "util/ui/CVSinglePixelSplitView.h"

#include "platform/ui/drawing/Color.h"

#include <QPainter>

using namespace platform;

// Called here too, so a view made in code gets the same thickness.
CVSinglePixelSplitView::CVSinglePixelSplitView(QWidget* parent) : SplitView(parent) { awakeFromNib(); }

void CVSinglePixelSplitView::awakeFromNib() { setDividerThickness(1); }

QColor CVSinglePixelSplitView::dividerColor() const { return Color::darkGrayColor(); }

void CVSinglePixelSplitView::drawDividerInRect(QPainter& painter, const QRectF& rect) { painter.fillRect(rect, dividerColor()); }
