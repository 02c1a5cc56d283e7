#pragma once

#include <QWidget>

class QTextEdit;

// The ruler above a text view: a scale in points, from the text's left edge, with the current
// paragraph's indents (first line, left, right) and tab stops. Dragging the left or first-line marker
// changes the indent of the selected paragraphs, as one edit of the document.
class CVTextRuler : public QWidget {
    Q_OBJECT
public:
    static constexpr int Height = 22;

    explicit CVTextRuler(QTextEdit* textView, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(200, Height); }
    // Where a point of the text lies on the ruler, in pixels, at the view's zoom.
    double xForTextPosition(double points) const;
    // Sets the left indent of the selected paragraphs (first-line indent kept relative to it).
    void setLeftIndent(double points);
    void setFirstLineIndent(double points);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double scale() const;
    double origin() const;
    double pointsForX(double x) const;

    QTextEdit* m_textView;
    enum class Marker { None, Left, FirstLine } m_dragging = Marker::None;
};
