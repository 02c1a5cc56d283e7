/*
 * Exposes the enabled state of segments through key-value access, on a control built around a
 * CVMultiActionSegmentedCell. The key methods first ask segmentForKey whether the key names an
 * existing segment and otherwise fall back to the base class.
 */
#include "util/ui/CVMultiActionSegmentedControl.h"

using namespace platform;

CVMultiActionSegmentedControl::CVMultiActionSegmentedControl(const QRectF& frame, QWidget* parent)
    : SegmentedControl(std::make_unique<CVMultiActionSegmentedCell>(), frame, parent)
{
}

int CVMultiActionSegmentedControl::segmentForKey(const QString& key) const
{
    if (!key.startsWith(CVEnabledForSegmentKeyPrefix))
        return -1;
    const QString digits = key.mid(CVEnabledForSegmentKeyPrefix.size());
    // Checking for digits first turns away signs, such as in "-1" or "+1", which toInt would
    // accept.
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
        return -1;
    bool ok = false;
    const int segment = digits.toInt(&ok);
    // With three segments "enabledForSegment2" gives 2 and "enabledForSegment3" gives -1. A number
    // too large for an int clears ok and is refused as well.
    return ok && segment < segmentCount() ? segment : -1;
}

QVariant CVMultiActionSegmentedControl::valueForKey(const QString& key) const
{
    const int segment = segmentForKey(key);
    if (segment < 0)
        return SegmentedControl::valueForKey(key);
    return isEnabledForSegment(segment);
}

void CVMultiActionSegmentedControl::setValueForKey(const QVariant& value, const QString& key)
{
    const int segment = segmentForKey(key);
    if (segment < 0) {
        SegmentedControl::setValueForKey(value, key);
        return;
    }
    // The change is announced around setEnabled, under the very key the caller used, so that
    // observers of that key learn of it.
    willChangeValueForKey(key);
    setEnabled(value.toBool(), segment);
    didChangeValueForKey(key);
}

bool CVMultiActionSegmentedControl::hasKey(const QString& key) const
{
    return segmentForKey(key) >= 0 || SegmentedControl::hasKey(key);
}
