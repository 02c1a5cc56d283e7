#pragma once

#include "platform/ui/view/View.h"

// A grouping panel of the shelf: its bounds as a rounded rectangle (radius 5) filled with a translucent
// grey gradient.
class CVShelfContainerView : public platform::View {
    Q_OBJECT

public:
    explicit CVShelfContainerView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    void drawRect(const QRectF& dirtyRect) override;
};
