#pragma once

#include "platform/ui/view/View.h"

// The holder a host puts the tall info panel into; it draws the column's dark grey dividing line along
// its left edge.
class CVTallInfoContainerView final : public platform::View {
public:
    explicit CVTallInfoContainerView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    void drawRect(const QRectF& dirtyRect) override;
};
