#pragma once

#include "platform/ui/cell/TextFieldCell.h"
#include "shelf/CVHUDTokenAttachmentCell.h"

// The cell of the shelf's tag fields: small white text on the dark panel; each token is drawn by a
// CVHUDTokenAttachmentCell.
class CVHUDTokenFieldCell : public platform::TextFieldCell {
public:
    CVHUDTokenFieldCell();
    std::unique_ptr<platform::Cell> copy() const override;

    // The cell that draws one token: the token's text and represented object, white text, the field's
    // control size.
    std::unique_ptr<CVHUDTokenAttachmentCell> setUpTokenAttachmentCell(const QString& text, const QVariant& representedObject) const;
    platform::TextAttributes textAttributes() const override;

protected:
    CVHUDTokenFieldCell(const CVHUDTokenFieldCell& other) = default;
};
