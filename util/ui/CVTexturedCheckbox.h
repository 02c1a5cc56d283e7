#pragma once

#include "platform/ui/control/Button.h"
#include "util/ui/CVTexturedCheckboxCell.h"

// A checkbox with the textured bezel of CVTexturedCheckboxCell.
class CVTexturedCheckbox : public platform::Button {
    Q_OBJECT

public:
    explicit CVTexturedCheckbox(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
};
