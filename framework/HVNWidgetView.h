#pragma once

#include "platform/ui/view/View.h"

// A view that holds one Qt widget filling its bounds: the framework's windows use it for the text views
// and the web view, which the kit does not offer as views of its own.
//
// Held until the kit has views of its own for text and web content.
class HVNWidgetView : public platform::View {
    Q_OBJECT

public:
    // The view takes ownership of widget.
    explicit HVNWidgetView(QWidget* widget, const QRectF& frame = QRectF(), QWidget* parent = nullptr);

    QWidget* widget() const { return m_widget; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_widget;
};
