#pragma once

#include "items/CVInfoController.h"
#include "platform/ui/splitview/SplitViewDelegate.h"

class CVTallInfoSectionView;

namespace platform {
class SplitView;
}

// The tall info panel, the column beside the list and preview: the Information section on top, then
// Comments, Tags and Where in a split view whose panes keep at least 50 points each. The Information
// header's grip is the column's resize handle; the Tags and Where grips drag the dividers above them.
// Divider positions of an item tab's panel carry over to the library window's panel.
class CVTallInfoController : public CVInfoController, public platform::SplitViewDelegate {
    Q_OBJECT

public:
    static inline const QString CVTallInfoSplitViewDidResizeNotification =
        QStringLiteral("CVTallInfoSplitViewDidResizeNotification");
    static inline const QString CVTallInfoSplitViewIdentifier = QStringLiteral("TallInfoView");
    static constexpr double MinimumPaneHeight = 50.0;

    explicit CVTallInfoController(platform::ArrayController* itemsArrayController);
    explicit CVTallInfoController(CVItem* item);
    ~CVTallInfoController() override;

    // The grip of the Information header, which the landscape layout uses to resize the column.
    platform::View* resizeView() const;
    platform::SplitView* infoSplitView() const { return m_infoSplitView; }
    CVTallInfoSectionView* fileView() const { return m_fileView; }
    CVTallInfoSectionView* commentsView() const { return m_commentsView; }
    CVTallInfoSectionView* tagsView() const { return m_tagsView; }
    CVTallInfoSectionView* whereView() const { return m_whereView; }

    double constrainMinCoordinate(platform::SplitView* splitView, double proposedMinimum, int dividerIndex) override;
    double constrainMaxCoordinate(platform::SplitView* splitView, double proposedMaximum, int dividerIndex) override;
    QRectF additionalEffectiveRectOfDividerAtIndex(platform::SplitView* splitView, int dividerIndex) override;
    void splitViewDidResizeSubviews(platform::SplitView* splitView) override;

protected:
    void setupFields() override;

private:
    void buildView();
    void followSplitView(platform::SplitView* other);

    CVTallInfoSectionView* m_fileView = nullptr;
    CVTallInfoSectionView* m_commentsView = nullptr;
    CVTallInfoSectionView* m_tagsView = nullptr;
    CVTallInfoSectionView* m_whereView = nullptr;
    platform::SplitView* m_infoSplitView = nullptr;
    bool m_following = false;
};
