#pragma once

#include "platform/ui/splitview/SplitView.h"

// A split view whose divider is invisible and takes no room.
class CVZeroPixelSplitView : public platform::SplitView {
    Q_OBJECT

public:
    explicit CVZeroPixelSplitView(QWidget* parent = nullptr);
    void drawDividerInRect(QPainter& painter, const QRectF& rect) override;
};
