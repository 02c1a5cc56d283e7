/*
 * Stacks its panes and reads the divider's thickness from an image's height once, at construction.
 */
#include "util/ui/CVTexturedSplitView.h"

#include "util/ui/CVControlImages.h"

using namespace platform;

CVTexturedSplitView::CVTexturedSplitView(QWidget* parent) : SplitView(parent)
{
    setVertical(false);
    setDividerThickness(texturedDividerThickness());
}

double CVTexturedSplitView::texturedDividerThickness() { return CVControlImages::imageNamed(QStringLiteral("SplitterBar")).size().height(); }
