/*
 * Divides the control's width among its segments and keeps the selection observable. Frame and
 * bounds notifications, registered in awakeFromNib, lead back to updateSegmentWidths. A user's
 * choice goes through the same setter as one made by code, and is then also written to the bound
 * model.
 */
#include "shelf/CVHUDSegmentedControl.h"

#include "platform/binding/Binding.h"
#include "platform/binding/KeyValueBinding.h"
#include "platform/core/Accessors.h"
#include "platform/core/NotificationCenter.h"

#include <cmath>

using namespace platform;

CVHUDSegmentedControl::CVHUDSegmentedControl(const QRectF& frame, QWidget* parent)
    : SegmentedControl(std::make_unique<CVHUDSegmentedCell>(), frame, parent)
{
}

CVHUDSegmentedControl::~CVHUDSegmentedControl()
{
    // The observer callbacks capture this, so they have to be removed before the object is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
    unbindAll(this);
}

const KeyValueAccessors* CVHUDSegmentedControl::accessors() const
{
    static const Accessors<CVHUDSegmentedControl> table =
        Accessors<CVHUDSegmentedControl>(SegmentedControl::accessors())
            .property("selectedIndex", &CVHUDSegmentedControl::selectedIndex, &CVHUDSegmentedControl::setSelectedIndex);
    return &table;
}

void CVHUDSegmentedControl::awakeFromNib()
{
    SegmentedControl::awakeFromNib();
    setPostsFrameChangedNotifications(true);
    setPostsBoundsChangedNotifications(true);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    // Removing first keeps a repeated awakeFromNib from registering the callbacks twice.
    center.removeObserver(this);
    const auto changed = [this](const Notification&) { updateSegmentWidths(); };
    center.addObserver(this, FrameDidChangeNotification, this, changed);
    center.addObserver(this, BoundsDidChangeNotification, this, changed);
    updateSegmentWidths();
}

void CVHUDSegmentedControl::updateSegmentWidths()
{
    const int count = segmentCount();
    if (count <= 0)
        return;
    const double width = bounds().width();
    const double share = std::floor(width / count);
    for (int i = 0; i < count - 1; ++i)
        segmentedCell()->setWidth(share, i);
    // For a width of 100 and 3 segments the share is 33, so the last one gets 100 - 66 = 34 and
    // the sum matches the width.
    segmentedCell()->setWidth(width - share * (count - 1), count - 1);
    update();
}

void CVHUDSegmentedControl::setSelectedIndex(int index)
{
    willChangeValueForKey(QStringLiteral("selectedIndex"));
    setSelectedSegment(index);
    didChangeValueForKey(QStringLiteral("selectedIndex"));
}

void CVHUDSegmentedControl::userDidSelectSegment(int segment)
{
    setSelectedIndex(segment);
    // The model is written after the control's own selection has changed, so a model that refuses
    // the value can set the selection back.
    if (Binding* binding = bindingForName(this, QStringLiteral("selectedIndex")))
        binding->setModelValue(segment);
}
