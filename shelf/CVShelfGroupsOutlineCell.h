#pragma once

#include "util/ui/CVGroupsOutlineCell.h"

// The row cell of the shelf's group outlines: the source-list cell drawn for the dark panel, whatever
// background the row asks for.
class CVShelfGroupsOutlineCell : public CVGroupsOutlineCell {
public:
    CVShelfGroupsOutlineCell();
    std::unique_ptr<platform::Cell> copy() const override;

    BackgroundStyle backgroundStyle() const override { return BackgroundStyle::Dark; }
    void setBackgroundStyle(BackgroundStyle style) override;
    platform::TextAttributes textAttributes() const override;

protected:
    CVShelfGroupsOutlineCell(const CVShelfGroupsOutlineCell& other) = default;
};
