#pragma once

#include "platform/ui/cell/SearchFieldCell.h"

// The library search field's cell on the shelf: a pill of black at half alpha stroked in the HUD border
// colour, the template search and cancel images drawn white, white text.
class CVHUDSearchFieldCell : public platform::SearchFieldCell {
public:
    explicit CVHUDSearchFieldCell(const QString& text = QString());
    std::unique_ptr<platform::Cell> copy() const override;

    platform::Image searchButtonImage() const { return m_searchImage; }
    platform::Image cancelButtonImage() const { return m_cancelImage; }

    // The cancel button's rectangle (shown while there is text), inset by 2 from the standard one.
    QRectF cancelButtonRectForBounds(const QRectF& bounds) const;
    QRectF searchButtonRectForBounds(const QRectF& bounds) const;
    // The standard text rectangle inset by 1 on the left and right.
    QRectF titleRectForBounds(const QRectF& bounds) const override;

    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    void drawInteriorWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

protected:
    CVHUDSearchFieldCell(const CVHUDSearchFieldCell& other) = default;

private:
    platform::Image m_searchImage;
    platform::Image m_cancelImage;
};
