#pragma once

#include "platform/ui/control/TextField.h"
#include "shelf/CVHUDTextFieldCell.h"

// A text entry field of the shelf: drawn by CVHUDTextFieldCell, edited with white text and a white
// insertion point.
class CVHUDTextField : public platform::TextField {
    Q_OBJECT

public:
    explicit CVHUDTextField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

protected:
    void beginEditing() override;
};
