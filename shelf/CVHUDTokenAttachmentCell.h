#pragma once

#include "platform/ui/cell/Cell.h"

#include <QColor>
#include <QVariant>

// One token of the shelf's tag fields: a light grey capsule with dark text, sized by the field's control
// size (16 points high for regular fields, 14 small, 12 mini).
class CVHUDTokenAttachmentCell : public platform::Cell {
public:
    explicit CVHUDTokenAttachmentCell(const QString& title = QString());
    std::unique_ptr<platform::Cell> copy() const override;

    QVariant representedToken() const { return representedObject(); }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color) { m_textColor = color; }

    QColor tokenForegroundColor() const;
    QColor tokenBackgroundColor() const;
    // The capsule's height for the control size (0 for any other), and the title's font.
    double tokenHeight() const;
    QFont titleFont() const;
    // Height by the control size; width the height plus the title's width.
    QSizeF cellSize() const override;

    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

protected:
    CVHUDTokenAttachmentCell(const CVHUDTokenAttachmentCell& other) = default;

private:
    QColor m_textColor;
};
