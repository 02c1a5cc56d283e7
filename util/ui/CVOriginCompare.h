#pragma once

namespace platform {
class View;
}

// Comparators for sorting views by where they stand, answering -1 (ascending) or 1 (descending), never 0:
// views with equal origins keep an order the sort chooses. They suit insertion-style sorts of subviews;
// std::sort needs a strict order, so compare origins there instead.
//
// Left to right: descending when the first view's frame origin x is greater, ascending otherwise.
int CVHorizontalOriginCompare(const platform::View* first, const platform::View* second, void* context);
// Top to bottom in an unflipped superview: ascending when the first view's origin y is greater,
// descending otherwise.
int CVVerticalOriginCompare(const platform::View* first, const platform::View* second, void* context);
