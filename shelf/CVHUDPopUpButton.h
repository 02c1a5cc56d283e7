#pragma once

#include "platform/ui/control/PopUpButton.h"
#include "shelf/CVHUDPopUpButtonCell.h"

// A pop-up menu of the shelf (the note's group, the item list's path), drawn by CVHUDPopUpButtonCell.
class CVHUDPopUpButton : public platform::PopUpButton {
    Q_OBJECT

public:
    explicit CVHUDPopUpButton(const QRectF& frame = QRectF(), bool pullsDown = false, QWidget* parent = nullptr);
    CVHUDPopUpButtonCell* hudCell() const { return static_cast<CVHUDPopUpButtonCell*>(cell()); }
};
