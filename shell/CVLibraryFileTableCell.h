#pragma once

#include "platform/ui/cell/TextFieldCell.h"

// The libraries list's cell: the library's icon at the left, its name on the first line and, under it in
// the small system font, its path with the home folder shown as "~" (white on a selected row, grey
// otherwise, cut in the middle when too long). Drawn in a flipped view.
class CVLibraryFileTableCell : public platform::TextFieldCell {
public:
    static constexpr double ImageSize = 32.0;

    CVLibraryFileTableCell();
    std::unique_ptr<platform::Cell> copy() const override;

    QString pathString() const { return m_pathString; }
    void setPathString(const QString& path) { m_pathString = path; }

    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    // A clipped row's tool-tip expansion: as wide as the path line (and the icon) when that is wider than
    // the cell, else the standard expansion.
    QRectF expansionFrameWithFrame(const QRectF& cellFrame, platform::View* view) const override;

    // The path line's attributes for the cell's current background.
    platform::TextAttributes pathAttributes() const;

protected:
    CVLibraryFileTableCell(const CVLibraryFileTableCell& other) = default;

private:
    QString m_pathString;
};
