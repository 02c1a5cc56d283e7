#pragma once

#include <QRectF>
#include <QScrollBar>

// A scroller of the shelf's lists: the HUD slot artwork with a dark line on each side, image arrows (when
// shown) and a three-part knob drawn from the knob images.
class CVHUDScroller : public QScrollBar {
    Q_OBJECT

public:
    explicit CVHUDScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

    bool showsArrows() const { return m_showsArrows; }
    void setShowsArrows(bool flag);

    // The knob's rectangle in the scroller's own top-down coordinates.
    QRectF knobRect() const;
    // The three knob pieces for a knob rectangle: top cap, stretched middle, bottom cap.
    struct KnobPieces {
        QRectF top, middle, bottom;
    };
    static KnobPieces knobPiecesForRect(const QRectF& knob, double topHeight, double bottomHeight, double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_showsArrows = false;
};
