#pragma once

#include "platform/ui/control/SegmentedControl.h"
#include "util/ui/CVMultiActionSegmentedCell.h"

// Prefix of the keys "enabledForSegment0", "enabledForSegment1", ... that read and set (and bind) whether
// a segment is enabled.
inline const QString CVEnabledForSegmentKeyPrefix = QStringLiteral("enabledForSegment");

// A segmented control in which every segment has its own target and action, and whose segments' enabled
// states are keys of their own.
//
// A segment's action is sent when the mouse goes up over it (the kit's segment geometry); the keys are
// "enabledForSegmentN".
class CVMultiActionSegmentedControl : public platform::SegmentedControl {
    Q_OBJECT

public:
    explicit CVMultiActionSegmentedControl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    CVMultiActionSegmentedCell* multiActionCell() const { return static_cast<CVMultiActionSegmentedCell*>(cell()); }
    QString actionForSegment(int segment) const { return multiActionCell()->actionForSegment(segment); }
    void setAction(const QString& action, int segment) { multiActionCell()->setAction(action, segment); }
    QObject* targetForSegment(int segment) const { return multiActionCell()->targetForSegment(segment); }
    void setTarget(QObject* target, int segment) { multiActionCell()->setTarget(target, segment); }
    using SegmentedControl::setAction;
    using SegmentedControl::setTarget;

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool hasKey(const QString& key) const override;

private:
    // The segment a key names, or -1 when the key is not one of this control's segment keys.
    int segmentForKey(const QString& key) const;
};
