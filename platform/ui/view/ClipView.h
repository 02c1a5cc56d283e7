#pragma once

#include "platform/ui/view/View.h"

#include <QColor>

namespace platform {

// The view between a scroll view and its document view: its bounds are the part of the document shown,
// so scrolling is moving its bounds origin, kept within the document. Its coordinates run the way the
// document's do.
class ClipView : public View {
    Q_OBJECT

public:
    explicit ClipView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~ClipView() override;

    bool isFlipped() const override;
    bool isOpaque() const override { return m_drawsBackground; }

    View* documentView() const { return m_documentView; }
    // The clip view takes the view as its only subview (a previous one is removed and deleted).
    void setDocumentView(View* view);
    // The document's frame, and the part of it shown (in the document's coordinates).
    QRectF documentRect() const;
    QRectF documentVisibleRect() const;

    // The nearest origin to point that keeps the shown part inside the document.
    QPointF constrainScrollPoint(const QPointF& point) const;
    void scrollToPoint(const QPointF& point);

    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBackground(bool flag);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& colour);

    void drawRect(const QRectF& dirtyRect) override;
    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;

private:
    void documentChanged();

    View* m_documentView = nullptr;
    bool m_drawsBackground = true;
    QColor m_backgroundColor = Qt::white;
};

} // namespace platform
