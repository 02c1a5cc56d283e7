#pragma once

#include "platform/ui/view/ScrollView.h"

class CVHUDScroller;

// The scroll view of the shelf's lists: its scrollers are CVHUDScrollers without arrows, and unless it has
// no border it frames itself with a 1-point line of black at alpha 0.9.
class CVHUDScrollView : public platform::ScrollView {
    Q_OBJECT

public:
    enum class BorderType { NoBorder = 0, LineBorder = 1, BezelBorder = 2, GrooveBorder = 3 };

    explicit CVHUDScrollView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    BorderType borderType() const { return m_borderType; }
    void setBorderType(BorderType type);
    CVHUDScroller* hudVerticalScroller() const;
    CVHUDScroller* hudHorizontalScroller() const;

    void drawRect(const QRectF& dirtyRect) override;

private:
    void replaceScrollers();

    BorderType m_borderType = BorderType::LineBorder;
};
