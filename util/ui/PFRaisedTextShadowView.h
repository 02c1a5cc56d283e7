#pragma once

#include "platform/ui/view/View.h"

// The white box with a soft shadow that a raised field editor floats on, 5 points larger than the field
// on every side.
class PFRaisedTextShadowView : public platform::View {
    Q_OBJECT

public:
    explicit PFRaisedTextShadowView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    void drawRect(const QRectF& dirtyRect) override;
};
