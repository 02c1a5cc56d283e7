/*
 * Stacks two web views in one widget as tall as both documents together, so that a single scroll
 * area moves them as one page. layoutSubviews() does the sizing and runs again when a page reports
 * a new document size or finishes loading, when the header is hidden or shown, and when the
 * container is shown or its scroll area resizes. The same pass records the minimum size that
 * minSizeForContent() returns.
 */
#include "content/QuickLookPlugIn/CVQLWebContainerView.h"

#include "platform/web/WebView.h"

#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

CVQLWebContainerView::CVQLWebContainerView(QWidget* parent) : QWidget(parent)
{
    m_headerView = new platform::WebView(this);
    m_contentView = new platform::WebView(this);
    for (platform::WebView* view : {m_headerView, m_contentView}) {
        // The pages do not scroll by themselves: the scroll view around both does.
        view->engineView()->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        connect(view->engineView()->page(), &QWebEnginePage::contentsSizeChanged, this, [this] {
            // Giving the web views new geometry can change their document sizes; a signal arriving
            // during the pass is dropped here rather than starting another inside it.
            if (!m_layingOutViews)
                layoutSubviews();
        });
        connect(view, &platform::WebView::loadingChanged, this, [this](bool loading) {
            if (!loading)
                layoutSubviews();
        });
    }
}

void CVQLWebContainerView::setHeaderViewHidden(bool hidden)
{
    m_headerViewHidden = hidden;
    m_headerView->setVisible(!hidden);
    layoutSubviews();
}

QSizeF CVQLWebContainerView::documentSize(platform::WebView* view) const
{
    return view->engineView()->page()->contentsSize();
}

QSizeF CVQLWebContainerView::minSizeForContent()
{
    // The pass refreshes m_minSize from the current documents, and may resize the container as
    // well.
    layoutSubviews();
    return m_minSize;
}

void CVQLWebContainerView::layoutSubviews()
{
    m_layingOutViews = true;
    // The viewport lies between the container and its scroll area. Without a scroll area the
    // container's own size counts as the visible one.
    auto* scrollArea = qobject_cast<QScrollArea*>(parentWidget() ? parentWidget()->parentWidget() : nullptr);
    const QSize visible = scrollArea ? scrollArea->viewport()->size() : size();
    const QSizeF header = m_headerViewHidden ? QSizeF(0, 0) : documentSize(m_headerView);
    const QSizeF content = documentSize(m_contentView);
    const int scroller = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Content of 600 by 800 under a header of 500 by 120, with a 15 wide scroller, gives 615 by
    // 935.
    m_minSize = QSizeF(std::max(content.width(), header.width()) + scroller, content.height() + header.height() + scroller);
    const double total = content.height() + header.height();
    double width = 0;
    double height = 0;
    // A total of 920 in a viewport 1000 high is stretched to 1000 and may use the scroll area's
    // whole width, since no vertical scroller is needed. In one 700 high it stays 920, at least as
    // wide as the viewport.
    if (visible.height() > total) {
        height = visible.height();
        width = std::max(content.width(), double(scrollArea ? scrollArea->width() : visible.width()));
    } else {
        height = total;
        width = std::max(content.width(), double(visible.width()));
    }
    // Rounding up keeps a fractional size from cutting off the last row or column.
    const QSize newSize(int(std::ceil(width)), int(std::ceil(height)));
    if (newSize != size())
        resize(newSize);
    if (m_headerViewHidden) {
        // The hidden header waits just above the top edge, still at the current width.
        m_headerView->setGeometry(0, -MinimumHeaderHeight, newSize.width(), MinimumHeaderHeight);
        m_contentView->setGeometry(0, 0, newSize.width(), newSize.height());
    } else {
        // A header document 60 high still gets 100, and the content then starts at 100.
        const int headerHeight = std::max(int(std::ceil(header.height())), MinimumHeaderHeight);
        m_headerView->setGeometry(0, 0, newSize.width(), headerHeight);
        m_contentView->setGeometry(0, headerHeight, newSize.width(), std::max(0, newSize.height() - headerHeight));
    }
    m_layingOutViews = false;
}

void CVQLWebContainerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutSubviews();
}

CVQLWebScrollView::CVQLWebScrollView(QWidget* parent) : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The container sizes itself in layoutSubviews(), so the scroll area must leave its size
    // alone.
    setWidgetResizable(false);
    m_containerView = new CVQLWebContainerView;
    setWidget(m_containerView);
}

void CVQLWebScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    m_containerView->layoutSubviews();
}
