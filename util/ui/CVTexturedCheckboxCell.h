#pragma once

#include "platform/ui/cell/ButtonCell.h"

// A checkbox cell drawn as a small rounded grey bezel with gradients: a checkmark when on, a bar when
// mixed.
class CVTexturedCheckboxCell : public platform::ButtonCell {
public:
    explicit CVTexturedCheckboxCell(const QString& title = QString());
    std::unique_ptr<platform::Cell> copy() const override;

    // The bezel in an image frame: 2 points in for the regular size, 3 for the smaller ones.
    QRectF bezelRectForImageFrame(const QRectF& imageFrame) const;
    void drawImage(const platform::Image& image, const QRectF& frame, platform::View* controlView) override;

protected:
    CVTexturedCheckboxCell(const CVTexturedCheckboxCell& other) = default;
};
