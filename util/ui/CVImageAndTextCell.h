#pragma once

#include "platform/ui/cell/ImageCell.h"
#include "platform/ui/cell/TextFieldCell.h"

// A text cell with an icon to the left of its title; editing and the full-title tooltip keep to the
// title. The icon is a square as high as the cell less the vertical border above and below.
class CVImageAndTextCell : public platform::TextFieldCell {
public:
    static constexpr int DefaultHorizontalBorder = 3;
    static constexpr int DefaultVerticalBorder = 1;

    explicit CVImageAndTextCell(const QString& text = QString());
    std::unique_ptr<platform::Cell> copy() const override;

    int horizontalBorder() const { return m_horizontalBorder; }
    void setHorizontalBorder(int border) { m_horizontalBorder = border; }
    int verticalBorder() const { return m_verticalBorder; }
    void setVerticalBorder(int border) { m_verticalBorder = border; }
    bool verticallyCentreText() const { return m_verticallyCentreText; }
    void setVerticallyCentreText(bool flag) { m_verticallyCentreText = flag; }
    platform::ImageCell& imageCell() { return m_imageCell; }

    QRectF imageRectForBounds(const QRectF& bounds) const override;
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    QSizeF cellSize() const override;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    unsigned hitTestForEvent(const platform::Event& event, const QRectF& cellFrame, platform::View* controlView) override;
    void editWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor, QObject* delegate,
                       const platform::Event& event) override;
    void selectWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor, QObject* delegate,
                         int selectionStart, int selectionLength) override;
    QRectF expansionFrameWithFrame(const QRectF& cellFrame, platform::View* view) const override;

protected:
    CVImageAndTextCell(const CVImageAndTextCell& other);
    // The title alone, in its rectangle.
    void drawTitleInRect(const QRectF& titleRect);
    // The full-title tooltip for a title drawn in titleRect.
    QRectF expansionFrameForTitleRect(const QRectF& titleRect) const;

private:
    platform::ImageCell m_imageCell;
    int m_horizontalBorder = DefaultHorizontalBorder;
    int m_verticalBorder = DefaultVerticalBorder;
    bool m_verticallyCentreText = false;
};
