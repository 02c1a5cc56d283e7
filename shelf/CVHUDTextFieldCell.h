#pragma once

#include "platform/ui/cell/TextFieldCell.h"

// The cell of the shelf's text entry fields: white text drawn for a dark interior.
class CVHUDTextFieldCell : public platform::TextFieldCell {
public:
    explicit CVHUDTextFieldCell(const QString& text = QString());
    std::unique_ptr<platform::Cell> copy() const override;

protected:
    CVHUDTextFieldCell(const CVHUDTextFieldCell& other) = default;
};
