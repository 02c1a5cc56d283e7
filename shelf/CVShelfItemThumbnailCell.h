#pragma once

#include "platform/ui/cell/ButtonCell.h"
#include "platform/ui/cell/ImageCell.h"
#include "platform/ui/cell/TextFieldCell.h"
#include "shelf/CVShelfThumbnailRatingCell.h"

#include <QColor>

// The row of the shelf's item list: the item's icon at the left, its name on the first line (bold on a
// selected row, a lock after it for encrypted items, a label-colour pill behind it when the row is
// selected), its kind on the last line and its rating as dots at the bottom right, light on the shelf's
// dark panel whatever background the table asks for.
class CVShelfItemThumbnailCell : public platform::TextFieldCell {
public:
    static constexpr double CVShelfThumbnailBorder = 3;
    static constexpr double CVShelfThumbnailImageDimension = 32;
    static constexpr double CVShelfThumbnailImageBorder = 3;
    static constexpr double CVShelfThumbnailLabelHeight = 16;
    static constexpr double CVShelfThumbnailLockImageDimension = 12;

    CVShelfItemThumbnailCell();
    std::unique_ptr<platform::Cell> copy() const override;

    QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor& color) { m_labelColor = color; }
    QString kind() const { return m_kind; }
    void setKind(const QString& kind) { m_kind = kind; }
    double rating() const { return m_rating; }
    void setRating(double rating);
    bool isLocked() const { return m_locked; }
    void setLocked(bool locked) { m_locked = locked; }
    platform::Image image() const { return m_iconImageCell.image(); }
    void setImage(const platform::Image& image) override { m_iconImageCell.setImage(image); }
    const platform::ImageCell& iconImageCell() const { return m_iconImageCell; }
    const CVShelfThumbnailRatingCell& ratingCell() const { return m_ratingCell; }

    // The light style is kept only while the full name is drawn over a truncated one.
    void setBackgroundStyle(BackgroundStyle style) override;
    bool drawingExpansionCell() const { return m_drawingExpansionCell; }

    // Whether the cell draws as selected in view: its row is selected in a table, else it is highlighted.
    bool isSelectedInView(platform::View* controlView, const QRectF& cellFrame) const;
    platform::TextAttributes filenameTextAttributes(bool selected) const;
    platform::TextAttributes kindTextAttributes() const;

    QRectF imageFrameForCellFrame(const QRectF& cellFrame) const;
    QRectF textFrameForCellFrame(const QRectF& cellFrame) const;
    QRectF kindFrameForCellFrame(const QRectF& cellFrame) const;
    QRectF labelFrameForCellFrame(const QRectF& cellFrame) const;
    QRectF lockImageFrameForCellFrame(const QRectF& cellFrame) const;
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    QRectF imageRectForBounds(const QRectF& bounds) const override;
    // The cell frame widened to where the whole name ends, when the name frame cuts it; else empty.
    QRectF expansionFrameWithFrame(const QRectF& cellFrame, platform::View* view) const override;

    // Whether drawing now puts the label pill behind the name (a selected row of an item with a label).
    bool drawsLabelPill(platform::View* controlView, const QRectF& cellFrame) const;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;

protected:
    CVShelfItemThumbnailCell(const CVShelfItemThumbnailCell& other);

private:
    void setUp();
    QSizeF lockSize() const;

    QColor m_labelColor;
    QString m_kind;
    double m_rating = 0;
    bool m_locked = false;
    platform::ImageCell m_iconImageCell;
    platform::ButtonCell m_lockButtonCell;
    CVShelfThumbnailRatingCell m_ratingCell;
    bool m_drawingExpansionCell = false;
};
