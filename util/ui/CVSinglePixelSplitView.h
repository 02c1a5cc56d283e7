#pragma once

#include "platform/ui/splitview/SplitView.h"

#include <QColor>

// A split view with the thin (one-point) divider, drawn dark grey.
class CVSinglePixelSplitView : public platform::SplitView {
    Q_OBJECT

public:
    explicit CVSinglePixelSplitView(QWidget* parent = nullptr);

    void awakeFromNib();
    QColor dividerColor() const;
    void drawDividerInRect(QPainter& painter, const QRectF& rect) override;
};
