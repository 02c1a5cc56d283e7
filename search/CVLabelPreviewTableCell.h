#pragma once

#include "platform/ui/cell/TextFieldCell.h"

#include <QColor>

// A row of the Labels window: the label's name on a rounded band of its colour's gradient. Without a
// colour only the name is drawn.
class CVLabelPreviewTableCell : public platform::TextFieldCell {
public:
    CVLabelPreviewTableCell();
    std::unique_ptr<platform::Cell> copy() const override;

    QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor& color) { m_labelColor = color; }

    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

protected:
    CVLabelPreviewTableCell(const CVLabelPreviewTableCell& other) = default;

private:
    QColor m_labelColor;
};
