/*
 * Compares frame origins for sorting views; on equal origins the horizontal comparison answers -1
 * and the vertical one 1.
 */
#include "util/ui/CVOriginCompare.h"

#include "platform/ui/view/View.h"

int CVHorizontalOriginCompare(const platform::View* first, const platform::View* second, void*)
{
    return first->frame().x() > second->frame().x() ? 1 : -1;
}

int CVVerticalOriginCompare(const platform::View* first, const platform::View* second, void*)
{
    return first->frame().y() > second->frame().y() ? -1 : 1;
}
