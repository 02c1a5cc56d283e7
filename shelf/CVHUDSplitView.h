#pragma once

#include "platform/ui/splitview/SplitView.h"

#include <QList>
#include <QLineF>

// The quick note's split view: a 9-point divider marked with a grip of three short grey lines.
class CVHUDSplitView : public platform::SplitView {
    Q_OBJECT

public:
    explicit CVHUDSplitView(QWidget* parent = nullptr);

    // The grip's three lines for a divider rectangle (x, y, width, height in the view's coordinates).
    static QList<QRectF> gripLinesForDivider(const QRectF& divider);
    void drawDividerInRect(QPainter& painter, const QRectF& rect) override;
};
