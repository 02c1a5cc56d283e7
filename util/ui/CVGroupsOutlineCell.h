#pragma once

#include "util/ui/CVImageAndTextCell.h"
#include "util/ui/CVItemCountCell.h"
#include "util/ui/CVRoundProgressCell.h"
#include "util/ui/CVSyncProgressCell.h"

#include <memory>

// The row cell of the source lists: icon, title and, at the right edge, the item-count badge or the
// accessories of running work (round progress, sync progress, a warning button), each clickable. The
// layout is computed from the frame before every draw, hit test, track and edit. The tags list's cell
// (CVTagsOutlineCell) draws its token on the same row.
//
// The accessories (CVRoundProgressCell, CVSyncProgressCell and a warning button) lie from the right edge
// leftwards; each is tracked and sends its action up the responder chain. Cells look at the application's
// activation and at their control view's window being frontmost to draw their active or inactive colours.
class CVGroupsOutlineCell : public CVImageAndTextCell {
public:
    static constexpr double AccessorySide = 16;
    static constexpr double BadgeHeight = 14;
    static constexpr double AccessoryGap = 3;

    CVGroupsOutlineCell();
    ~CVGroupsOutlineCell() override;
    std::unique_ptr<platform::Cell> copy() const override;

    CVItemCountCell& itemCountCell() const { return *m_itemCountCell; }
    CVRoundProgressCell& progressCell() const { return *m_progressCell; }
    CVSyncProgressCell& syncProgressCell() const { return *m_syncProgressCell; }
    platform::ButtonCell& errorButtonCell() const { return *m_errorButtonCell; }

    bool showItemCount() const { return m_showItemCount; }
    void setShowItemCount(bool flag) { m_showItemCount = flag; }
    bool showProgress() const { return m_showProgress; }
    void setShowProgress(bool flag) { m_showProgress = flag; }
    bool showSyncProgress() const { return m_showSyncProgress; }
    void setShowSyncProgress(bool flag) { m_showSyncProgress = flag; }
    bool showErrorButton() const { return m_showErrorButton; }
    void setShowErrorButton(bool flag) { m_showErrorButton = flag; }

    qint64 itemCount() const { return m_itemCountCell->integerValue(); }
    void setItemCount(qint64 count) { m_itemCountCell->setIntegerValue(count); }
    double progressMinValue() const { return m_progressCell->minValue(); }
    void setProgressMinValue(double value) { m_progressCell->setMinValue(value); }
    double progressMaxValue() const { return m_progressCell->maxValue(); }
    void setProgressMaxValue(double value) { m_progressCell->setMaxValue(value); }
    double progressValue() const { return m_progressCell->progressValue(); }
    void setProgressValue(double value) { m_progressCell->setProgressValue(value); }
    QString progressCellAction() const { return m_progressCell->action(); }
    void setProgressCellAction(const QString& action) { m_progressCell->setAction(action); }
    QString syncProgressCellAction() const { return m_syncProgressCell->action(); }
    void setSyncProgressCellAction(const QString& action) { m_syncProgressCell->setAction(action); }
    QString errorCellAction() const { return m_errorButtonCell->action(); }
    void setErrorCellAction(const QString& action) { m_errorButtonCell->setAction(action); }

    // One animation step of the accessory shown: the round progress, else the sync progress.
    void animateProgress();
    void setBackgroundStyle(BackgroundStyle style) override;

    // The layout of the last frame given.
    QRectF textFrame() const { return m_textFrame; }
    QRectF imageFrame() const { return m_imageFrame; }
    QRectF countFrame() const { return m_countFrame; }
    QRectF progressFrame() const { return m_progressFrame; }
    QRectF errorFrame() const { return m_errorFrame; }
    void calculateRectsWithFrame(const QRectF& frame) const;

    QRectF imageRectForBounds(const QRectF& bounds) const override;
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, platform::View* controlView) override;
    unsigned hitTestForEvent(const platform::Event& event, const QRectF& cellFrame, platform::View* controlView) override;
    bool trackMouse(const platform::Event& event, const QRectF& cellFrame, platform::View* controlView, bool untilMouseUp) override;
    void editWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor, QObject* delegate,
                       const platform::Event& event) override;
    void selectWithFrame(const QRectF& rect, platform::View* controlView, platform::FieldEditor* editor, QObject* delegate,
                         int selectionStart, int selectionLength) override;
    QRectF expansionFrameWithFrame(const QRectF& cellFrame, platform::View* view) const override;

protected:
    CVGroupsOutlineCell(const CVGroupsOutlineCell& other);
    // Draws the badge, progress and warning of the frames last laid out.
    void drawAccessories(platform::View* controlView);

private:
    // The warning's image for the row's look.
    QString errorImageName(const platform::View* controlView) const;

    std::unique_ptr<CVItemCountCell> m_itemCountCell;
    std::unique_ptr<CVRoundProgressCell> m_progressCell;
    std::unique_ptr<CVSyncProgressCell> m_syncProgressCell;
    std::unique_ptr<platform::ButtonCell> m_errorButtonCell;
    bool m_showItemCount = false;
    bool m_showProgress = false;
    bool m_showSyncProgress = false;
    bool m_showErrorButton = false;
    mutable QRectF m_textFrame;
    mutable QRectF m_imageFrame;
    mutable QRectF m_countFrame;
    mutable QRectF m_progressFrame;
    mutable QRectF m_errorFrame;
};
