#pragma once

#include "util/ui/CVOutlineView.h"

namespace platform {
class Menu;
}

class CVTagsOutlineView;

// What the tags outline asks of its delegate beyond a source list's questions.
class CVTagsOutlineViewDelegate : public CVOutlineViewDelegate {
public:
    // The context menu of a row; none gives the outline's own menu.
    virtual platform::Menu* menuForItem(CVTagsOutlineView* outline, const QVariant& item)
    {
        (void)outline, (void)item;
        return nullptr;
    }
    // An edited name: the delegate writes it (validating it and showing a refusal); answers whether it
    // has the operation, else the outline writes through its bindings.
    virtual bool renameItem(CVTagsOutlineView* outline, const QVariant& value, const QVariant& item)
    {
        (void)outline, (void)value, (void)item;
        return false;
    }
};

// The outline of the tags list. A row that cannot be selected (a tag bundle) still gets its context
// menu: while that menu is open the row is framed in the tint colour as a pseudo-selection, and the
// selection stays as it was. Dragged rows offer move inside the program and copy outside it. The
// outline redraws when its window becomes or resigns key, as the rows' colours follow it.
class CVTagsOutlineView : public CVOutlineView {
    Q_OBJECT

public:
    explicit CVTagsOutlineView(QWidget* parent = nullptr);
    ~CVTagsOutlineView() override;

    CVTagsOutlineViewDelegate* tagsDelegate() const { return m_tagsDelegate; }
    void setTagsDelegate(CVTagsOutlineViewDelegate* delegate);

    qsizetype pseudoSelectedRow() const { return m_pseudoSelectedRow; }
    // The menu for a click at a point of the viewport: the delegate's for the row there, else the
    // outline's own (which selects the row when it may be).
    platform::Menu* menuForRowAtPoint(const QPointF& pointInViewport);
    platform::Menu* menuForEvent(const platform::Event& event) override;
    unsigned draggingSourceOperationMaskForLocal(bool local) const override;
    void setObjectValueFor(const QVariant& value, platform::TableColumn* column, const QVariant& item) override;

protected:
    void drawRowAt(QPainter& painter, qsizetype row, const QRectF& rect) override;
    void changeEvent(QEvent* event) override;

private:
    void menuDidEndTracking(platform::Menu* menu);

    CVTagsOutlineViewDelegate* m_tagsDelegate = nullptr;
    qsizetype m_pseudoSelectedRow = -1;
};
