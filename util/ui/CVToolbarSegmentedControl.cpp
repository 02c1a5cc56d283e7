#include "util/ui/CVToolbarSegmentedControl.h"

using namespace platform;

CVToolbarSegmentedControl::CVToolbarSegmentedControl(const QRectF& frame, QWidget* parent)
    : SegmentedControl(std::make_unique<CVToolbarSegmentedCell>(), frame, parent)
{
}

void CVToolbarSegmentedControl::setMenu(Menu* menu)
{
    // The menu is the cell's: it opens on a click, not as the view's context menu.
    static_cast<platform::Cell*>(toolbarCell())->setMenu(menu);
}
