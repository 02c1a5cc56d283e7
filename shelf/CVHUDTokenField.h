#pragma once

#include "platform/ui/control/TokenField.h"
#include "shelf/CVHUDTokenFieldCell.h"

// A tag field of the shelf: tokens drawn by CVHUDTokenAttachmentCell, edited in small white text with a
// white insertion point.
class CVHUDTokenField : public platform::TokenField {
    Q_OBJECT

public:
    explicit CVHUDTokenField(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    CVHUDTokenFieldCell* hudCell() const { return static_cast<CVHUDTokenFieldCell*>(cell()); }

    void drawRect(const QRectF& dirtyRect) override;

protected:
    void beginEditing() override;
};
