#pragma once

#include "platform/ui/view/View.h"

#include <QColor>

class QScrollBar;

namespace platform {

class ClipView;

// A view that shows part of a larger document view through its clip view, with optional scrollers on
// its right and bottom edges. The wheel, the scrollers and scrollRectToVisible of any view inside the
// document move the clip view; the scrollers follow whatever moves it, and the document's frame.
class ScrollView : public View {
    Q_OBJECT

public:
    static constexpr double ScrollerWidth = 15.0;

    explicit ScrollView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~ScrollView() override;

    ClipView* contentView() const { return m_clipView; }
    View* documentView() const;
    void setDocumentView(View* view);
    QRectF documentVisibleRect() const;
    // The size of the clip view for the scroll view's frame, with the scrollers as they are.
    QSizeF contentSize() const;

    bool hasVerticalScroller() const { return m_hasVertical; }
    void setHasVerticalScroller(bool flag);
    bool hasHorizontalScroller() const { return m_hasHorizontal; }
    void setHasHorizontalScroller(bool flag);
    // The scrollers, and a scroller put in the place of one (the scroll view takes it and drops the old one).
    QScrollBar* verticalScroller() const { return m_vertical; }
    QScrollBar* horizontalScroller() const { return m_horizontal; }
    void setVerticalScroller(QScrollBar* scroller);
    void setHorizontalScroller(QScrollBar* scroller);
    // Scrollers with nothing to scroll are hidden.
    bool autohidesScrollers() const { return m_autohides; }
    void setAutohidesScrollers(bool flag);
    bool drawsBackground() const;
    void setDrawsBackground(bool flag);
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& colour);
    double lineScroll() const { return m_lineScroll; }
    void setLineScroll(double points) { m_lineScroll = points; }

    // Lays out the clip view and the scrollers.
    void tile();
    // The scrollers take the clip view's place in its document.
    void reflectScrolledClipView(ClipView* clipView);

    void scrollWheel(const Event& event) override;
    void resizeSubviewsWithOldSize(const QSizeF& oldSize) override;

protected:
    const KeyValueAccessors* accessors() const override;

private:
    bool showsVertical() const;
    bool showsHorizontal() const;
    void scrollerMoved();
    void replaceScroller(QScrollBar*& slot, QScrollBar* scroller);

    ClipView* m_clipView;
    QScrollBar* m_vertical;
    QScrollBar* m_horizontal;
    bool m_hasVertical = false;
    bool m_hasHorizontal = false;
    bool m_autohides = false;
    bool m_reflecting = false;
    double m_lineScroll = 10.0;
};

} // namespace platform
