#pragma once

#include "platform/ui/drawing/Shadow.h"
#include "platform/ui/drawing/TextAttributes.h"

#include <QColor>
#include <QPainter>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

class QTextDocument;

namespace platform {

class BezierPath;
class Image;

enum class CompositingOperation {
    Clear,
    Copy,
    SourceOver,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Xor,
    PlusDarker,
    PlusLighter,
};

enum class ImageInterpolation { Default, None, Low, High };

// Drawing state over a QPainter: the current fill and stroke colours, compositing, image interpolation and
// shadow, saved and restored together. A view's drawRect runs with its context current; an unflipped
// context has y growing upwards (origin at the bottom left), a flipped one downwards like Qt. Text and
// images are always drawn upright.
class GraphicsContext {
public:
    GraphicsContext(QPainter* painter, bool flipped);
    ~GraphicsContext();

    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The context of the drawing in progress on this (the main) thread, or null.
    static GraphicsContext* current();

    // Makes a context current for its lifetime, restoring the previous one afterwards.
    class Scope {
    public:
        explicit Scope(GraphicsContext* context);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        GraphicsContext* m_previous;
    };

    QPainter* painter() const { return m_painter; }
    bool isFlipped() const { return m_flipped; }

    void saveGraphicsState();
    void restoreGraphicsState();

    void setFillColor(const QColor& color);
    void setStrokeColor(const QColor& color);
    // Sets both, as setting a colour does.
    void setColor(const QColor& color);
    QColor fillColor() const { return m_state.fill; }
    QColor strokeColor() const { return m_state.stroke; }

    CompositingOperation compositingOperation() const { return m_state.operation; }
    void setCompositingOperation(CompositingOperation operation);
    ImageInterpolation imageInterpolation() const { return m_state.interpolation; }
    void setImageInterpolation(ImageInterpolation interpolation);
    std::optional<Shadow> shadow() const { return m_state.shadow; }
    void setShadow(const std::optional<Shadow>& shadow) { m_state.shadow = shadow; }

    // Fills with the fill colour replacing what is there (copy), as a plain rect fill does; a clear colour
    // therefore clears.
    void fillRect(const QRectF& rect);
    void fillRect(const QRectF& rect, const QColor& color);
    void fillRectUsingOperation(const QRectF& rect, CompositingOperation operation);
    // A frame of the given width drawn inside the rect, in the fill colour.
    void frameRect(const QRectF& rect, double width = 1.0);
    void fillPath(const BezierPath& path);
    void strokePath(const BezierPath& path);
    void clipToRect(const QRectF& rect);

    // Draws the whole or part (source, in image points) of an image into a rect, upright.
    void drawImage(const Image& image, const QRectF& destination, const QRectF& source = QRectF(),
                   CompositingOperation operation = CompositingOperation::SourceOver, double fraction = 1.0);

    // Text in a rect, laid out from the rect's visual top; truncating modes draw one line with an ellipsis.
    void drawString(const QString& string, const QRectF& rect, const TextAttributes& attributes);
    // Text whose bounding box starts at point (the visual top left when flipped, bottom left when not).
    void drawString(const QString& string, const QPointF& point, const TextAttributes& attributes);
    static QSizeF sizeOfString(const QString& string, const TextAttributes& attributes);
    // The text a truncating mode would show in the given width.
    static QString truncatedString(const QString& string, double width, const TextAttributes& attributes);

    // Rich text laid out by a document, drawn from the rect's visual top, clipped to the rect.
    void drawTextDocument(QTextDocument& document, const QRectF& rect);

    // Runs paint with the painter mapped so that rect is a flipped (y down) box at (0, 0): where Qt's own
    // drawing (styles, text) must see a top-left origin.
    void drawFlipped(const QRectF& rect, const std::function<void(QPainter&, const QRectF& local)>& paint);

    static QPainter::CompositionMode compositionMode(CompositingOperation operation);

private:
    struct State {
        QColor fill = QColor(Qt::black);
        QColor stroke = QColor(Qt::black);
        CompositingOperation operation = CompositingOperation::SourceOver;
        ImageInterpolation interpolation = ImageInterpolation::Default;
        std::optional<Shadow> shadow;
    };

    // Paints what paint draws, preceded by its shadow when one is set; bounds are in user space.
    void withShadow(const QRectF& bounds, const std::function<void(QPainter&)>& paint);

    QPainter* m_painter;
    bool m_flipped;
    State m_state;
    std::vector<State> m_saved;
};

} // namespace platform
