#pragma once

#include <QColor>
#include <QWidget>

// A view filled with one colour, white unless told otherwise: the background of the framework's windows.
class HVNSolidColorView : public QWidget {
public:
    explicit HVNSolidColorView(QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    // Takes effect at the next redraw; the view is not marked for one.
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_backgroundColor = Qt::white;
};
