#pragma once

#include "platform/ui/view/View.h"

// A kit view that holds one Qt widget (a table, a text editor) and keeps it filling its bounds.
class CVInfoWidgetHost final : public platform::View {
public:
    CVInfoWidgetHost(const QRectF& frame, QWidget* widget);
    QWidget* widget() const { return m_widget; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_widget;
};
