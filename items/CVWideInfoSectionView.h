#pragma once

#include "items/CVInfoSectionView.h"

// A part of the wide info panel, with optional grey lines along its left and top edges. A click on its
// background ends any field editing (the window's initial first responder takes the focus).
class CVWideInfoSectionView : public CVInfoSectionView {
public:
    explicit CVWideInfoSectionView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    bool drawsLeftBorder() const { return m_drawsLeftBorder; }
    void setDrawsLeftBorder(bool flag);
    bool drawsTopBorder() const { return m_drawsTopBorder; }
    void setDrawsTopBorder(bool flag);

    void drawRect(const QRectF& dirtyRect) override;
    void mouseDown(const platform::Event& event) override;

private:
    bool m_drawsLeftBorder = false;
    bool m_drawsTopBorder = false;
};
