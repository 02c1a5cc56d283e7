#pragma once

#include "platform/ui/cell/Cell.h"
#include "platform/ui/control/Control.h"

#include <QUrl>

#include <memory>
#include <vector>

namespace platform {

// One component of a path control: a title, an image, the URL it stands for and a represented object.
class PathComponentCell : public Cell {
public:
    PathComponentCell();
    QUrl url() const { return m_url; }
    void setURL(const QUrl& url) { m_url = url; }
    QSizeF cellSize() const override;
    void drawWithFrame(const QRectF& cellFrame, View* controlView) override;

private:
    QUrl m_url;
};

// A bar of path components left to right, parted by arrows: those of a URL (the folders of a file URL
// from the root down, each with its icon) or cells the program makes itself. A click sends the action,
// a double click the double action; either way clickedPathComponentCell tells which component it was.
class PathControl : public Control {
    Q_OBJECT

public:
    static constexpr double SeparatorWidth = 12.0;

    explicit PathControl(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
    ~PathControl() override;

    QUrl url() const { return m_url; }
    void setURL(const QUrl& url);
    QList<PathComponentCell*> pathComponentCells() const;
    // The control takes the cells; the URL becomes the last cell's.
    void setPathComponentCells(std::vector<std::unique_ptr<PathComponentCell>> cells);
    PathComponentCell* clickedPathComponentCell() const { return m_clicked; }
    PathComponentCell* pathComponentCellAtPoint(const QPointF& point) const;
    // Where each cell lies, in the control's coordinates; a cell that does not fit is cut at the end.
    QRectF rectOfPathComponentCell(const PathComponentCell* cell) const;
    QString doubleAction() const { return m_doubleAction; }
    void setDoubleAction(const QString& action) { m_doubleAction = action; }

    void drawRect(const QRectF& dirtyRect) override;
    void mouseDown(const Event& event) override;

private:
    std::vector<std::unique_ptr<PathComponentCell>> m_cells;
    PathComponentCell* m_clicked = nullptr;
    QUrl m_url;
    QString m_doubleAction;
};

} // namespace platform
