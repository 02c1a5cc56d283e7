#pragma once

#include "platform/ui/control/Button.h"
#include "shelf/CVHUDButtonCell.h"

// A push button of the shelf, drawn by CVHUDButtonCell.
class CVHUDButton : public platform::Button {
    Q_OBJECT

public:
    explicit CVHUDButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    CVHUDButtonCell* hudCell() const { return static_cast<CVHUDButtonCell*>(cell()); }
};
