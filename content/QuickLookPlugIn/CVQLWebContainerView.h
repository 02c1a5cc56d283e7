#pragma once

#include <QScrollArea>
#include <QSizeF>
#include <QWidget>

namespace platform {
class WebView;
}

// A header page above a body page that scroll as one (mail messages): both web views are sized to their
// documents, the header never shorter than 100 points, and the container takes at least the visible
// height of its scroll view. minSizeForContent() is the smallest size that shows both documents whole,
// with room for a scroller.
class CVQLWebContainerView : public QWidget {
    Q_OBJECT

public:
    static constexpr int MinimumHeaderHeight = 100;

    explicit CVQLWebContainerView(QWidget* parent = nullptr);

    platform::WebView* headerView() const { return m_headerView; }
    platform::WebView* contentView() const { return m_contentView; }
    bool headerViewHidden() const { return m_headerViewHidden; }
    void setHeaderViewHidden(bool hidden);

    QSizeF minSizeForContent();
    void layoutSubviews();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QSizeF documentSize(platform::WebView* view) const;

    platform::WebView* m_headerView = nullptr;
    platform::WebView* m_contentView = nullptr;
    bool m_headerViewHidden = false;
    bool m_layingOutViews = false;
    QSizeF m_minSize;
};

// The scroll view around the web container; the container lays out again when it resizes.
class CVQLWebScrollView : public QScrollArea {
    Q_OBJECT

public:
    explicit CVQLWebScrollView(QWidget* parent = nullptr);
    CVQLWebContainerView* containerView() const { return m_containerView; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CVQLWebContainerView* m_containerView = nullptr;
};
