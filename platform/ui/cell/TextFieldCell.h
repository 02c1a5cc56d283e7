/*
 * Declares a text cell that adds its own colours, placeholder and bezel style to the value kept by
 * Cell. The setters only store; measuring and drawing read the fields each time, so a change shows
 * at the next draw.
 */
#pragma once

#include "platform/ui/cell/Cell.h"

#include <QColor>

namespace platform {

// A cell that shows (and, through a field editor, edits) one line of text, with an optional bezel, border
// and background, and a placeholder while empty.
class TextFieldCell : public Cell {
public:
    enum class BezelStyle { Square = 0, Rounded = 1 };

    explicit TextFieldCell(const QString& text = QString());
    std::unique_ptr<Cell> copy() const override;

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor& color) { m_textColor = color; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color) { m_backgroundColor = color; }
    bool drawsBackground() const { return m_drawsBackground; }
    // Counts only without a bezel, since a bezel fills its background in any case.
    void setDrawsBackground(bool flag) { m_drawsBackground = flag; }
    QString placeholderString() const { return m_placeholder; }
    // Also determines the measured size while the string value is empty.
    void setPlaceholderString(const QString& placeholder) { m_placeholder = placeholder; }
    BezelStyle bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(BezelStyle style) { m_bezelStyle = style; }

    TextAttributes textAttributes() const override;
    QSizeF cellSizeForBounds(const QRectF& bounds) const override;
    QRectF titleRectForBounds(const QRectF& bounds) const override;
    void drawWithFrame(const QRectF& cellFrame, View* controlView) override;
    void drawInteriorWithFrame(const QRectF& cellFrame, View* controlView) override;

protected:
    // Protected so that outside code copies through copy(), which keeps the derived type.
    TextFieldCell(const TextFieldCell& other) = default;

private:
    QColor m_textColor;
    QColor m_backgroundColor;
    bool m_drawsBackground = false;
    QString m_placeholder;
    BezelStyle m_bezelStyle = BezelStyle::Square;
};

} // namespace platform
