/*
 * Turns a URL or a caller's list of cells into a row of path components, then lays out, draws and
 * hit-tests that row. rectOfPathComponentCell is the one source of layout: drawRect and
 * pathComponentCellAtPoint both ask it about each cell, so what is seen and what is clicked agree.
 * m_clicked points into m_cells without owning anything, and mouseDown sets it before sending an
 * action so that the receiver can read it.
 */
#include "platform/ui/control/PathControl.h"

#include "platform/ui/drawing/GraphicsContext.h"
#include "platform/ui/drawing/Image.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace platform {

namespace {

constexpr double ImageSide = 16.0;
constexpr double ImageGap = 3.0;

} // namespace

PathComponentCell::PathComponentCell()
{
    setLineBreakMode(LineBreakMode::TruncatingTail);
    setFont(TextAttributes::systemFont(12));
}

QSizeF PathComponentCell::cellSize() const
{
    const QSizeF text = GraphicsContext::sizeOfString(stringValue(), textAttributes());
    // The gap counts only when there is an image: one 32 wide takes 16 + 3 = 19, one 10 wide takes
    // 13.
    const double imageWidth = image().isNull() ? 0.0 : std::min(ImageSide, image().size().width()) + ImageGap;
    return QSizeF(std::ceil(imageWidth + text.width()), std::ceil(std::max(text.height(), ImageSide)));
}

void PathComponentCell::drawWithFrame(const QRectF& frame, View*)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    double x = frame.x();
    if (!image().isNull()) {
        // Caps each side at 16 and never enlarges, so a 10 by 12 image keeps its size. The width
        // matches the one cellSize reserves.
        const QSizeF size = image().size().boundedTo(QSizeF(ImageSide, ImageSide));
        context->drawImage(image(), QRectF(x, frame.y() + (frame.height() - size.height()) / 2, size.width(), size.height()));
        x += size.width() + ImageGap;
    }
    TextAttributes attributes = textAttributes();
    attributes.lineBreakMode = lineBreakMode();
    const QSizeF text = GraphicsContext::sizeOfString(stringValue(), attributes);
    // The text gets the width left after the image; when the cell was cut, the line break mode
    // decides how the text is shortened.
    context->drawString(stringValue(), QRectF(x, frame.y() + (frame.height() - text.height()) / 2, frame.right() - x, text.height()),
                        attributes);
}

PathControl::PathControl(const QRectF& frame, QWidget* parent)
    : Control(frame, parent)
{
}

PathControl::~PathControl() = default;

void PathControl::setURL(const QUrl& url)
{
    m_url = url;
    std::vector<std::unique_ptr<PathComponentCell>> cells;
    if (url.isLocalFile()) {
        const QString path = QDir::cleanPath(url.toLocalFile());
        QString walked;
        // With empty parts skipped, /usr/lib gives usr and lib, and walked grows to /usr and then
        // /usr/lib, so each cell gets the URL and icon of its own folder. For / itself there are
        // no parts and the root cell stands alone.
        const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        auto root = std::make_unique<PathComponentCell>();
        root->setStringValue(QStringLiteral("/"));
        root->setURL(QUrl::fromLocalFile(QStringLiteral("/")));
        root->setImage(Image::iconForFile(QStringLiteral("/")));
        cells.push_back(std::move(root));
        for (const QString& part : parts) {
            walked += QLatin1Char('/') + part;
            auto cell = std::make_unique<PathComponentCell>();
            cell->setStringValue(part);
            cell->setURL(QUrl::fromLocalFile(walked));
            cell->setImage(Image::iconForFile(walked));
            cells.push_back(std::move(cell));
        }
    } else if (!url.isEmpty()) {
        // A URL that is not a local file becomes a single cell without an image; an empty URL
        // leaves the row empty.
        auto cell = std::make_unique<PathComponentCell>();
        cell->setStringValue(url.toDisplayString());
        cell->setURL(url);
        cells.push_back(std::move(cell));
    }
    m_cells = std::move(cells);
    // The assignment above destroyed the old cells, so a pointer to one of them must not survive
    // it.
    m_clicked = nullptr;
    setNeedsDisplay();
}

QList<PathComponentCell*> PathControl::pathComponentCells() const
{
    QList<PathComponentCell*> cells;
    for (const auto& cell : m_cells)
        cells.append(cell.get());
    return cells;
}

void PathControl::setPathComponentCells(std::vector<std::unique_ptr<PathComponentCell>> cells)
{
    m_cells = std::move(cells);
    // Reads m_cells because the parameter has just been moved from.
    m_url = m_cells.empty() ? QUrl() : m_cells.back()->url();
    m_clicked = nullptr;
    setNeedsDisplay();
}

QRectF PathControl::rectOfPathComponentCell(const PathComponentCell* wanted) const
{
    double x = 4;
    const QRectF area = bounds();
    for (const auto& cell : m_cells) {
        const double width = cell->cellSize().width();
        // The width is cut at the right edge and never negative. In an area from 0 to 100, a cell
        // 50 wide starting at 80 gets 20, and one starting at 110 gets 0, which makes its
        // rectangle empty.
        const QRectF rect(x, area.y(), std::max(0.0, std::min(width, area.right() - x)), area.height());
        if (cell.get() == wanted)
            return rect;
        x += width + SeparatorWidth;
    }
    return QRectF();
}

PathComponentCell* PathControl::pathComponentCellAtPoint(const QPointF& point) const
{
    for (const auto& cell : m_cells) {
        // A cell past the right edge has an empty rectangle and cannot be hit. The right bound is
        // exclusive, so neighbours never share a point: a first cell 40 wide covers 4 up to 56,
        // where the next one starts.
        const QRectF rect = rectOfPathComponentCell(cell.get());
        // The arrow after a component belongs to it.
        if (!rect.isEmpty() && point.x() >= rect.left() && point.x() < rect.right() + SeparatorWidth &&
            point.y() >= rect.top() && point.y() < rect.bottom())
            return cell.get();
    }
    return nullptr;
}

void PathControl::drawRect(const QRectF&)
{
    GraphicsContext* context = GraphicsContext::current();
    if (!context)
        return;
    TextAttributes arrow;
    arrow.font = TextAttributes::systemFont(11);
    arrow.foregroundColor = QColor(120, 120, 120);
    for (std::size_t i = 0; i < m_cells.size(); ++i) {
        const QRectF rect = rectOfPathComponentCell(m_cells[i].get());
        // Once a cell has run off the right edge, those after it have no room either.
        if (rect.isEmpty())
            break;
        m_cells[i]->drawWithFrame(rect, this);
        if (i + 1 < m_cells.size()) {
            const QSizeF size = GraphicsContext::sizeOfString(QStringLiteral("\u203A"), arrow);
            context->drawString(QStringLiteral("\u203A"),
                                QPointF(rect.right() + (SeparatorWidth - size.width()) / 2, rect.y() + (rect.height() - size.height()) / 2),
                                arrow);
        }
    }
}

void PathControl::mouseDown(const Event& event)
{
    const QPointF point = convertPointFromView(event.locationInWindow(), nullptr);
    // Stored before the enabled check, so a press beside the cells clears the last clicked
    // component even in a disabled control.
    m_clicked = pathComponentCellAtPoint(point);
    if (!m_clicked || !isEnabled())
        return;
    // Each press is judged by its own count: 1 sends the action, 2 or more sends the double
    // action, or nothing when none is set.
    if (event.clickCount() >= 2 && !m_doubleAction.isEmpty())
        sendAction(m_doubleAction, target());
    else if (event.clickCount() < 2)
        sendAction(action(), target());
}

} // namespace platform
