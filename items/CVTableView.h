#pragma once

#include "items/CVTableViewDelegate.h"
#include "platform/ui/table/TableView.h"

#include <functional>
#include <vector>

// The table of the program's item-like lists. It turns keys (Delete, Return, Enter, space), context
// clicks, find commands, Escape during an edit, the end of an edit and the start of row drags into calls
// on its delegate, paints label-colour bands behind unselected rows, and plays the disappearing-item
// effect over rows being removed.
//
// The calls go to CVTableViewDelegate.
class CVTableView : public platform::TableView {
    Q_OBJECT

public:
    explicit CVTableView(QWidget* parent = nullptr);
    ~CVTableView() override;

    CVTableViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(CVTableViewDelegate* delegate);

    // Label-colour bands behind unselected rows, and their corner radius; either change redraws.
    bool showLabelColors() const { return m_showLabelColors; }
    void setShowLabelColors(bool flag);
    double labelCornerRadius() const { return m_labelCornerRadius; }
    void setLabelCornerRadius(double radius);

    // Keys as the table sees them; answers whether the key was taken (the rest goes to the standard
    // handling).
    virtual bool keyDown(const platform::Event& event);
    platform::Menu* menuForEvent(const platform::Event& event) override;
    Q_INVOKABLE void performFindPanelAction(QObject* sender);
    // Escape: while a cell is edited, the stored value comes back (or the delegate discards the edit);
    // ignored otherwise.
    Q_INVOKABLE void cancelOperation(QObject* sender);
    bool inLiveResize() const { return false; }

    // The disappearing-item effect over the selected rows, or over rows; didEnd runs once when it has
    // played, at the latest when the table or the effect goes away.
    void showDeleteAnimation(std::function<void()> didEnd);
    void showDeleteAnimationForRows(const QList<qsizetype>& rows, std::function<void()> didEnd);
    // Where the effect plays, in screen coordinates.
    QPoint deleteAnimationPointForRows(const QList<qsizetype>& rows) const;
    int pendingDeleteAnimations() const { return int(m_pendingDeletes.size()); }

    // Qt asks every row's flags while it lays the rows out; those answers take the column's editability
    // alone, and the delegate is asked when an edit is about to start.
    bool isCellEditable(platform::TableColumn* column, const QVariant& item) const override;

    void textDidEndEditing(const QVariantMap& userInfo) override;
    QImage dragImageForRows(const QList<qsizetype>& rows, QPointF& offset) override;
    void drawBackgroundOfRow(QPainter& painter, qsizetype row, const QRectF& rect) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    struct PendingDelete {
        quint64 id;
        std::function<void()> didEnd;
    };
    void finishDeleteAnimation(quint64 id);

    CVTableViewDelegate* m_delegate = nullptr;
    bool m_showLabelColors = false;
    double m_labelCornerRadius = 0.0;
    std::vector<PendingDelete> m_pendingDeletes;
    quint64 m_nextDeleteId = 1;
    QWidget* m_editor = nullptr;
    bool m_startingEdit = false;
};
