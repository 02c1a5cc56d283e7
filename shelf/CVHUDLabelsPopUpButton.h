#pragma once

#include "search/CVLabelsPopupButton.h"
#include "shelf/CVHUDPopUpButtonCell.h"

// The label pop-up of the shelf's import options: the labels pop-up drawn by CVHUDPopUpButtonCell.
class CVHUDLabelsPopUpButton : public CVLabelsPopupButton {
    Q_OBJECT

public:
    explicit CVHUDLabelsPopUpButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
};
