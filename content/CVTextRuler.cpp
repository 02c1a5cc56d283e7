/*
 * Draws a point scale with the current paragraph's indents and tab stops, and turns a marker drag
 * into a change of the block format. xForTextPosition maps document points to ruler pixels and
 * pointsForX maps them back, both through origin and scale. The zoom is read afresh from the text
 * view's property, so the view must ask for a repaint when it changes. m_dragging holds the
 * grabbed marker from press to release, and only the release edits the document.
 */
#include "content/CVTextRuler.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

CVTextRuler::CVTextRuler(QTextEdit* textView, QWidget* parent)
    : QWidget(parent), m_textView(textView)
{
    setFixedHeight(Height);
    setMouseTracking(false);
    connect(textView, &QTextEdit::cursorPositionChanged, this, qOverload<>(&QWidget::update));
    connect(textView->horizontalScrollBar(), &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
}

double CVTextRuler::scale() const
{
    // A missing or non-positive property counts as no zoom, which also keeps pointsForX from
    // dividing by zero.
    const QVariant zoom = m_textView->property("scaleFactor");
    return zoom.isValid() && zoom.toDouble() > 0 ? zoom.toDouble() : 1.0;
}

double CVTextRuler::origin() const
{
    // The scroll value is already in pixels, so only the margin is scaled: margin 5, zoom 2 and
    // scroll 4 give 6.
    return (m_textView->document()->documentMargin()) * scale() - m_textView->horizontalScrollBar()->value();
}

double CVTextRuler::xForTextPosition(double points) const
{
    return origin() + points * scale();
}

double CVTextRuler::pointsForX(double x) const
{
    // Left of the text edge counts as 0. With origin 10 and zoom 2, x = 82 gives 36 points.
    return std::max(0.0, (x - origin()) / scale());
}

void CVTextRuler::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawLine(0, height() - 1, width(), height() - 1);
    painter.setPen(palette().color(QPalette::WindowText));
    QFont small = font();
    small.setPointSizeF(7);
    painter.setFont(small);
    // A tick every 9 points, a label every 72 (an inch).
    for (int step = 0;; ++step) {
        // The scale is positive, so x grows with each step and the unbounded loop ends at the
        // right edge.
        const double x = xForTextPosition(step * 9.0);
        if (x > width())
            break;
        if (x < 0)
            continue;
        const bool inch = step % 8 == 0;
        // Ticks are 9 pixels at an inch, 6 at a half inch (step 4 of 8) and 3 elsewhere.
        painter.drawLine(QPointF(x, height() - 1), QPointF(x, height() - (inch ? 9 : step % 4 == 0 ? 6 : 3)));
        if (inch && step > 0)
            painter.drawText(QPointF(x + 2, 9), QString::number(step / 8));
    }
    const QTextBlockFormat block = m_textView->textCursor().blockFormat();
    const double left = block.leftMargin();
    // The text indent is relative to the left margin: margin 36 with indent -18 puts the marker at
    // 18.
    const double first = left + block.textIndent();
    // The text width includes both document margins: 500 - 2 * 5 - 20 = 470. An unset width is -1,
    // and the marker is then left out.
    const double right = m_textView->document()->textWidth() - 2 * m_textView->document()->documentMargin() - block.rightMargin();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.setPen(Qt::NoPen);
    const auto triangle = [&](double x, bool down) {
        QPainterPath path;
        const double y = down ? 10 : height() - 1;
        path.moveTo(x - 4, down ? y - 5 : y);
        path.lineTo(x + 4, down ? y - 5 : y);
        path.lineTo(x, down ? y : y - 5);
        path.closeSubpath();
        painter.drawPath(path);
    };
    triangle(xForTextPosition(first), true);
    triangle(xForTextPosition(left), false);
    if (right > 0)
        triangle(xForTextPosition(right), false);
    painter.setBrush(palette().color(QPalette::WindowText));
    for (const QTextOption::Tab& tab : block.tabPositions())
        painter.drawRect(QRectF(xForTextPosition(tab.position) - 1, height() - 6, 3, 4));
}

void CVTextRuler::setLeftIndent(double points)
{
    QTextCursor cursor = m_textView->textCursor();
    // Holds just the one property, so the merge leaves alignment, tabs and the rest as they are.
    QTextBlockFormat format;
    format.setLeftMargin(std::round(points));
    cursor.mergeBlockFormat(format);
}

void CVTextRuler::setFirstLineIndent(double points)
{
    QTextCursor cursor = m_textView->textCursor();
    QTextBlockFormat format;
    // Stored relative to the margin of the cursor's paragraph: margin 36, dropped at 18, gives
    // -18.
    format.setTextIndent(std::round(points - cursor.blockFormat().leftMargin()));
    cursor.mergeBlockFormat(format);
}

void CVTextRuler::mousePressEvent(QMouseEvent* event)
{
    const QTextBlockFormat block = m_textView->textCursor().blockFormat();
    const double x = event->position().x();
    const double firstX = xForTextPosition(block.leftMargin() + block.textIndent());
    const double leftX = xForTextPosition(block.leftMargin());
    // With no text indent both markers share one x, so the upper half takes the first-line marker
    // and the lower half the left one.
    if (std::abs(x - firstX) <= 5 && event->position().y() < height() / 2.0)
        m_dragging = Marker::FirstLine;
    else if (std::abs(x - leftX) <= 5)
        m_dragging = Marker::Left;
    else
        m_dragging = Marker::None;
}

void CVTextRuler::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging == Marker::None)
        return;
    update();
}

void CVTextRuler::mouseReleaseEvent(QMouseEvent* event)
{
    const double points = pointsForX(event->position().x());
    if (m_dragging == Marker::Left)
        setLeftIndent(points);
    else if (m_dragging == Marker::FirstLine)
        setFirstLineIndent(points);
    m_dragging = Marker::None;
    update();
}
