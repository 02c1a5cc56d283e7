#pragma once

#include "platform/ui/cell/ButtonCell.h"
#include "platform/ui/cell/ImageCell.h"
#include "util/ui/CVImageAndTextCell.h"

#include <QColor>

// The name cell of the items list: the item's icon, its name and, for an encrypted item, a lock badge at
// the right end. A selected row with a label shows the label as a capsule behind the name. Renaming in
// place selects the name without its extension.
class CVItemListCell : public CVImageAndTextCell {
public:
    explicit CVItemListCell(const QString& text = QString());
    std::unique_ptr<platform::Cell> copy() const override;

    bool showLabelColors() const { return m_showLabelColors; }
    void setShowLabelColors(bool flag) { m_showLabelColors = flag; }
    QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor& color) { m_labelColor = color; }
    bool isLocked() const { return m_isLocked; }
    void setIsLocked(bool locked) { m_isLocked = locked; }
    double labelCornerRadius() const { return m_labelCornerRadius; }
    void setLabelCornerRadius(double radius) { m_labelCornerRadius = radius; }
    platform::ButtonCell& lockButtonCell() { return m_lockButtonCell; }

    void setBackgroundStyle(BackgroundStyle style) override;
    // Where the lock badge goes: 12 points at most, 8 points in from the right edge, 2 points down.
    QRectF lockImageFrameForCellFrame(const QRectF& cellFrame) const;
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    QRectF expansionFrameWithFrame(const QRectF& cellFrame, platform::View* view) const override;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    std::pair<int, int> selectionForEditingText(const QString& text, const QRectF& cellFrame,
                                                platform::View* controlView) const override;

    // The part of name that starts selected in a rename: the name without its extension, unless the
    // extension is hidden and the name is not the file name (then all of it).
    static int selectionLengthForName(const QString& name, const QString& filename, bool extensionHidden);

protected:
    CVItemListCell(const CVItemListCell& other);

private:
    void setUpSubcells();

    bool m_showLabelColors = false;
    QColor m_labelColor;
    platform::ImageCell m_iconImageCell;
    platform::ButtonCell m_lockButtonCell;
    bool m_isLocked = false;
    double m_labelCornerRadius = 0.0;
};
