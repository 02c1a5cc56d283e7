#pragma once

#include <QHeaderView>

namespace platform {

class TableView;

// A table's header: sections of columns with a header cell draw through that cell (title, pressed state,
// the table and column set first); the others draw the standard way.
class TableHeaderView final : public QHeaderView {
    Q_OBJECT

public:
    explicit TableHeaderView(TableView* tableView);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    TableView* m_tableView;
    int m_pressed = -1;
};

} // namespace platform
