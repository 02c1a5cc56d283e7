#pragma once

#include "platform/ui/animation/AnimationDelegate.h"
#include "platform/ui/view/View.h"

#include <QPointer>

// The portrait layout: the content (thumbnails and preview, or an item's editor) on top and the wide
// info panel as a strip of its own height along the bottom, which collapses out below the bottom edge
// and expands back, animated while the view is shown in a window.
class CVPortraitView : public platform::View, public platform::AnimationDelegate {
public:
    static inline const QString CVWideInfoDidCollapseNotification = QStringLiteral("CVWideInfoDidCollapseNotification");
    static inline const QString CVWideInfoDidExpandNotification = QStringLiteral("CVWideInfoDidExpandNotification");

    explicit CVPortraitView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    platform::View* contentView() const { return m_contentView; }
    void setContentView(platform::View* view);
    // The strip; it keeps the height it has when set.
    platform::View* wideInfoView() const { return m_wideInfoView; }
    void setWideInfoView(platform::View* view);
    bool isWideInfoCollapsed() const { return m_isWideInfoCollapsed; }

    void collapseWideInfo();
    void expandWideInfo();
    void collapseWideInfoWithAnimation(bool animate);
    void expandWideInfoWithAnimation(bool animate);

    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;
    void animationDidStop(QObject* target, const QString& key, bool finished) override;
    void cleanupAfterAnimation();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool canAnimate() const;
    void moveTo(bool collapsed, bool animate);

    QPointer<platform::View> m_contentView;
    QPointer<platform::View> m_wideInfoView;
    bool m_isWideInfoCollapsed = false;
};
