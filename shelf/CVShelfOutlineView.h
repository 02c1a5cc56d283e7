#pragma once

#include "util/ui/CVOutlineView.h"

#include <QList>
#include <QPair>

namespace platform {
class TableView;
}

class CVShelfPaneHost;

// The outline of the shelf's group lists: selected rows drawn as one dark gradient per run of selected
// rows, and Escape (outside an edit) closing the shelf instead.
class CVShelfOutlineView : public CVOutlineView {
    Q_OBJECT

public:
    explicit CVShelfOutlineView(QWidget* parent = nullptr);

    // The window the outline closes with Escape; none: Escape only ends an edit.
    CVShelfPaneHost* paneHost() const { return m_paneHost; }
    void setPaneHost(CVShelfPaneHost* host) { m_paneHost = host; }

    // Runs of consecutive rows among rows (sorted), as (first, last) pairs.
    static QList<QPair<qsizetype, qsizetype>> selectionRuns(QList<qsizetype> rows);
    // The shelf's selection: a gradient from (98, 104, 109)/255 to (46, 48, 51)/255, top to bottom, over
    // the union of the first and last row of every run of selected rows, one fill per run.
    static void drawShelfSelection(platform::TableView* table, QPainter& painter);

    void highlightSelectionInClipRect(QPainter& painter, const QRectF& clipRect) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CVShelfPaneHost* m_paneHost = nullptr;
};
