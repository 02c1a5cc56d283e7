#pragma once

#include "items/CVThumbnailRatingCell.h"
#include "platform/ui/cell/ButtonCell.h"
#include "platform/ui/cell/ImageCell.h"
#include "platform/ui/cell/TextFieldCell.h"
#include "util/CVDataSizeFormatter.h"

#include <QColor>
#include <QDateTime>

#include <optional>

class CVItem;
class CVItemThumbnailCell;

namespace platform {
class TableView;
}

// What a thumbnails table's delegate may answer the thumbnail cell: the item of a row (which decides the
// text selected for a rename) and a rating set over a row's dots. A table delegate that implements this
// interface is asked; any other delegate is not.
class CVItemThumbnailCellDelegate {
public:
    virtual ~CVItemThumbnailCellDelegate() = default;
    virtual CVItem* itemForRow(platform::TableView* tableView, qsizetype row) { (void)tableView, (void)row; return nullptr; }
    virtual void thumbnailCellDidChangeRating(CVItemThumbnailCell* cell, double rating, qsizetype row) = 0;
};

// One row of the thumbnails list: a square thumbnail at the left, the name in bold beside it (wrapped
// over as many whole lines as fit above the extra line in a tall row), a lock after the name of an
// encrypted item, an extra line in the middle (kind, label, rating dots, tags or comments; rows of 48
// points and more), the date at the bottom left and the size at the bottom right. A selected row shows
// its label colour as a rounded gradient. The name is edited in place in its rectangle; the dots take
// a rating by click or drag.
//
// The cell knows no item: whoever draws a row fills its properties first. Main thread.
//
// An unknown size shows "--". Its CVThumbnailRatingCell draws and hit-tests the dots in one rectangle;
// dragging over a selected row's dots reports each new rating to the table delegate's
// CVItemThumbnailCellDelegate, which also names a row's item so a rename selects the name without a shown
// extension.
class CVItemThumbnailCell : public platform::TextFieldCell {
public:
    enum AdditionalInfoType { KindInfo = 2, LabelInfo = 3, RatingInfo = 4, TagsInfo = 5, CommentsInfo = 6 };
    static constexpr double CVThumbnailLockImageDimension = 12.0;
    // Rows lower than this show no extra line.
    static constexpr double MinimumHeightForAdditionalInfo = 48.0;

    CVItemThumbnailCell();
    ~CVItemThumbnailCell() override;
    std::unique_ptr<platform::Cell> copy() const override;

    // -- What the row shows.
    QColor labelColor() const { return m_labelColor; }
    void setLabelColor(const QColor& color) { m_labelColor = color; }
    QDateTime displayDate() const { return m_displayDate; }
    void setDisplayDate(const QDateTime& date) { m_displayDate = date; }
    // Bytes of the item's file; an unknown size shows "--".
    std::optional<quint64> fileSize() const { return m_fileSize; }
    void setFileSize(std::optional<quint64> size) { m_fileSize = size; }
    double rating() const;
    void setRating(double rating);
    int additionalInfoType() const { return m_additionalInfoType; }
    void setAdditionalInfoType(int type) { m_additionalInfoType = type; }
    QString additionalInfoValue() const { return m_additionalInfoValue; }
    void setAdditionalInfoValue(const QString& value) { m_additionalInfoValue = value; }
    QString additionalInfoPlaceholder() const { return m_additionalInfoPlaceholder; }
    void setAdditionalInfoPlaceholder(const QString& placeholder) { m_additionalInfoPlaceholder = placeholder; }
    bool showLabelColors() const { return m_showLabelColors; }
    void setShowLabelColors(bool flag) { m_showLabelColors = flag; }
    bool isLocked() const { return m_isLocked; }
    void setIsLocked(bool locked) { m_isLocked = locked; }
    qsizetype ratingTrackedRow() const { return m_ratingTrackedRow; }
    CVThumbnailRatingCell& ratingCell() { return *m_ratingCell; }

    // -- Geometry: b, B and S of the layout, the same for every frame.
    static double borderDimensionForFrame(const QRectF& frame);
    static double imageBorderDimensionForFrame(const QRectF& frame);
    static double imageSizeDimensionForFrame(const QRectF& frame);

    // The name's rectangle; it also decides whether the name wraps (a side effect).
    QRectF textFrameForCellFrame(const QRectF& cellFrame, platform::View* controlView);
    QRectF ratingIndicatorFrameForCellFrame(const QRectF& cellFrame, platform::View* controlView) const;
    QRectF imageFrameForCellFrame(const QRectF& cellFrame) const;
    QRectF labelFrameForCellFrame(const QRectF& cellFrame) const;
    QRectF lockImageFrameForCellFrame(const QRectF& cellFrame, platform::View* controlView);
    QRectF additionalInfoFrameForCellFrame(const QRectF& cellFrame) const;
    QRectF displayDateFrameForCellFrame(const QRectF& cellFrame) const;
    QRectF sizeFrameForCellFrame(const QRectF& cellFrame) const;

    // -- Texts.
    // The display date in the long date style with the short time ("--" for none).
    QString dateString() const;
    // What the bottom line shows of the date in width points: the long form, else the first shorter
    // one that fits (medium date, short date, each with the time, then the short date alone); only
    // when none fits is the shortest one cut.
    QString dateStringForWidth(double width) const;
    QString sizeString() const;
    QString additionalInfoString() const;
    platform::TextAttributes filenameTextAttributes() const;
    platform::TextAttributes fileInfoTextAttributes() const;
    platform::TextAttributes additionalInfoTextAttributes() const;
    platform::TextAttributes sizeTextAttributes() const;

    void setWraps(bool wraps);
    void setBackgroundStyle(BackgroundStyle style) override;

    // -- Cell behaviour.
    bool prefersTrackingUntilMouseUp() const override { return true; }
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    void drawWithExpansionFrame(const QRectF& cellFrame, platform::View* controlView) { drawWithFrame(cellFrame, controlView); }
    QRectF expansionFrameWithFrame(const QRectF& cellFrame, platform::View* view) const override;
    unsigned hitTestForEvent(const platform::Event& event, const QRectF& cellFrame, platform::View* controlView) override;
    bool trackMouse(const platform::Event& event, const QRectF& cellFrame, platform::View* controlView,
                    bool untilMouseUp) override;
    void editWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor, QObject* delegate,
                       const platform::Event& event) override;
    void selectWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor, QObject* delegate,
                         int selectionStart, int selectionLength) override;
    std::pair<int, int> selectionForEditingText(const QString& text, const QRectF& cellFrame,
                                                platform::View* controlView) const override;
    // The rating cell's action: tells the table's delegate the new rating of the tracked row.
    void changeRating();

protected:
    CVItemThumbnailCell(const CVItemThumbnailCell& other);

private:
    void setUp();
    bool isRowSelected(const QRectF& cellFrame, platform::View* controlView) const;
    static bool isFlipped(platform::View* controlView);
    double textHeight(const platform::TextAttributes& attributes) const;
    // The size's and the date's rectangles from what is already known of the size.
    QRectF sizeFrameForCellFrame(const QRectF& cellFrame, const QString& size) const;
    QRectF displayDateFrameForCellFrame(const QRectF& cellFrame, const QRectF& sizeFrame) const;
    // The name's rectangle without its side effect; wraps tells whether it takes several lines.
    QRectF nameFrame(const QRectF& cellFrame, bool* wraps) const;

    platform::ImageCell m_iconImageCell;
    QColor m_labelColor;
    QDateTime m_displayDate;
    std::optional<quint64> m_fileSize;
    std::unique_ptr<CVThumbnailRatingCell> m_ratingCell;
    CVDataSizeFormatter m_dataSizeFormatter;
    platform::ButtonCell m_lockButtonCell;
    qsizetype m_ratingTrackedRow = -1;
    platform::View* m_trackingView = nullptr;
    int m_additionalInfoType = KindInfo;
    QString m_additionalInfoValue;
    QString m_additionalInfoPlaceholder;
    bool m_showLabelColors = false;
    bool m_isLocked = false;
};
