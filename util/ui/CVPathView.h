#pragma once

#include "util/ui/CVSolidColorView.h"

// The background of the path bar: the window background with a frame line along the top edge.
class CVPathView : public CVSolidColorView {
    Q_OBJECT

public:
    explicit CVPathView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    void awakeFromNib() override;
    void drawRect(const QRectF& dirtyRect) override;
};
